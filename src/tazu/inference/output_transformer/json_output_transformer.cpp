/*
 * Turns a text output item into a structured one when the text from its first opening brace to its
 * last closing brace parses as JSON. All other items, and texts that fail to parse, pass through
 * unchanged.
 */
#include "tazu/inference/output_transformer/json_output_transformer.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "tazu/inference/schema/enums.hpp"

namespace tazu::inference::output_transformer {

JSONOutputTransformer::JSONOutputTransformer(EventEmitterPtr event_emitter)
    : IdentityOutputTransformer("JSONOutputTransformer", std::move(event_emitter)) {}

std::vector<schema::LMOutputItem> JSONOutputTransformer::_transform_output_item(
    const schema::LMOutputItem& output_item) {
  const auto* text = std::get_if<std::string>(&output_item.output);
  // Both the type label and the held alternative must indicate text, so a text-labelled item that
  // holds Json is left as is.
  if (output_item.type != core::to_string(schema::LMOutputType::TEXT) || text == nullptr) return {output_item};

  const std::size_t first = text->find('{');
  const std::size_t last = text->rfind('}');
  // In "} then {" the last closing brace comes before the first opening one, so the item is kept
  // unchanged.
  if (first == std::string::npos || last == std::string::npos || last < first) return {output_item};

  const std::string_view candidate = std::string_view(*text).substr(first, last - first + 1);
  Json parsed;
  try {
    parsed = Json::parse(candidate);
  } catch (const Json::parse_error&) {
    _logger.warning("Failed to parse JSON string from LM output. Fallback to original output.");
    return {output_item};
  }
  return {schema::LMOutputItem(std::string(core::to_string(schema::LMOutputType::STRUCTURED)),
                               schema::LMOutputData(std::in_place_type<Json>, std::move(parsed)))};
}

}  // namespace tazu::inference::output_transformer
