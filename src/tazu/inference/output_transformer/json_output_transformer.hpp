// For models without native structured output: a text item that holds one
// JSON object, possibly inside prose or a code fence, becomes a structured
// item holding the parsed mapping. Events pass unchanged:
//   JSONOutputTransformer json;
//   json.transform(output);  // "Here: {\"a\": 1}" -> structured {"a": 1}
#pragma once
#include <vector>

#include "tazu/inference/output_transformer/identity_output_transformer.hpp"

namespace tazu::inference::output_transformer {

class JSONOutputTransformer : public IdentityOutputTransformer {
 public:
  explicit JSONOutputTransformer(EventEmitterPtr event_emitter = nullptr);

 protected:
  // Parses the text from its first "{" through its last "}" as one strict
  // JSON value (no repair). Without such a span the item stays; when the span
  // does not parse, a warning is logged and the item stays.
  std::vector<schema::LMOutputItem> _transform_output_item(const schema::LMOutputItem& output_item) override;
};

}  // namespace tazu::inference::output_transformer
