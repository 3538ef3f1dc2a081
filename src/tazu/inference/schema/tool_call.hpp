// A tool call that a language model asks for: the provider's call id, the
// tool name, the decoded arguments and optional provider-opaque data.
// Invokers build one per tool use; the invoker core runs it and answers it:
//   ToolCall call{.id = "call_1", .name = "get_weather", .args = {{"city", "Oslo"}}};
//   ToolCall same = ToolCall::from_json(call.to_json());
#pragma once
#include <optional>
#include <string>

#include "tazu/core/json.hpp"

namespace tazu::inference::schema {

struct ToolCall {
  std::string id;
  std::string name;
  // A JSON object, one entry per tool parameter.
  Json args = Json::object();
  // Opaque to everyone but the provider that produced it (Google's signature).
  std::optional<Bytes> data;

  // Requires "id", "name" and "args" (an object); raises ValidationError.
  static ToolCall from_json(const Json& value);
  // {"id", "name", "args", "data"}; an absent data is null, bytes are binary.
  Json to_json() const;

  bool operator==(const ToolCall&) const = default;
};

}  // namespace tazu::inference::schema
