// One turn of a conversation: who speaks, its contents in order (texts,
// attachments, tool calls, tool results, reasoning) and free metadata:
//   auto m = Message::user("What is in this picture?");
//   auto reply = Message::assistant({std::string("Calling a tool."), tool_call});
//   Message direct{MessageRole::SYSTEM, {std::string("Be brief.")}};
#pragma once
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "tazu/core/json.hpp"
#include "tazu/inference/schema/enums.hpp"
#include "tazu/inference/schema/type_alias.hpp"

namespace tazu::inference::schema {

// A plain value record (changeable after construction); attachments are shared
// by reference between copies.
struct Message {
  MessageRole role;
  std::vector<MessageContent> contents;
  // A JSON object; each message has its own.
  Json metadata = Json::object();

  Message(MessageRole role, std::vector<MessageContent> contents, Json metadata = Json::object());

  // One content or a list of them; absent or empty metadata becomes a new
  // empty mapping. Raises ValidationError for metadata that is no mapping.
  static Message system(MessageContent content, std::optional<Json> metadata = std::nullopt);
  static Message system(std::vector<MessageContent> contents, std::optional<Json> metadata = std::nullopt);
  static Message user(MessageContent content, std::optional<Json> metadata = std::nullopt);
  static Message user(std::vector<MessageContent> contents, std::optional<Json> metadata = std::nullopt);
  static Message assistant(MessageContent content, std::optional<Json> metadata = std::nullopt);
  static Message assistant(std::vector<MessageContent> contents, std::optional<Json> metadata = std::nullopt);
  static Message _create_message(MessageRole role, std::vector<MessageContent> contents,
                                 std::optional<Json> metadata = std::nullopt);

  // Role given as its text ("user"); raises ValidationError for any other text.
  static MessageRole validate_role(std::string_view role);

  // The default text form that error messages quote: each field as
  // name=value, separated by blanks (attachment URLs redacted):
  //   role=<MessageRole.USER: 'user'> contents=['hi'] metadata={}
  std::string str() const;
  // The debug form: Message(role=<MessageRole.USER: 'user'>, contents=['hi'], metadata={})
  std::string repr() const;

  // Same role, equal contents (attachments compared by value) and metadata.
  friend bool operator==(const Message& a, const Message& b);
};

// A list of messages in their debug forms: [Message(...), Message(...)].
std::string messages_repr(const std::vector<Message>& messages);

// Equality of two contents: same kind and equal value (attachments by value).
bool content_equals(const MessageContent& a, const MessageContent& b);

}  // namespace tazu::inference::schema
