/*
 * Converts MCPCall to and from a JSON mapping with five fields: from_json reads through
 * RecordReader with empty defaults for the texts and args, and to_json writes null for an absent
 * output.
 */
#include "tazu/inference/schema/mcp.hpp"

#include "tazu/inference/schema/detail/record_reader.hpp"

namespace tazu::inference::schema {

MCPCall MCPCall::from_json(const Json& value) {
  detail::RecordReader in("MCPCall", value);
  MCPCall out;
  out.id = in.string_or("id", "");
  out.server_name = in.string_or("server_name", "");
  out.tool_name = in.string_or("tool_name", "");
  out.args = in.object_or_empty("args");
  out.output = in.optional_string("output");
  return out;
}

Json MCPCall::to_json() const {
  Json out = Json::object();
  out["id"] = id;
  out["server_name"] = server_name;
  out["tool_name"] = tool_name;
  out["args"] = args;
  out["output"] = output ? Json(*output) : Json(nullptr);
  return out;
}

}  // namespace tazu::inference::schema
