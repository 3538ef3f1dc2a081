/*
 * Implements Message construction, validation, equality and its two text forms. Every factory
 * passes through _create_message, which normalizes metadata and then calls the constructor, so the
 * role, metadata and attachment checks apply to each message made here. str and repr share
 * fields_text and differ only in the separator and the "Message(" wrapper, while content_text
 * picks a printer for each MessageContent alternative.
 */
#include "tazu/inference/schema/message.hpp"

#include <cctype>
#include <variant>

#include "tazu/core/text_forms.hpp"
#include "tazu/inference/schema/attachment/attachment.hpp"
#include "tazu/inference/schema/detail/output_repr.hpp"
#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema {
namespace {

std::string role_text(MessageRole role) {
  const std::string_view text = core::to_string(role);
  std::string member(text);
  // The cast to unsigned char keeps std::toupper defined for characters with the high bit set.
  // Example: role text "user" gives "<", the enum name, ".USER: ", the repr of "user", and ">".
  for (char& c : member) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "<" + std::string(core::enum_name<MessageRole>()) + "." + member + ": " + core::py::repr(text) + ">";
}

std::string content_text(const MessageContent& content) {
  // std::visit needs an overload for every MessageContent alternative, so a new alternative fails
  // to compile until an overload is added here.
  struct Visitor {
    std::string operator()(const std::string& text) const { return core::py::repr(text); }
    std::string operator()(const AttachmentPtr& attachment) const { return detail::attachment_repr(attachment); }
    std::string operator()(const ToolCall& call) const { return detail::tool_call_repr(call); }
    std::string operator()(const ToolResult& result) const {
      return "ToolResult(id=" + core::py::repr(result.id) + ", output=" + core::py::repr(result.output) + ")";
    }
    std::string operator()(const Thinking& thinking) const { return detail::thinking_repr(thinking); }
  };
  return std::visit(Visitor{}, content);
}

// role, contents and metadata as name=value, joined by `separator`.
std::string fields_text(const Message& message, std::string_view separator) {
  std::string contents = "[";
  for (std::size_t i = 0; i < message.contents.size(); ++i) {
    if (i > 0) contents += ", ";
    contents += content_text(message.contents[i]);
  }
  contents += "]";
  return "role=" + role_text(message.role) + std::string(separator) + "contents=" + contents +
         std::string(separator) + "metadata=" + core::py::repr(message.metadata);
}

}  // namespace

std::string Message::str() const { return fields_text(*this, " "); }

std::string Message::repr() const { return "Message(" + fields_text(*this, ", ") + ")"; }

std::string messages_repr(const std::vector<Message>& messages) {
  std::string out = "[";
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (i > 0) out += ", ";
    out += messages[i].repr();
  }
  return out + "]";
}

Message::Message(MessageRole role, std::vector<MessageContent> contents, Json metadata)
    : role(role), contents(std::move(contents)), metadata(std::move(metadata)) {
  // A role with an empty text form is rejected; these checks read the members because the
  // parameters were moved into them.
  if (core::to_string(role).empty()) {
    throw ValidationError("Message", "role", "Input should be 'system', 'user' or 'assistant'");
  }
  if (!this->metadata.is_object()) throw ValidationError("Message", "metadata", "Input should be a valid dictionary");
  for (std::size_t i = 0; i < this->contents.size(); ++i) {
    if (const auto* a = std::get_if<AttachmentPtr>(&this->contents[i]); a && !*a) {
      // The error names the position, so a null attachment at index 2 is reported under
      // "contents.2".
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
  // Absent, null or empty metadata becomes a fresh empty mapping; anything else is passed on and
  // checked by the constructor.
  Json meta = (!metadata || metadata->is_null() || metadata->empty()) ? Json::object() : std::move(*metadata);
  return Message(role, std::move(contents), std::move(meta));
}

Message Message::system(MessageContent content, std::optional<Json> metadata) {
  // A single content becomes a one-element list, while the vector overloads take the list as
  // given.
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
  // Different alternatives never compare equal.
  if (a.index() != b.index()) return false;
  if (const auto* pa = std::get_if<AttachmentPtr>(&a)) {
    const auto& pb = std::get<AttachmentPtr>(b);
    // Attachments are compared by identity first, which also makes two null pointers equal, and
    // then by the pointed-to values when both pointers are set.
    if (pa->get() == pb.get()) return true;
    return *pa && pb && **pa == *pb;
  }
  return a == b;
}

bool operator==(const Message& a, const Message& b) {
  // The checks on role, metadata and length come before the element-by-element pass, and the order
  // of contents matters.
  if (a.role != b.role || a.metadata != b.metadata || a.contents.size() != b.contents.size()) return false;
  for (std::size_t i = 0; i < a.contents.size(); ++i) {
    if (!content_equals(a.contents[i], b.contents[i])) return false;
  }
  return true;
}

}  // namespace tazu::inference::schema
