/*
 * Implements the buffer switching that streaming invokers share. switch_buffer closes the open
 * block by flushing reasoning, then text, then the tool call, and then opens the new kind; text
 * and thinking blocks get a fresh UUID id and a START step. Each flush changes the buffer in place
 * and returns its steps in the order to apply them, with END before the ADD of the collected
 * content. A flush only acts when the buffer's type matches its kind, so at most one of the three
 * produces steps.
 */
#include "tazu/inference/schema/stream_buffer_flow.hpp"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/text_forms.hpp"

namespace tazu::inference::schema {

namespace {

// thread_local gives each thread its own generator, so concurrent streams never share one
// generator.
std::string new_block_id() {
  thread_local boost::uuids::random_generator generator;
  return boost::uuids::to_string(generator());
}

void append(std::vector<StreamBufferStep>& out, std::vector<StreamBufferStep> more) {
  for (auto& s : more) out.push_back(std::move(s));
}

// Shared by text and reasoning: a block whose start was emitted (it has an
// id) always gets its end, even when nothing arrived in it.
std::vector<StreamBufferStep> flush_block(StreamBuffer& buffer, std::string_view kind,
                                          std::string& field, StreamBufferStep::Kind add,
                                          bool add_enabled) {
  std::vector<StreamBufferStep> out;
  if (buffer.type != kind) return out;
  // A block with no content and no id was never started, so it gets no END.
  if (field.empty() && buffer.id.empty()) return out;
  out.push_back({StreamBufferStep::Kind::END, std::string(kind), buffer.id, {}, {}});
  // With reasoning disabled, the END is still emitted but the collected thinking text is dropped
  // instead of added.
  if (!field.empty() && add_enabled) {
    out.push_back({add, {}, {}, field, {}});
  }
  // Only the content is cleared here; switch_buffer sets the type and id afterwards.
  field.clear();
  return out;
}

}  // namespace

std::vector<StreamBufferStep> flush_text_buffer(StreamBuffer& buffer) {
  return flush_block(buffer, StreamBufferType::TEXT, buffer.text, StreamBufferStep::Kind::ADD_TEXT,
                     true);
}

std::vector<StreamBufferStep> flush_thinking_buffer(StreamBuffer& buffer, bool reasoning_enabled) {
  return flush_block(buffer, StreamBufferType::THINKING, buffer.thinking,
                     StreamBufferStep::Kind::ADD_THINKING, reasoning_enabled);
}

std::vector<StreamBufferStep> flush_tool_call_buffer(StreamBuffer& buffer) {
  std::vector<StreamBufferStep> out;
  // An empty mapping means no call was assembled, so nothing is added.
  if (buffer.type != StreamBufferType::TOOL_CALL || buffer.tool_call.empty()) return out;
  const Json& call = buffer.tool_call;
  const Json* function = call.contains("function") ? &call["function"] : nullptr;
  if (!function || !function->is_object() || !function->contains("name") ||
      !(*function)["name"].is_string()) {
    throw core::ValueError("Streamed tool call has no tool name.");
  }
  ToolCall result;
  result.name = (*function)["name"].get<std::string>();
  if (call.contains("id") && call["id"].is_string()) result.id = call["id"].get<std::string>();
  Json args = Json::object();
  if (function->contains("arguments")) {
    const Json& raw = (*function)["arguments"];
    if (raw.is_string()) {
      const auto& text = raw.get_ref<const std::string&>();
      // Argument text made only of these four blank characters, such as "  ", counts as no
      // arguments and stays {}.
      if (text.find_first_not_of(" \t\r\n") != std::string::npos) {
        // Passing false makes parse return a discarded value instead of throwing; that value is
        // checked next.
        args = Json::parse(text, nullptr, false);
        if (args.is_discarded()) {
          throw core::ValueError("Streamed arguments of tool call " + core::py::repr(result.name) +
                                 " are not valid JSON.");
        }
      }
    } else if (!raw.is_null()) {
      // Arguments that are already parsed are taken as they are, while null means no arguments;
      // either way the object check below still applies, so "[1,2]" or 7 raises.
      args = raw;
    }
  }
  if (!args.is_object()) {
    throw core::ValueError("Streamed arguments of tool call " + core::py::repr(result.name) +
                           " are not a JSON object.");
  }
  result.args = std::move(args);
  out.push_back({StreamBufferStep::Kind::ADD_TOOL_CALL, {}, {}, {}, std::move(result)});
  // The call is cleared only after it is accepted; when an exception is thrown, the buffer still
  // holds it.
  buffer.tool_call.clear();
  return out;
}

std::vector<StreamBufferStep> switch_buffer(StreamBuffer& buffer, std::string_view kind,
                                            bool reasoning_enabled) {
  std::vector<StreamBufferStep> out;
  // Switching to the kind that is already open is a no-op, so consecutive text deltas keep the
  // same block id.
  if (buffer.type == kind) return out;
  append(out, flush_thinking_buffer(buffer, reasoning_enabled));
  append(out, flush_text_buffer(buffer));
  append(out, flush_tool_call_buffer(buffer));
  buffer.type = std::string(kind);
  // A tool call block, or the end of the stream with kind "", keeps an empty id and gets no START.
  buffer.id.clear();
  if (kind == StreamBufferType::TEXT || kind == StreamBufferType::THINKING) {
    buffer.id = new_block_id();
    out.push_back({StreamBufferStep::Kind::START, std::string(kind), buffer.id, {}, {}});
  }
  return out;
}

}  // namespace tazu::inference::schema
