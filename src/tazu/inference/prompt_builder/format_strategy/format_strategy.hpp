// The base of every prompt formatting strategy: it holds the default values of
// template keys and fixes how one template becomes the contents of one message
// (merge defaults and variables, render, append extra contents). Subclasses
// supply the rendering and the discovery of a template's keys:
//   StringFormatStrategy strategy({{"tone", "friendly"}});
//   auto contents = strategy.format("Be {tone} to {name}.", Json{{"name", "Ada"}});
//   // contents == {"Be friendly to Ada."}
#pragma once
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tazu/core/json.hpp"
#include "tazu/inference/schema/type_alias.hpp"

namespace tazu::inference::prompt_builder::format_strategy {

// Default value of a template key, used when the caller gives no variable of
// that name.
using KeyDefaults = std::map<std::string, std::string, std::less<>>;

// Thread safety: strategies hold only what their constructor set; one strategy
// may format on several threads at once.
class BasePromptFormattingStrategy {
 public:
  explicit BasePromptFormattingStrategy(KeyDefaults key_defaults = {});
  virtual ~BasePromptFormattingStrategy() = default;

  // Renders `template_text` with the key defaults overlaid by `variables_map`
  // (a JSON object; null counts as empty; a variable replaces the default of
  // the same key) and returns the rendered text followed by `extra_contents`.
  // The rendered text is always the first item, even when it is empty.
  // Raises core::TypeError when `variables_map` is neither null nor an object;
  // rendering errors pass through unchanged.
  std::vector<schema::MessageContent> format(std::string_view template_text,
                                             const Json& variables_map = Json::object(),
                                             const std::vector<schema::MessageContent>& extra_contents = {}) const;

  // The keys the template needs. The base raises core::NotImplementedError.
  virtual std::set<std::string> extract_keys(std::string_view template_text) const = 0;

  const KeyDefaults& key_defaults() const noexcept { return key_defaults_; }
  // The concrete class's name, as messages and loggers show it.
  virtual std::string_view class_name() const noexcept { return "BasePromptFormattingStrategy"; }

 protected:
  // Renders the template with every variable merged in. The base raises
  // core::NotImplementedError.
  virtual std::string _render_template(std::string_view template_text, const Json& variables) const = 0;

 private:
  KeyDefaults key_defaults_;
};

}  // namespace tazu::inference::prompt_builder::format_strategy
