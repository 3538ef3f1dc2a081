/*
 * Implements the shared formatting path. format merges the key defaults and the caller's variables
 * into one JSON object, renders the template through the subclass's _render_template, and puts the
 * rendered text ahead of the extra contents. The base bodies of extract_keys and _render_template
 * only raise.
 */
#include "tazu/inference/prompt_builder/format_strategy/format_strategy.hpp"

#include "tazu/core/exceptions.hpp"

namespace tazu::inference::prompt_builder::format_strategy {

BasePromptFormattingStrategy::BasePromptFormattingStrategy(KeyDefaults key_defaults)
    : key_defaults_(std::move(key_defaults)) {}

std::vector<schema::MessageContent> BasePromptFormattingStrategy::format(
    std::string_view template_text, const Json& variables_map,
    const std::vector<schema::MessageContent>& extra_contents) const {
  if (!variables_map.is_null() && !variables_map.is_object())
    throw core::TypeError("`variables_map` must be a mapping of key to value.");
  // Defaults are written first so that a caller's variable of the same key overwrites them. For
  // example, default tone=friendly with variable tone=curt renders with curt.
  Json variables = Json::object();
  for (const auto& [key, value] : key_defaults_) variables[key] = value;
  if (variables_map.is_object())
    for (const auto& [key, value] : variables_map.items()) variables[key] = value;

  std::vector<schema::MessageContent> contents;
  contents.reserve(1 + extra_contents.size());
  contents.emplace_back(std::in_place_type<std::string>, _render_template(template_text, variables));
  contents.insert(contents.end(), extra_contents.begin(), extra_contents.end());
  return contents;
}

std::set<std::string> BasePromptFormattingStrategy::extract_keys(std::string_view) const {
  throw core::NotImplementedError("");
}

std::string BasePromptFormattingStrategy::_render_template(std::string_view, const Json&) const {
  throw core::NotImplementedError("");
}

}  // namespace tazu::inference::prompt_builder::format_strategy
