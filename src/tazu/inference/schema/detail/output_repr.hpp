// Debug text forms of the values an output item holds (texts, mappings, tool
// calls, reasoning, citations, MCP calls, attachments), safe for logs: an
// attachment's URL is shown only in its redacted form.
//   std::string text = detail::attachment_repr(*attachment);
#pragma once
#include <string>

#include "tazu/core/chunk.hpp"
#include "tazu/inference/schema/mcp.hpp"
#include "tazu/inference/schema/thinking.hpp"
#include "tazu/inference/schema/tool_call.hpp"
#include "tazu/inference/schema/type_alias.hpp"

namespace tazu::inference::schema::detail {

std::string attachment_repr(const AttachmentPtr& attachment);
std::string tool_call_repr(const ToolCall& call);
std::string thinking_repr(const Thinking& thinking);
std::string mcp_call_repr(const MCPCall& call);

}  // namespace tazu::inference::schema::detail
