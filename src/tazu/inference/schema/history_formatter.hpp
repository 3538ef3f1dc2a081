// Wraps the texts of a conversation history in configured prefixes and
// suffixes before it enters a prompt: user texts in the user pair, assistant
// texts in the assistant pair; other messages and contents pass unchanged:
//   HistoryFormatter f({.prefix_user_message = "<user>", .suffix_user_message = "</user>"});
//   std::vector<Message> wrapped = f.format_history(history);
#pragma once
#include <string>
#include <vector>

#include "tazu/core/json.hpp"
#include "tazu/inference/schema/message.hpp"

namespace tazu::inference::schema {

// A configuration record; formatting reads it only, so one formatter may serve
// concurrent callers.
class HistoryFormatter {
 public:
  struct Params {
    std::string prefix_user_message;
    std::string suffix_user_message;
    std::string prefix_assistant_message;
    std::string suffix_assistant_message;
  };

  HistoryFormatter() = default;
  explicit HistoryFormatter(Params params);
  virtual ~HistoryFormatter() = default;
  // From a mapping of the four field names; other names are ignored. Raises
  // ValidationError for a value that is no text.
  static HistoryFormatter from_json(const Json& data);

  std::string prefix_user_message;
  std::string suffix_user_message;
  std::string prefix_assistant_message;
  std::string suffix_assistant_message;

  // One message per message of `history`, in order: user and assistant
  // messages rebuilt (new metadata: empty), any other message copied as it is.
  std::vector<Message> format_history(const std::vector<Message>& history) const;

 protected:
  virtual Message _format_user_message(const std::vector<MessageContent>& contents) const;
  virtual Message _format_assistant_message(const std::vector<MessageContent>& contents) const;
};

}  // namespace tazu::inference::schema
