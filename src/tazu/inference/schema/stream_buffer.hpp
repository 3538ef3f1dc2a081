// The open block of a streamed language model call: its kind and id, the text
// or reasoning accumulated so far, the tool call being assembled and citations
// not yet added to the output. One buffer per streamed call, mutated directly:
//   StreamBuffer buffer;
//   buffer.type = StreamBufferType::TOOL_CALL;  buffer.id = "0";
//   buffer.tool_call = {{"id", "call_1"}, {"function", {{"name", "f"}, {"arguments", ""}}}};
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "tazu/core/chunk.hpp"
#include "tazu/core/json.hpp"

namespace tazu::inference::schema {

// The kind texts a buffer's `type` holds (plain constants; nothing checks them).
struct StreamBufferType {
  static constexpr std::string_view CITATION = "citation";
  static constexpr std::string_view TEXT = "text";
  static constexpr std::string_view THINKING = "thinking";
  static constexpr std::string_view TOOL_CALL = "tool_call";
};

// Belongs to one streamed call; not shared, so it needs no lock.
struct StreamBuffer {
  // Id of the open block; empty when none is open.
  std::string id;
  // A StreamBufferType text, or empty when no block is open.
  std::string type;
  std::string text;
  std::string thinking;
  // {"id": ..., "function": {"name": ..., "arguments": "<JSON text>"}} while a
  // tool call is assembled; each buffer gets its own mapping.
  Json tool_call = Json::object();
  std::vector<core::Chunk> citations;

  // Every field optional; raises ValidationError for a value of the wrong type.
  static StreamBuffer from_json(const Json& value);

  bool operator==(const StreamBuffer&) const = default;
};

}  // namespace tazu::inference::schema
