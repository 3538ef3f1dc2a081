/*
 * Converts a ToolCall to and from JSON. RecordReader enforces the field types, and data is the
 * only field that may be absent.
 */
#include "tazu/inference/schema/tool_call.hpp"

#include "tazu/inference/schema/detail/record_reader.hpp"

namespace tazu::inference::schema {

ToolCall ToolCall::from_json(const Json& value) {
  detail::RecordReader in("ToolCall", value);
  ToolCall out;
  out.id = in.required_string("id");
  out.name = in.required_string("name");
  out.args = in.required_object("args");
  out.data = in.optional_bytes("data");
  return out;
}

Json ToolCall::to_json() const {
  Json out = Json::object();
  out["id"] = id;
  out["name"] = name;
  out["args"] = args;
  // Absent data is written as null rather than omitted.
  out["data"] = data ? detail::bytes_to_json(*data) : Json(nullptr);
  return out;
}

}  // namespace tazu::inference::schema
