#include "tazu/inference/schema/message.hpp"

#include "tazu/inference/schema/attachment/attachment.hpp"
#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema {

Message::Message(MessageRole role, std::vector<MessageContent> contents, Json metadata)
    : role(role), contents(std::move(contents)), metadata(std::move(metadata)) {
  if (core::to_string(role).empty()) {
    throw ValidationError("Message", "role", "Input should be 'system', 'user' or 'assistant'");
  }
  if (!this->metadata.is_object()) throw ValidationError("Message", "metadata", "Input should be a valid dictionary");
  for (std::size_t i = 0; i < this->contents.size(); ++i) {
    if (const auto* a = std::get_if<AttachmentPtr>(&this->contents[i]); a && !*a) {
      throw ValidationError("Message", "contents." + std::to_string(i), "Input should be a message content");
    }
  }
}

MessageRole Message::validate_role(std::string_view role) {
  MessageRole member{};
  if (!core::try_from_string(role, member)) {
    throw ValidationError("Message", "role", "Input should be 'system', 'user' or 'assistant'");
  }
  return member;
}

Message Message::_create_message(MessageRole role, std::vector<MessageContent> contents,
                                 std::optional<Json> metadata) {
  Json meta = (!metadata || metadata->is_null() || metadata->empty()) ? Json::object() : std::move(*metadata);
  return Message(role, std::move(contents), std::move(meta));
}

Message Message::system(MessageContent content, std::optional<Json> metadata) {
  return _create_message(MessageRole::SYSTEM, {std::move(content)}, std::move(metadata));
}
Message Message::system(std::vector<MessageContent> contents, std::optional<Json> metadata) {
  return _create_message(MessageRole::SYSTEM, std::move(contents), std::move(metadata));
}
Message Message::user(MessageContent content, std::optional<Json> metadata) {
  return _create_message(MessageRole::USER, {std::move(content)}, std::move(metadata));
}
Message Message::user(std::vector<MessageContent> contents, std::optional<Json> metadata) {
  return _create_message(MessageRole::USER, std::move(contents), std::move(metadata));
}
Message Message::assistant(MessageContent content, std::optional<Json> metadata) {
  return _create_message(MessageRole::ASSISTANT, {std::move(content)}, std::move(metadata));
}
Message Message::assistant(std::vector<MessageContent> contents, std::optional<Json> metadata) {
  return _create_message(MessageRole::ASSISTANT, std::move(contents), std::move(metadata));
}

bool content_equals(const MessageContent& a, const MessageContent& b) {
  if (a.index() != b.index()) return false;
  if (const auto* pa = std::get_if<AttachmentPtr>(&a)) {
    const auto& pb = std::get<AttachmentPtr>(b);
    if (pa->get() == pb.get()) return true;
    return *pa && pb && **pa == *pb;
  }
  return a == b;
}

bool operator==(const Message& a, const Message& b) {
  if (a.role != b.role || a.metadata != b.metadata || a.contents.size() != b.contents.size()) return false;
  for (std::size_t i = 0; i < a.contents.size(); ++i) {
    if (!content_equals(a.contents[i], b.contents[i])) return false;
  }
  return true;
}

}  // namespace tazu::inference::schema
