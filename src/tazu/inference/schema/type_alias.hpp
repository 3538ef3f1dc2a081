// The shared value shapes: one message content, one tool given to a language
// model, a structured-output schema, one embedding input, one embedding and one
// decision-model value:
//   MessageContent c = std::string("Hello");   // or an attachment, ToolCall, ToolResult, Thinking
//   LMTool t = NativeTool::web_search();        // or a core::Tool, a type name, a mapping
//   EMContent e = EMGroup{{std::string("caption"), image}};
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "tazu/core/json.hpp"
#include "tazu/core/tool.hpp"
#include "tazu/inference/schema/native_tool.hpp"
#include "tazu/inference/schema/record_type.hpp"
#include "tazu/inference/schema/thinking.hpp"
#include "tazu/inference/schema/tool_call.hpp"
#include "tazu/inference/schema/tool_result.hpp"

namespace tazu::inference::schema {

namespace attachment {
class Attachment;
}

// An attachment of any kind (in memory, by URL, uploaded) held by reference, so
// that it keeps its own kind and is shared, not copied, between lists.
using AttachmentPtr = std::shared_ptr<attachment::Attachment>;

// One content of a message, tested in this order.
using MessageContent = std::variant<std::string, AttachmentPtr, ToolCall, ToolResult, Thinking>;

// One tool given to a language model invoker: a tool the system runs itself, a
// provider-run NativeTool, or a native tool by its type name or as a mapping.
using LMTool = std::variant<core::Tool, NativeTool, std::string, Json>;

// The schema of structured output: a JSON schema mapping or a record type.
using ResponseSchema = std::variant<Json, RecordType>;

// One part of an embedding group: a text or an attachment (URL attachments included).
using EMPart = std::variant<std::string, AttachmentPtr>;
// A fixed group of parts embedded as one mixed-modality input. Distinct from a
// list of inputs; a group never holds another group.
struct EMGroup {
  std::vector<EMPart> parts;
};
// One embedding input.
using EMContent = std::variant<std::string, AttachmentPtr, EMGroup>;

// One embedding; any length, empty included.
using Vector = std::vector<double>;

// One JSON-like value of a decision-model request or answer, which may also hold
// attachments. Booleans stay booleans, whole numbers integers, floats floats.
struct DMValueEntry;
struct DMValue {
  using Mapping = std::vector<DMValueEntry>;  // insertion order
  using Sequence = std::vector<DMValue>;
  // Default-constructed: the first alternative, null.
  std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, AttachmentPtr, Mapping, Sequence> value;

  // The same value built from JSON (an integer stays an integer, true a boolean).
  static DMValue from_json(const Json& json);
};
struct DMValueEntry {
  std::string key;
  DMValue value;
};

}  // namespace tazu::inference::schema
