// Turns a system template and a user template, prompt variables, an optional
// conversation history and optional extra contents into the messages of one
// language model call, in the order system, history, user:
//   PromptBuilder builder({.system_template = "You are {role}.", .user_template = "{question}"});
//   auto messages = builder.format(Json{{"role", "a tutor"}, {"question", "Why?"}}, history);
//   PromptBuilder jinja({.user_template = "{% for d in docs %}{d}\n{% endfor %}", .use_jinja = true});
#pragma once
#include <concepts>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "tazu/core/json.hpp"
#include "tazu/core/logger_manager.hpp"
#include "tazu/inference/prompt_builder/format_strategy/format_strategy.hpp"
#include "tazu/inference/prompt_builder/format_strategy/jinja_format_strategy.hpp"
#include "tazu/inference/schema/history_formatter.hpp"
#include "tazu/inference/schema/message.hpp"

namespace tazu::inference::prompt_builder {

using format_strategy::KeyDefaults;

// A history formatter, given as one (a subclass is kept by its pointer) or as a
// JSON mapping of its field values; absent (JSON null) by default.
struct HistoryFormatterArg {
  HistoryFormatterArg() = default;
  HistoryFormatterArg(schema::HistoryFormatter formatter)
      : value(std::make_shared<const schema::HistoryFormatter>(std::move(formatter))) {}
  template <std::derived_from<schema::HistoryFormatter> F>
  HistoryFormatterArg(std::shared_ptr<F> formatter)
      : value(std::shared_ptr<const schema::HistoryFormatter>(std::move(formatter))) {}
  HistoryFormatterArg(Json mapping) : value(std::move(mapping)) {}

  std::variant<std::shared_ptr<const schema::HistoryFormatter>, Json> value = Json();
};

// Immutable once built: one builder may format on several threads at once.
class PromptBuilder {
 public:
  struct Params {
    std::string system_template;
    std::string user_template;
    // The value of a template key when the caller gives no variable of that name.
    KeyDefaults key_defaults;
    // Absent (or JSON null): the formatter whose four affixes are empty.
    HistoryFormatterArg history_formatter;
    // True renders with JinjaFormatStrategy, false with StringFormatStrategy.
    bool use_jinja = false;
    // Handed to JinjaFormatStrategy as its environment; ignored without Jinja.
    format_strategy::JinjaEnvArg jinja_env = schema::JinjaEnvType::RESTRICTED;
  };

  // Raises core::ValueError when both templates are empty. Errors of building
  // the history formatter from a mapping, of choosing the Jinja environment
  // and of extracting the templates' keys pass through unchanged.
  explicit PromptBuilder(Params params) : PromptBuilder(std::move(params), "PromptBuilder") {}
  virtual ~PromptBuilder() = default;

  // The messages of one call: a system message when the system template is
  // non-empty, then the formatted history, then a user message (its rendered
  // text followed by `extra_contents`) when the user template is non-empty.
  // `prompt_variables` is a JSON object of key to value (null: none); every
  // key of prompt_key_set() needs a variable or a default. Raises
  // core::ValueError "Missing required keys: {...}" before rendering, one of
  // the history errors for a history that is not user/assistant pairs, and
  // passes rendering errors through. Variables no template uses are logged as
  // ignored.
  std::vector<schema::Message> format(const Json& prompt_variables = Json::object(),
                                      const std::vector<schema::Message>& history = {},
                                      const std::vector<schema::MessageContent>& extra_contents = {}) const;

  const std::string& system_template() const noexcept { return system_template_; }
  const std::string& user_template() const noexcept { return user_template_; }
  const KeyDefaults& key_defaults() const noexcept { return key_defaults_; }
  const schema::HistoryFormatter& history_formatter() const noexcept { return *history_formatter_; }
  const format_strategy::BasePromptFormattingStrategy& strategy() const noexcept { return *strategy_; }
  // The keys of both templates, worked out once at construction.
  const std::set<std::string>& prompt_key_set() const noexcept { return prompt_key_set_; }
  virtual std::string_view class_name() const noexcept { return "PromptBuilder"; }

 protected:
  // For subclasses: `logger_name` is the subclass's own name.
  PromptBuilder(Params params, std::string_view logger_name);
  void _validate_kwargs(const std::set<std::string>& required_keys, const Json& prompt_variables) const;
  void _validate_history(const std::vector<schema::Message>& history) const;

 private:
  core::Logger _logger;
  std::string system_template_;
  std::string user_template_;
  KeyDefaults key_defaults_;
  std::shared_ptr<const schema::HistoryFormatter> history_formatter_;
  std::shared_ptr<const format_strategy::BasePromptFormattingStrategy> strategy_;
  std::set<std::string> prompt_key_set_;
};

}  // namespace tazu::inference::prompt_builder
