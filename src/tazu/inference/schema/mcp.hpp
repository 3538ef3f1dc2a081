// A tool call that the provider itself made on an MCP server: server, tool,
// arguments and the tool's output. An output item only; never sent back:
//   MCPCall call{.id = "mcp_1", .server_name = "docs", .tool_name = "search",
//                .args = {{"q", "retry"}}, .output = "3 hits"};
#pragma once
#include <optional>
#include <string>

#include "tazu/core/json.hpp"

namespace tazu::inference::schema {

struct MCPCall {
  std::string id;
  std::string server_name;
  std::string tool_name;
  // A JSON object; each record gets its own.
  Json args = Json::object();
  // Absent differs from the empty text.
  std::optional<std::string> output;

  static MCPCall from_json(const Json& value);
  // {"id", "server_name", "tool_name", "args", "output"}; absent output is null.
  Json to_json() const;

  bool operator==(const MCPCall&) const = default;
};

}  // namespace tazu::inference::schema
