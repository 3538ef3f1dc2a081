/*
 * Converts a ToolResult to and from a two-field JSON object, with RecordReader requiring both
 * fields as texts.
 */
#include "tazu/inference/schema/tool_result.hpp"

#include "tazu/inference/schema/detail/record_reader.hpp"

namespace tazu::inference::schema {

ToolResult ToolResult::from_json(const Json& value) {
  detail::RecordReader in("ToolResult", value);
  // Fields are read in order, id first.
  return ToolResult{in.required_string("id"), in.required_string("output")};
}

Json ToolResult::to_json() const {
  Json out = Json::object();
  out["id"] = id;
  out["output"] = output;
  return out;
}

}  // namespace tazu::inference::schema
