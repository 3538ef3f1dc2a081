// Rejects a finished output that lacks the output item types a caller
// requires: all of them (mode ALL) or at least one (mode ANY). It only checks;
// a passing output comes back as the same object, and events pass unchanged:
//   ValidationOutputTransformer need_text({"text", "structured"}, ValidationOutputMode::ANY);
//   need_text.transform(output);  // throws exceptions::MissingOutputItemError
#pragma once
#include <set>
#include <string>
#include <string_view>

#include "tazu/inference/output_transformer/identity_output_transformer.hpp"
#include "tazu/inference/schema/enums.hpp"

namespace tazu::inference::output_transformer {

class ValidationOutputTransformer : public IdentityOutputTransformer {
 public:
  // `output_types` are LMOutputType texts ("text", "tool_call", ...); texts
  // that name no type are kept and never match. Raises core::ValueError
  // "output_types must be a non-empty set of strings." for an empty set.
  explicit ValidationOutputTransformer(std::set<std::string> output_types,
                                       schema::ValidationOutputMode mode = schema::ValidationOutputMode::ALL);
  // `mode` as its exact text, "all" or "any"; any other text raises core::ValueError.
  ValidationOutputTransformer(std::set<std::string> output_types, std::string_view mode);

  // The required output item types, sorted.
  const std::set<std::string> output_types;
  const schema::ValidationOutputMode mode;

  // Returns `output` itself, unchanged, when the check passes; raises
  // exceptions::MissingOutputItemError naming the missing types (ALL) or every
  // required type (ANY) otherwise. The error names this class as its raiser.
  schema::LMOutput& transform(schema::LMOutput& output) override;
};

}  // namespace tazu::inference::output_transformer
