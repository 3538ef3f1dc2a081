// The brace strategy: renders single-brace placeholders such as {name}, with
// doubled braces for literal ones ({{ and }} print { and }). A key is the whole
// text between two single braces, untrimmed:
//   StringFormatStrategy s;
//   s.extract_keys("Dear {name}, about {topic}: {name}");  // {"name", "topic"}
//   s.format("Say {{hi}} to {name}", Json{{"name", "Ada"}});  // {"Say {hi} to Ada"}
#pragma once
#include "tazu/inference/prompt_builder/format_strategy/format_strategy.hpp"

namespace tazu::inference::prompt_builder::format_strategy {

class StringFormatStrategy : public BasePromptFormattingStrategy {
 public:
  using BasePromptFormattingStrategy::BasePromptFormattingStrategy;

  // Every key of KEY_EXTRACTOR_REGEX's matches, each once.
  std::set<std::string> extract_keys(std::string_view template_text) const override;
  std::string_view class_name() const noexcept override { return "StringFormatStrategy"; }

 protected:
  // Supplies every template key from `variables_map`, else from the key
  // defaults, and renders by the brace rules. Any failure (a missing key, a
  // malformed template, a placeholder that selects an attribute, converts or
  // formats its value, a positional placeholder) raises core::ValueError
  // "Failed to format string template: " and the underlying error's text, with
  // that error as its cause. For a missing key the text is the key in quotes.
  std::string _render_template(std::string_view template_text, const Json& variables_map) const override;
};

}  // namespace tazu::inference::prompt_builder::format_strategy
