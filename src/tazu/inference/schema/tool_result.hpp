// The result sent back to a language model for one tool call: the id of the
// call it answers and the tool's output text.
//   ToolResult result{.id = call.id, .output = "12 degrees"};
//   Json j = result.to_json();  // {"id": ..., "output": ...}
#pragma once
#include <string>

#include "tazu/core/json.hpp"

namespace tazu::inference::schema {

struct ToolResult {
  std::string id;
  std::string output;

  // Requires "id" and "output" (texts); raises ValidationError.
  static ToolResult from_json(const Json& value);
  Json to_json() const;

  bool operator==(const ToolResult&) const = default;
};

}  // namespace tazu::inference::schema
