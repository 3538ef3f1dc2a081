/*
 * Implements the LMOutput views, builders and debug forms over one ordered list of LMOutputItem
 * values. Each item pairs a type text with a variant value. The views scan `outputs` on every
 * call, keep the items whose type text matches, and then read each value by its variant
 * alternative, so results come back in insertion order. _add_items turns the values gathered by
 * the header's collect into validated items, and repr prints items through data_repr, which holds
 * the printer for each alternative.
 */
#include "tazu/inference/schema/lm_output.hpp"

#include "tazu/core/logger_manager.hpp"
#include "tazu/core/text_forms.hpp"
#include "tazu/core/value_repr.hpp"
#include "tazu/inference/schema/attachment/attachment.hpp"
#include "tazu/inference/schema/detail/output_repr.hpp"
#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema {
namespace {

[[maybe_unused]] const core::Logger& logger() {
  // Created on the first call and reused by later calls.
  static const core::Logger log = core::LoggerManager().get_logger("LMOutput");
  return log;
}

std::string data_repr(const LMOutputData& data) {
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::string>) {
          return core::py::repr(v);
        } else if constexpr (std::is_same_v<V, Json>) {
          return core::py::repr(v);
        } else if constexpr (std::is_same_v<V, StructuredRecord>) {
          // Example: type_name "City" with one field `name` gives "City(name=" followed by the
          // field's repr and ")"; fields appear in the mapping's iteration order.
          std::string out = v.type_name + "(";
          bool first = true;
          for (const auto& [key, value] : v.fields.items()) {
            if (!first) out += ", ";
            first = false;
            out += key + "=" + core::py::repr(value);
          }
          return out + ")";
        } else if constexpr (std::is_same_v<V, AttachmentPtr>) {
          return detail::attachment_repr(v);
        } else if constexpr (std::is_same_v<V, ToolCall>) {
          return detail::tool_call_repr(v);
        } else if constexpr (std::is_same_v<V, Thinking>) {
          return detail::thinking_repr(v);
        } else if constexpr (std::is_same_v<V, core::Chunk>) {
          return v.debug_string();
        } else if constexpr (std::is_same_v<V, CodeExecResult>) {
          return v.repr();
        } else {
          // MCPCall is the only alternative left once the branches above are excluded.
          return detail::mcp_call_repr(v);
        }
      },
      data);
}

// The plain text form: a text is itself, anything else its debug form.
std::string data_str(const LMOutputData& data) {
  if (const auto* text = std::get_if<std::string>(&data)) return *text;
  return data_repr(data);
}

template <typename T>
std::vector<T> view(const std::vector<LMOutputItem>& items, LMOutputType type) {
  std::vector<T> out;
  for (const auto& item : items) {
    // Both tests must pass, so an item whose type text matches but which holds another alternative
    // is skipped, because item types are not checked against their values.
    if (item.type != core::to_string(type)) continue;
    if (const auto* value = std::get_if<T>(&item.output)) out.push_back(*value);
  }
  return out;
}

std::optional<Json> as_structured(const LMOutputData& data) {
  if (const auto* mapping = std::get_if<Json>(&data)) return *mapping;
  if (const auto* record = std::get_if<StructuredRecord>(&data)) return record->fields;
  return std::nullopt;
}

}  // namespace

LMOutputItem::LMOutputItem(std::string type, LMOutputData output) : type(std::move(type)), output(std::move(output)) {
  // These checks read this->output because the parameter of the same name has already been moved
  // into the member.
  if (const auto* json = std::get_if<Json>(&this->output); json && !json->is_object()) {
    throw ValidationError("LMOutputItem", "output", "Input should be a valid LMOutputData value");
  }
  if (const auto* attachment = std::get_if<AttachmentPtr>(&this->output); attachment && !*attachment) {
    throw ValidationError("LMOutputItem", "output", "Input should be a valid LMOutputData value");
  }
}

std::string LMOutputItem::repr() const {
  return "LMOutputItem(type=" + core::py::repr(type) + ", output=" + data_repr(output) + ")";
}

std::string LMOutput::text() const {
  for (const auto& item : outputs) {
    if (item.type == core::to_string(LMOutputType::TEXT)) return data_str(item.output);
  }
  return "";
}

std::optional<Json> LMOutput::structured_output() const {
  for (const auto& item : outputs) {
    // Only the first structured item is looked at: if it holds neither a mapping nor a record, the
    // result is none even when later items would qualify.
    if (item.type == core::to_string(LMOutputType::STRUCTURED)) return as_structured(item.output);
  }
  return std::nullopt;
}

std::vector<std::string> LMOutput::texts() const {
  std::vector<std::string> out;
  for (const auto& item : outputs) {
    if (item.type == core::to_string(LMOutputType::TEXT)) out.push_back(data_str(item.output));
  }
  return out;
}

std::vector<Json> LMOutput::structured_outputs() const {
  std::vector<Json> out;
  for (const auto& item : outputs) {
    if (item.type != core::to_string(LMOutputType::STRUCTURED)) continue;
    // Items without a mapping or record are skipped, and the scan goes on to the rest.
    if (auto value = as_structured(item.output)) out.push_back(std::move(*value));
  }
  return out;
}

std::vector<AttachmentPtr> LMOutput::attachments() const { return view<AttachmentPtr>(outputs, LMOutputType::ATTACHMENT); }
std::vector<ToolCall> LMOutput::tool_calls() const { return view<ToolCall>(outputs, LMOutputType::TOOL_CALL); }
std::vector<Thinking> LMOutput::thinkings() const { return view<Thinking>(outputs, LMOutputType::THINKING); }
std::vector<core::Chunk> LMOutput::citations() const { return view<core::Chunk>(outputs, LMOutputType::CITATION); }
std::vector<CodeExecResult> LMOutput::code_exec_results() const {
  return view<CodeExecResult>(outputs, LMOutputType::CODE_EXEC_RESULT);
}
std::vector<MCPCall> LMOutput::mcp_calls() const { return view<MCPCall>(outputs, LMOutputType::MCP_CALL); }

LMOutput& LMOutput::_add_items(LMOutputType type, std::vector<LMOutputData> values) {
  // Items are built into a local vector first, so a ValidationError from any LMOutputItem leaves
  // `outputs` untouched. Example: add_structured with the JSON array [{"a": 1}, 5] collects one
  // mapping and the number 5; the second item throws, and nothing is appended.
  std::vector<LMOutputItem> items;
  items.reserve(values.size());
  const std::string type_text(core::to_string(type));
  for (auto& value : values) items.emplace_back(type_text, std::move(value));
  outputs.insert(outputs.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
  return *this;
}

std::string LMOutput::repr() const {
  std::vector<std::string> attributes;
  if (!outputs.empty()) {
    std::string joined;
    for (const auto& item : outputs) {
      if (!joined.empty()) joined += ",\n        ";
      joined += item.str();
    }
    attributes.push_back("outputs=[\n        " + joined + "\n    ]");
  }
  if (token_usage) attributes.push_back("token_usage=" + token_usage->str());
  // A duration of exactly 0.0 is left out, just like an absent one.
  if (duration && *duration != 0.0) attributes.push_back("duration=" + core::py::float_repr(*duration));
  if (!finish_details.empty()) attributes.push_back("finish_details=" + core::py::str(finish_details));
  if (!metadata.empty()) attributes.push_back("metadata=" + core::get_value_repr(metadata));
  // With one text item and nothing else set, the result is "LMOutput(\n    outputs=[\n        "
  // plus that item's str() plus "\n    ]\n)".
  if (attributes.empty()) return "LMOutput()";
  std::string out = "LMOutput(\n    ";
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    if (i) out += ",\n    ";
    out += attributes[i];
  }
  return out + "\n)";
}

}  // namespace tazu::inference::schema
