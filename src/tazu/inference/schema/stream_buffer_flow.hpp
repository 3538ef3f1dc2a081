// The shared switching and flushing of a stream buffer, as plain steps: each
// call changes the buffer and returns what the streaming invoker must do, in
// order (emit a block start or end event, add an item to the output).
//   for (auto& step : switch_buffer(buffer, StreamBufferType::TEXT, reasoning_on)) apply(step);
//   buffer.text += delta;  // then emit the content event carrying buffer.id
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tazu/inference/schema/stream_buffer.hpp"
#include "tazu/inference/schema/tool_call.hpp"

namespace tazu::inference::schema {

struct StreamBufferStep {
  enum class Kind {
    START,          // emit the start event of `block_type` ("text" or "thinking") with `id`
    END,            // emit the end event of `block_type` with `id`
    ADD_TEXT,       // add `text` to the output as one text item
    ADD_THINKING,   // add one Thinking holding `text`
    ADD_TOOL_CALL,  // add `tool_call`
  };
  Kind kind;
  std::string block_type;
  std::string id;
  std::string text;
  std::optional<ToolCall> tool_call;

  bool operator==(const StreamBufferStep&) const = default;
};

// Switches to kind `kind` (a StreamBufferType text, or "" at the end of the
// stream). Nothing happens when that kind is already open. Otherwise the
// reasoning, text and tool-call blocks are flushed, `type` becomes `kind` and
// `id` empty; "text" and "thinking" get a new UUID id and a START step.
std::vector<StreamBufferStep> switch_buffer(StreamBuffer& buffer, std::string_view kind,
                                            bool reasoning_enabled);

// Closes an open text block: END when a start was emitted for it, and ADD_TEXT
// of the whole text when it is not empty; `text` becomes empty.
std::vector<StreamBufferStep> flush_text_buffer(StreamBuffer& buffer);
// The same for reasoning; the Thinking is added only when reasoning is enabled.
std::vector<StreamBufferStep> flush_thinking_buffer(StreamBuffer& buffer, bool reasoning_enabled);
// Turns an assembled tool call into ADD_TOOL_CALL and empties `tool_call` in
// place. Empty argument text means no arguments. Raises core::ValueError when
// the call has no tool name or its arguments are not a JSON object.
std::vector<StreamBufferStep> flush_tool_call_buffer(StreamBuffer& buffer);

}  // namespace tazu::inference::schema
