/*
 * Builds chat message lists from a system template and a user template. The constructor chooses a
 * Jinja or brace strategy, hands it the key defaults and collects the keys both templates need.
 * format checks the caller's variables against those keys. It then emits the system message, the
 * checked and formatted history, and the user message carrying the extra contents, in that order.
 * format leaves the builder unchanged.
 */
#include "tazu/inference/prompt_builder/prompt_builder.hpp"

#include "tazu/core/exceptions.hpp"
#include "tazu/core/text_forms.hpp"
#include "tazu/inference/prompt_builder/format_strategy/string_format_strategy.hpp"
#include "tazu/inference/schema/attachment/attachment.hpp"

namespace tazu::inference::prompt_builder {
namespace {

// A non-null formatter pointer is used as given, and a non-null JSON mapping is parsed by
// HistoryFormatter::from_json. A null pointer or null JSON gives a default-constructed formatter.
std::shared_ptr<const schema::HistoryFormatter> make_formatter(const HistoryFormatterArg& arg) {
  if (const auto* given = std::get_if<std::shared_ptr<const schema::HistoryFormatter>>(&arg.value)) {
    if (*given) return *given;
  } else if (const auto& mapping = std::get<Json>(arg.value); !mapping.is_null()) {
    return std::make_shared<const schema::HistoryFormatter>(schema::HistoryFormatter::from_json(mapping));
  }
  return std::make_shared<const schema::HistoryFormatter>();
}

}  // namespace

PromptBuilder::PromptBuilder(Params params, std::string_view logger_name)
    : _logger(core::LoggerManager().get_logger(logger_name)) {
  // An empty template counts as absent; only both empty is refused.
  if (params.system_template.empty() && params.user_template.empty())
    throw core::ValueError("At least one of `system_template` or `user_template` must be provided.");
  key_defaults_ = std::move(params.key_defaults);
  system_template_ = std::move(params.system_template);
  user_template_ = std::move(params.user_template);
  history_formatter_ = make_formatter(params.history_formatter);
  // The builder keeps key_defaults_ and the strategy gets its own copy, so both fill keys from the
  // same defaults. Only the Jinja path consumes params.jinja_env.
  if (params.use_jinja) {
    strategy_ = std::make_shared<const format_strategy::JinjaFormatStrategy>(std::move(params.jinja_env), key_defaults_);
  } else {
    strategy_ = std::make_shared<const format_strategy::StringFormatStrategy>(key_defaults_);
  }
  // Keys from both templates merge into one set, so a key used by only one template is still
  // required on every format call.
  prompt_key_set_ = strategy_->extract_keys(system_template_);
  prompt_key_set_.merge(strategy_->extract_keys(user_template_));
}

std::vector<schema::Message> PromptBuilder::format(const Json& prompt_variables,
                                                   const std::vector<schema::Message>& history,
                                                   const std::vector<schema::MessageContent>& extra_contents) const {
  if (!prompt_variables.is_null() && !prompt_variables.is_object())
    throw core::TypeError("Prompt variables must be a mapping of key to value.");
  // Runs before any rendering, so every missing key is reported together as a ValueError instead
  // of as a render failure partway through.
  _validate_kwargs(prompt_key_set_, prompt_variables);
  const Json& variables = prompt_variables;  // read only: the caller's mapping never changes

  std::vector<schema::Message> messages;
  // Extra contents attach only to the user message; with no user template they are dropped.
  if (!system_template_.empty()) messages.push_back(schema::Message::system(strategy_->format(system_template_, variables)));
  if (!history.empty()) {
    // An empty history skips validation and the formatter entirely.
    _validate_history(history);
    for (auto& message : history_formatter_->format_history(history)) messages.push_back(std::move(message));
  }
  if (!user_template_.empty())
    messages.push_back(schema::Message::user(strategy_->format(user_template_, variables, extra_contents)));
  return messages;
}

void PromptBuilder::_validate_kwargs(const std::set<std::string>& required_keys, const Json& prompt_variables) const {
  std::set<std::string> available;
  if (prompt_variables.is_object())
    for (const auto& [key, value] : prompt_variables.items()) available.insert(key);
  // A key with a default counts as available even when the caller omits it.
  for (const auto& [key, value] : key_defaults_) available.insert(key);

  std::vector<std::string> missing;
  for (const auto& key : required_keys)
    if (!available.count(key)) missing.push_back(key);
  // All missing keys are reported at once. For example, required {name, topic} with variables
  // {name} and no defaults names only topic.
  if (!missing.empty()) throw core::ValueError("Missing required keys: " + core::py::set_repr(missing));

  std::vector<std::string> extra;
  for (const auto& key : available)
    if (!required_keys.count(key)) extra.push_back(key);
  // Extra keys, including defaults that no template uses, only log a warning.
  if (!extra.empty()) _logger.warning("Ignoring extra keys: " + core::py::set_repr(extra));
}

void PromptBuilder::_validate_history(const std::vector<schema::Message>& history) const {
  // History must be whole user/assistant pairs. Three messages fail this count check before any
  // role is read, and stepping by two keeps i + 1 within range.
  if (history.size() % 2 != 0)
    throw core::ValueError("History must contain an even number of messages. Invalid history: " +
                           schema::messages_repr(history));
  for (std::size_t i = 0; i < history.size(); i += 2) {
    if (history[i].role != schema::MessageRole::USER || history[i + 1].role != schema::MessageRole::ASSISTANT)
      throw core::ValueError("History roles must alternate between user and assistant messages. Invalid history: " +
                             schema::messages_repr(history));
  }
}

}  // namespace tazu::inference::prompt_builder
