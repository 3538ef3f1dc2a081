/*
 * Builds the text form of a message field by field. The role is written in an enum-style form,
 * each content goes through a visitor over the content variant, and the metadata goes through
 * repr. Attachments, tool calls and reasoning reuse the schema::detail repr helpers.
 */
#include "tazu/inference/input_transformer/detail/message_text.hpp"

#include <cctype>
#include <variant>

#include "tazu/core/text_forms.hpp"
#include "tazu/inference/schema/detail/output_repr.hpp"

namespace tazu::inference::input_transformer::detail {

namespace {

std::string role_text(schema::MessageRole role) {
  const std::string_view text = core::to_string(role);
  std::string member(text);
  // Upper-cases the role's text value to form the member name. For example, "user" becomes "USER",
  // giving "<MessageRole.USER: 'user'>".
  for (char& c : member) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "<" + std::string(core::enum_name<schema::MessageRole>()) + "." + member + ": " + core::py::repr(text) + ">";
}

std::string content_text(const schema::MessageContent& content) {
  // Holds one overload per alternative of MessageContent. std::visit does not compile if an
  // alternative has no overload, so a new content kind needs one here.
  struct Visitor {
    std::string operator()(const std::string& text) const { return core::py::repr(text); }
    std::string operator()(const schema::AttachmentPtr& attachment) const {
      return schema::detail::attachment_repr(attachment);
    }
    std::string operator()(const schema::ToolCall& call) const { return schema::detail::tool_call_repr(call); }
    std::string operator()(const schema::ToolResult& result) const {
      // Tool results are written inline rather than through a schema helper, with id and output
      // each in repr form.
      return "ToolResult(id=" + core::py::repr(result.id) + ", output=" + core::py::repr(result.output) + ")";
    }
    std::string operator()(const schema::Thinking& thinking) const { return schema::detail::thinking_repr(thinking); }
  };
  return std::visit(Visitor{}, content);
}

}  // namespace

std::string message_text(const schema::Message& message) {
  std::string contents = "[";
  for (std::size_t i = 0; i < message.contents.size(); ++i) {
    // Joins the contents with ", " inside brackets, so a message without contents gives "[]".
    if (i > 0) contents += ", ";
    contents += content_text(message.contents[i]);
  }
  contents += "]";
  return "role=" + role_text(message.role) + " contents=" + contents + " metadata=" + core::py::repr(message.metadata);
}

}  // namespace tazu::inference::input_transformer::detail
