// What goes into a model call: system instructions, tool definitions and the
// effective input messages, each under its capture switch.
#include <string>
#include <type_traits>
#include <variant>

#include "tazu/core/string_enum.hpp"
#include "tazu/core/text_forms.hpp"
#include "tazu/inference/observability/detail/trace_part_guard.hpp"
#include "tazu/inference/observability/lm_span_attribute_setter.hpp"
#include "tazu/inference/observability/schema.hpp"
#include "tazu/inference/observability/tracing.hpp"
#include "tazu/inference/schema/attachment/attachment.hpp"

namespace tazu::inference::observability {
namespace {

namespace records = inference::schema;

// Shared by system instructions and input text so both have the same shape; for example "hi" gives
// an object with the text type and "hi" as content.
Json text_part(const std::string& text) {
  return Json{{schema::Key::TYPE, schema::OutputType::TEXT}, {schema::Key::CONTENT, text}};
}

// The kind of a content as the skip warning shows it.
std::string content_type_name(const records::MessageContent& content) {
  // The final else covers whatever alternative is left, which the warning calls "Thinking". A null
  // attachment pointer still gets a name, "Attachment", so the warning never dereferences it.
  return std::visit(
      [](const auto& value) -> std::string {
        using V = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<V, std::string>) {
          return "text";
        } else if constexpr (std::is_same_v<V, records::AttachmentPtr>) {
          return value ? std::string(value->class_name()) : std::string("Attachment");
        } else if constexpr (std::is_same_v<V, records::ToolCall>) {
          return "ToolCall";
        } else if constexpr (std::is_same_v<V, records::ToolResult>) {
          return "ToolResult";
        } else {
          return "Thinking";
        }
      },
      content);
}

// Gives one NativeTool whatever form the tool takes: it is used as is, or parsed from a name or a
// mapping. Parsing may throw ValueError; here it runs only inside the part guard, so a bad tool is
// skipped with a warning.
records::NativeTool as_native_tool(const records::LMTool& tool) {
  if (const auto* native = std::get_if<records::NativeTool>(&tool)) return *native;
  if (const auto* name = std::get_if<std::string>(&tool)) return records::NativeTool::from_str_or_dict(std::string_view(*name));
  return records::NativeTool::from_str_or_dict(std::get<Json>(tool));
}

// The tool's name when it has one, else its type, else "tool"; quoted.
std::string tool_label(const records::LMTool& tool) {
  // The label is built before the guard runs, so it reads the variant directly and never parses. A
  // function tool with an empty name falls back to the generic tool word.
  if (const auto* function = std::get_if<core::Tool>(&tool)) {
    return core::py::repr(function->name.empty() ? std::string(schema::InputType::TOOL) : function->name);
  }
  if (const auto* native = std::get_if<records::NativeTool>(&tool)) {
    return core::py::repr(std::string(core::to_string(native->type)));
  }
  if (const auto* name = std::get_if<std::string>(&tool); name && !name->empty()) return core::py::repr(*name);
  if (const auto* mapping = std::get_if<Json>(&tool)) {
    // A mapping counts only when its "type" is a non-empty string; {"type": 3} or {} falls through
    // to the generic label.
    if (mapping->is_object() && mapping->contains("type") && (*mapping)["type"].is_string() &&
        !(*mapping)["type"].get_ref<const std::string&>().empty()) {
      return core::py::repr((*mapping)["type"].get<std::string>());
    }
  }
  return core::py::repr(std::string(schema::InputType::TOOL));
}

}  // namespace

void LMSpanAttributeSetter::set_system_instructions(otel::Span& span, const LMTraceContext& trace_context,
                                                    const std::vector<records::Message>& messages) const {
  const auto& config = trace_context.trace_config();
  const auto& instruction = trace_context.system_instruction();
  // Nothing is written when the switch is off or the instruction is absent or empty.
  if (!config.system_instructions || !instruction || instruction->empty()) return;
  // Still in the history: captured there as a "system" message.
  for (const auto& message : messages) {
    // Any one system message suppresses the attribute, so the instruction is never recorded twice.
    if (message.role == records::MessageRole::SYSTEM) return;
  }
  _set_content_attribute(span, SpanAttribute::SYSTEM_INSTRUCTIONS, config, Json::array({text_part(*instruction)}));
}

void LMSpanAttributeSetter::set_tool_definitions(otel::Span& span, const LMTraceContext& trace_context,
                                                 const std::vector<records::LMTool>& tools) const {
  const auto& config = trace_context.trace_config();
  if (!config.tool_definitions) return;
  Json definitions = Json::array();
  // Each tool is formatted and size-checked on its own; a failing one is skipped and the rest
  // kept, so three tools with one bad mapping give two definitions.
  for (const auto& tool : tools) {
    auto definition = detail::guarded_part(_logger, "Skipping tool definition " + tool_label(tool),
                                           config.max_attribute_bytes,
                                           [&] { return std::optional<Json>(_format_tool_definition(tool)); });
    if (definition) definitions.push_back(std::move(*definition));
  }
  // An empty tool list, or every tool skipped, leaves an empty array, which _set_content_attribute
  // ignores.
  _set_content_attribute(span, SpanAttribute::TOOL_DEFINITIONS, config, definitions);
}

void LMSpanAttributeSetter::set_input_content(otel::Span& span, const LMTraceContext& trace_context,
                                              const std::vector<records::Message>& messages) const {
  const auto& config = trace_context.trace_config();
  // This switch gates the whole attribute; the per-kind switches are read later, part by part.
  if (!config.has_input_capture_enabled()) return;
  // A history that was only the system message, turned into one user message by
  // the provider handling: its text is the system instruction, not input.
  const auto& instruction = trace_context.system_instruction();
  // Compared by whole message equality, so only a single user message holding exactly the
  // instruction text is left out. A two-message history, or one whose text differs, is captured as
  // usual.
  if (instruction && !instruction->empty() && messages.size() == 1 &&
      messages.front() == records::Message::user(*instruction)) {
    return;
  }
  Json formatted = Json::array();
  for (const auto& message : messages) {
    // One source message can expand into zero, one or two objects, so the array may be longer or
    // shorter than messages.
    for (auto& object : _format_input_message(message, config)) formatted.push_back(std::move(object));
  }
  _set_content_attribute(span, SpanAttribute::INPUT_MESSAGES, config, formatted);
}

std::vector<Json> LMSpanAttributeSetter::_format_input_message(const records::Message& message,
                                                               const LMTraceContentConfig& config) const {
  std::vector<Json> objects;
  // Each part's build runs under a guard whose warning names its content kind, such as "Skipping
  // input part 'ToolCall': <message>".
  auto guarded = [&](const records::MessageContent& content, auto&& build) {
    return detail::guarded_part(_logger, "Skipping input part " + core::py::repr(content_type_name(content)),
                                config.max_attribute_bytes, build);
  };

  // Tool results are pulled out first into their own tool-role message, placed ahead of the source
  // message; _format_input_item never returns a part for them.
  Json tool_parts = Json::array();
  if (config.input_tool_results) {
    for (const auto& content : message.contents) {
      const auto* result = std::get_if<records::ToolResult>(&content);
      if (!result) continue;
      auto part = guarded(content, [&] { return std::optional<Json>(_format_tool_result(*result)); });
      if (part) tool_parts.push_back(std::move(*part));
    }
  }
  // No tool-role object is made when the switch is off or every result was skipped.
  if (!tool_parts.empty()) {
    objects.push_back(Json{{schema::Key::ROLE, schema::InputType::TOOL}, {schema::Key::PARTS, std::move(tool_parts)}});
  }

  Json parts = Json::array();
  for (const auto& content : message.contents) {
    // Every content goes through _format_input_item, which drops kinds whose switch is off; a
    // throw from one part skips only that part.
    auto part = guarded(content, [&] { return _format_input_item(content, config); });
    if (part) parts.push_back(std::move(*part));
  }
  if (!parts.empty()) {
    // The source role is kept as written: a user message with one text and one tool result gives a
    // tool object, then a user object.
    objects.push_back(Json{{schema::Key::ROLE, core::to_string(message.role)}, {schema::Key::PARTS, std::move(parts)}});
  }
  return objects;
}

std::optional<Json> LMSpanAttributeSetter::_format_input_item(const records::MessageContent& item,
                                                              const LMTraceContentConfig& config) const {
  // Each kind returns none when its switch is off; a kind with no branch here (tool results,
  // thinking) always gives none.
  if (const auto* text = std::get_if<std::string>(&item)) {
    if (config.input_text) return text_part(*text);
    return std::nullopt;
  }
  if (const auto* call = std::get_if<records::ToolCall>(&item)) {
    if (config.input_tool_calls) return _format_tool_call(*call);
    return std::nullopt;
  }
  if (const auto* attachment = std::get_if<records::AttachmentPtr>(&item)) {
    if (!config.input_attachments) return std::nullopt;
    // A null attachment with its switch on throws, so the guard logs a skip warning instead of
    // dereferencing it.
    if (!*attachment) throw core::ValueError("The attachment is empty.");
    return _format_attachment(**attachment);
  }
  return std::nullopt;
}

Json LMSpanAttributeSetter::_format_tool_definition(const records::LMTool& tool) const {
  if (const auto* function = std::get_if<core::Tool>(&tool)) {
    // A description is always present on a function tool (empty when not given).
    return Json{{schema::Key::TYPE, schema::InputType::FUNCTION},
                {schema::Key::NAME, function->name},
                {schema::Key::PARAMETERS, function->input_schema},
                {schema::Key::DESCRIPTION, function->description}};
  }
  // A native tool's options may hold credentials and are never recorded.
  const std::string type(core::to_string(as_native_tool(tool).type));
  // Name and type both hold the native tool type, so every definition carries a name.
  return Json{{schema::Key::TYPE, type}, {schema::Key::NAME, type}};
}

// The arguments are recorded as the call holds them, with no reformatting.
Json LMSpanAttributeSetter::_format_tool_call(const records::ToolCall& tool_call) {
  return Json{{schema::Key::TYPE, schema::OutputType::TOOL_CALL},
              {schema::Key::ID, tool_call.id},
              {schema::Key::NAME, tool_call.name},
              {schema::Key::ARGUMENTS, tool_call.args}};
}

// The result's output goes in unchanged as the response.
Json LMSpanAttributeSetter::_format_tool_result(const records::ToolResult& tool_result) {
  return Json{{schema::Key::TYPE, schema::OutputType::TOOL_CALL_RESPONSE},
              {schema::Key::ID, tool_result.id},
              {schema::Key::RESPONSE, tool_result.output}};
}

}  // namespace tazu::inference::observability
