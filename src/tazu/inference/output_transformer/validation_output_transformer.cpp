/*
 * Implements the validation transformer, which checks an output's item types and never changes the
 * output. Construction rejects an empty set of required types and turns the mode into a
 * ValidationOutputMode. transform gathers the item types present and compares them with the
 * required ones. It raises MissingOutputItemError when mode ALL finds any type missing, or when
 * mode ANY finds none present.
 */
#include "tazu/inference/output_transformer/validation_output_transformer.hpp"

#include <utility>

#include "tazu/core/exceptions.hpp"
#include "tazu/inference/exceptions/error_catalogue.hpp"

namespace tazu::inference::output_transformer {

namespace {

std::set<std::string> checked_output_types(std::set<std::string> output_types) {
  // Both constructors run this check, so no instance ever holds an empty set.
  if (output_types.empty()) throw core::ValueError("output_types must be a non-empty set of strings.");
  return output_types;
}

// A std::set iterates in sorted order, so {"text", "json"} is joined as "json, text".
std::string joined(const std::set<std::string>& texts) {
  std::string out;
  for (const auto& text : texts) {
    if (!out.empty()) out += ", ";
    out += text;
  }
  return out;
}

}  // namespace

ValidationOutputTransformer::ValidationOutputTransformer(std::set<std::string> output_types,
                                                         schema::ValidationOutputMode mode)
    : IdentityOutputTransformer("ValidationOutputTransformer", nullptr),
      output_types(checked_output_types(std::move(output_types))),
      mode(core::validate_enum<schema::ValidationOutputMode>(mode)) {}

ValidationOutputTransformer::ValidationOutputTransformer(std::set<std::string> output_types, std::string_view mode)
    : IdentityOutputTransformer("ValidationOutputTransformer", nullptr),
      output_types(checked_output_types(std::move(output_types))),
      mode(core::from_string<schema::ValidationOutputMode>(mode)) {}

schema::LMOutput& ValidationOutputTransformer::transform(schema::LMOutput& output) {
  std::set<std::string> present;
  for (const auto& item : output.outputs) present.insert(item.type);

  std::set<std::string> missing;
  std::set<std::string> matched;
  // With required {"text", "thinking"} and present {"text"}, matched is {"text"} and missing is
  // {"thinking"}. ALL then raises, naming "thinking", while ANY passes.
  for (const auto& required : output_types) {
    (present.contains(required) ? matched : missing).insert(required);
  }

  if (mode == schema::ValidationOutputMode::ALL && !missing.empty()) {
    throw exceptions::MissingOutputItemError(
        {.message = "Missing required LM output item types: " + joined(missing) + ".", .class_name = class_name()});
  }
  if (mode == schema::ValidationOutputMode::ANY && matched.empty()) {
    throw exceptions::MissingOutputItemError(
        {.message = "At least one of these LM output item types must be present: " + joined(output_types) + ".",
         .class_name = class_name()});
  }
  return output;
}

}  // namespace tazu::inference::output_transformer
