/*
 * Rewrites a conversation history so that each user or assistant text is wrapped in that role's
 * configured prefix and suffix. format_history walks the messages once and dispatches on role to
 * the two virtual hooks. Both hooks go through wrap_texts and then rebuild the message with
 * Message::user or Message::assistant. from_json only fills the four strings from a mapping.
 */
#include "tazu/inference/schema/history_formatter.hpp"

#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema {
namespace {

std::vector<MessageContent> wrap_texts(const std::vector<MessageContent>& contents, const std::string& prefix,
                                       const std::string& suffix) {
  std::vector<MessageContent> formatted;
  formatted.reserve(contents.size());
  for (const auto& content : contents) {
    if (const auto* text = std::get_if<std::string>(&content)) {
      // Example: prefix "<user>", suffix "</user>" and text "Hi" give "<user>Hi</user>"; an empty
      // prefix and suffix leave the text as it was.
      formatted.emplace_back(std::in_place_type<std::string>, prefix + *text + suffix);
    } else {
      formatted.push_back(content);  // attachments stay the same shared objects
    }
  }
  return formatted;
}

}  // namespace

HistoryFormatter::HistoryFormatter(Params p)
    : prefix_user_message(std::move(p.prefix_user_message)),
      suffix_user_message(std::move(p.suffix_user_message)),
      prefix_assistant_message(std::move(p.prefix_assistant_message)),
      suffix_assistant_message(std::move(p.suffix_assistant_message)) {}

HistoryFormatter HistoryFormatter::from_json(const Json& data) {
  if (!data.is_object()) throw ValidationError("HistoryFormatter", "", "Input should be a valid dictionary");
  Params p;
  std::pair<const char*, std::string*> fields[] = {
      {"prefix_user_message", &p.prefix_user_message},
      {"suffix_user_message", &p.suffix_user_message},
      {"prefix_assistant_message", &p.prefix_assistant_message},
      {"suffix_assistant_message", &p.suffix_assistant_message},
  };
  for (auto& [name, target] : fields) {
    auto it = data.find(name);
    // An absent name keeps the empty default of Params; a non-text value stops the loop with an
    // error before any formatter is built.
    if (it == data.end()) continue;
    if (!it->is_string()) throw ValidationError("HistoryFormatter", name, "Input should be a valid string");
    *target = it->get<std::string>();
  }
  return HistoryFormatter(std::move(p));
}

std::vector<Message> HistoryFormatter::format_history(const std::vector<Message>& history) const {
  std::vector<Message> result;
  result.reserve(history.size());
  for (const auto& message : history) {
    if (message.role == MessageRole::USER) {
      // Rebuilding through the factory drops the message's own metadata, since no metadata is
      // passed on.
      result.push_back(_format_user_message(message.contents));
    } else if (message.role == MessageRole::ASSISTANT) {
      result.push_back(_format_assistant_message(message.contents));
    } else {
      // Other roles, such as system, are copied whole, metadata included.
      result.push_back(message);
    }
  }
  return result;
}

Message HistoryFormatter::_format_user_message(const std::vector<MessageContent>& contents) const {
  return Message::user(wrap_texts(contents, prefix_user_message, suffix_user_message));
}

Message HistoryFormatter::_format_assistant_message(const std::vector<MessageContent>& contents) const {
  return Message::assistant(wrap_texts(contents, prefix_assistant_message, suffix_assistant_message));
}

}  // namespace tazu::inference::schema
