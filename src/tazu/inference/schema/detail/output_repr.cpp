/*
 * Builds Python-style debug forms of output values. attachment_repr starts from the attachment's
 * own repr and rewrites each quoted copy of its URL into the quoted redacted form. The other three
 * functions assemble their fields directly through core::py::repr and quote.
 */
#include "tazu/inference/schema/detail/output_repr.hpp"

#include "tazu/core/text_forms.hpp"
#include "tazu/inference/schema/attachment/attachment.hpp"
#include "tazu/inference/schema/detail/helper.hpp"
#include "tazu/inference/schema/detail/quote.hpp"

namespace tazu::inference::schema::detail {

std::string attachment_repr(const AttachmentPtr& attachment) {
  // A null pointer gives the text None, matching how quote shows an absent value.
  if (!attachment) return "None";
  std::string text = attachment->repr();
  if (attachment->url && !attachment->url->empty()) {
    const std::string full = quote(*attachment->url);
    const std::string safe = quote(redact_url(*attachment->url));
    // The search resumes after the inserted text, so a redacted form that still contains the
    // original URL is not replaced again.
    for (auto pos = text.find(full); pos != std::string::npos; pos = text.find(full, pos + safe.size())) {
      text.replace(pos, full.size(), safe);
    }
  }
  return text;
}

std::string tool_call_repr(const ToolCall& call) {
  return "ToolCall(id=" + core::py::repr(call.id) + ", name=" + core::py::repr(call.name) +
         ", args=" + core::py::repr(call.args) +
         ", data=" + (call.data ? core::py::repr(Json::binary(*call.data)) : std::string("None")) + ")";
}

std::string thinking_repr(const Thinking& thinking) {
  return "Thinking(id=" + core::py::repr(thinking.id) + ", thinking=" + core::py::repr(thinking.thinking) +
         ", type=" + core::py::repr(thinking.type) + ", data=" + core::py::repr(thinking.data) + ")";
}

std::string mcp_call_repr(const MCPCall& call) {
  return "MCPCall(id=" + core::py::repr(call.id) + ", server_name=" + core::py::repr(call.server_name) +
         ", tool_name=" + core::py::repr(call.tool_name) + ", args=" + core::py::repr(call.args) +
         ", output=" + quote(call.output) + ")";
}

}  // namespace tazu::inference::schema::detail
