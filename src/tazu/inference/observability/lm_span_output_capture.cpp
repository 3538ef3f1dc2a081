// What comes out of a successful model call: the output message with its
// finish reason (opt-in content), token usage and two response facts.
#include <string>
#include <type_traits>
#include <variant>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/text_forms.hpp"
#include "tazu/inference/observability/detail/trace_part_guard.hpp"
#include "tazu/inference/observability/lm_span_attribute_setter.hpp"
#include "tazu/inference/observability/schema.hpp"
#include "tazu/inference/observability/tracing.hpp"
#include "tazu/inference/schema/attachment/attachment.hpp"

namespace tazu::inference::observability {
namespace {

namespace records = inference::schema;
using records::LMOutputType;

// The JSON value of an item's output as text or structured content: a text, a
// mapping, or a record's fields. Any other kind cannot be written as JSON.
Json plain_value(const records::LMOutputData& output) {
  // Checked in order: text, mapping, record, and for a record its fields become the content. Any
  // other alternative throws TypeError, which the part guard turns into a skipped part with a
  // warning.
  if (const auto* text = std::get_if<std::string>(&output)) return *text;
  if (const auto* mapping = std::get_if<Json>(&output)) return *mapping;
  if (const auto* record = std::get_if<records::StructuredRecord>(&output)) return record->fields;
  throw core::TypeError("The output value is not JSON serializable.");
}

// The JSON-mode dump of a record-like output, or none when it is not a record.
std::optional<Json> record_dump(const records::LMOutputData& output) {
  // A chunk becomes an object of its four fields, and an absent score becomes null rather than a
  // missing key. Records give their fields; any other alternative gives none, so the citation is
  // dropped without a warning.
  if (const auto* chunk = std::get_if<core::Chunk>(&output)) {
    return Json{{"id", chunk->id},
                {"content", chunk->content},
                {"metadata", chunk->metadata},
                {"score", chunk->score ? Json(*chunk->score) : Json(nullptr)}};
  }
  if (const auto* record = std::get_if<records::StructuredRecord>(&output)) return record->fields;
  return std::nullopt;
}

// A metadata value as a span attribute: scalars pass as they are; lists and
// mappings are not attribute values and are left out.
std::optional<otel::AttributeValue> attribute_value(const Json& value) {
  // Null, arrays and objects give none, so the caller skips the attribute instead of writing a
  // form a span attribute cannot hold.
  switch (value.type()) {
    case Json::value_t::string:
      return otel::AttributeValue(value.get<std::string>());
    case Json::value_t::boolean:
      return otel::AttributeValue(value.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return otel::AttributeValue(value.get<std::int64_t>());
    case Json::value_t::number_float:
      return otel::AttributeValue(value.get<double>());
    default:
      return std::nullopt;
  }
}

// Present and not empty: a non-empty text, true, or a non-zero number.
bool is_filled(const Json& value) {
  // For example "", false, 0 and 0.0 are unfilled, while "x", true and 2 are filled; null and any
  // other type count as unfilled.
  switch (value.type()) {
    case Json::value_t::string:
      return !value.get_ref<const std::string&>().empty();
    case Json::value_t::boolean:
      return value.get<bool>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return value.get<double>() != 0.0;
    case Json::value_t::array:
    case Json::value_t::object:
      return !value.empty();
    default:
      return false;
  }
}

const Json* metadata_entry(const records::LMOutput& output, std::string_view key) {
  // Metadata that is not an object, null included, has no entries, so lookups give nullptr instead
  // of throwing.
  if (!output.metadata.is_object()) return nullptr;
  auto found = output.metadata.find(key);
  return found == output.metadata.end() ? nullptr : &*found;
}

}  // namespace

void LMSpanAttributeSetter::set_output_content(otel::Span& span, const LMTraceContext& trace_context,
                                               const records::LMOutput& output) const {
  const auto& config = trace_context.trace_config();
  if (!config.has_output_capture_enabled()) return;
  Json parts = Json::array();
  // Each output item is formatted and size-checked alone; the warning quotes the item's type
  // string.
  for (const auto& item : output.outputs) {
    auto part = detail::guarded_part(_logger, "Skipping output part " + core::py::repr(item.type),
                                     config.max_attribute_bytes, [&] { return _format_output_item(item, config); });
    if (part) parts.push_back(std::move(*part));
  }
  // When every item was skipped or switched off, no message is built, so a finish reason is never
  // recorded on its own.
  if (parts.empty()) return;
  // The output is always one assistant message. Its finish reason is resolved from the whole
  // output, not from the captured parts, so switching off tool-call capture does not change it.
  Json message = {{schema::Key::ROLE, core::to_string(records::MessageRole::ASSISTANT)},
                  {schema::Key::PARTS, std::move(parts)},
                  {schema::Key::FINISH_REASON, _resolve_finish_reason(output)}};
  _set_content_attribute(span, SpanAttribute::OUTPUT_MESSAGES, config, Json::array({std::move(message)}));
}

std::optional<Json> LMSpanAttributeSetter::_format_output_item(const records::LMOutputItem& item,
                                                               const LMTraceContentConfig& config) const {
  const auto& value = item.output;
  const std::string& type = item.type;
  // Dispatch is on the type string, not on the alternative held. Text and structured hand the
  // value to plain_value, which throws for an unsupported alternative; the other types check the
  // alternative and return none when it does not match.
  if (type == core::to_string(LMOutputType::TEXT)) {
    if (!config.output_text) return std::nullopt;
    return Json{{schema::Key::TYPE, schema::OutputType::TEXT}, {schema::Key::CONTENT, plain_value(value)}};
  }
  if (type == core::to_string(LMOutputType::STRUCTURED)) {
    if (!config.output_structured) return std::nullopt;
    return Json{{schema::Key::TYPE, schema::OutputType::STRUCTURED}, {schema::Key::CONTENT, plain_value(value)}};
  }
  if (type == core::to_string(LMOutputType::THINKING)) {
    const auto* thinking = std::get_if<records::Thinking>(&value);
    if (!config.output_thinking || !thinking) return std::nullopt;
    return Json{{schema::Key::TYPE, schema::OutputType::REASONING}, {schema::Key::CONTENT, thinking->thinking}};
  }
  if (type == core::to_string(LMOutputType::TOOL_CALL)) {
    const auto* call = std::get_if<records::ToolCall>(&value);
    if (!config.output_tool_calls || !call) return std::nullopt;
    return _format_tool_call(*call);
  }
  if (type == core::to_string(LMOutputType::ATTACHMENT)) {
    const auto* attachment = std::get_if<records::AttachmentPtr>(&value);
    // A null attachment pointer is skipped silently here, whereas on the input side it throws and
    // is logged as a warning.
    if (!config.output_attachments || !attachment || !*attachment) return std::nullopt;
    return _format_attachment(**attachment);
  }
  if (type == core::to_string(LMOutputType::CITATION)) {
    if (!config.output_citations) return std::nullopt;
    // Only chunks and records have a dump; any other value leaves the citation out.
    auto dump = record_dump(value);
    if (!dump) return std::nullopt;
    return _format_generic_part(schema::OutputType::CITATION, *dump);
  }
  if (type == core::to_string(LMOutputType::CODE_EXEC_RESULT)) {
    const auto* result = std::get_if<records::CodeExecResult>(&value);
    if (!config.output_code_exec_results || !result) return std::nullopt;
    return _format_code_exec_result(*result);
  }
  if (type == core::to_string(LMOutputType::MCP_CALL)) {
    const auto* call = std::get_if<records::MCPCall>(&value);
    if (!config.output_mcp_calls || !call) return std::nullopt;
    // The MCP call's own JSON form is used, with "type" then set by _format_generic_part.
    return _format_generic_part(schema::OutputType::MCP_CALL, call->to_json());
  }
  return std::nullopt;
}

Json LMSpanAttributeSetter::_format_generic_part(std::string_view type_, const Json& dump) {
  // A dump that is not an object is replaced by an empty object, so the part then holds only
  // "type"; an object dump is copied with its key order kept.
  Json part = dump.is_object() ? dump : Json::object();
  part[schema::Key::TYPE] = type_;  // replaced in place when the dump has one
  return part;
}

Json LMSpanAttributeSetter::_format_code_exec_result(const records::CodeExecResult& result) {
  // Files a run produced are never exported, whatever the attachment switch says.
  Json outputs = Json::array();
  // Text elements are kept, and every other element becomes the placeholder string, so the list
  // keeps its length and order: [text, file, text] gives [text, placeholder, text].
  for (const auto& element : result.output) {
    if (const auto* text = std::get_if<std::string>(&element)) {
      outputs.push_back(*text);
    } else {
      outputs.push_back(schema::OutputType::ATTACHMENT_PLACEHOLDER);
    }
  }
  return Json{{schema::Key::TYPE, schema::OutputType::CODE_EXEC_RESULT},
              {schema::Key::ID, result.id},
              {schema::Key::CODE, result.code},
              {schema::Key::OUTPUT, std::move(outputs)}};
}

std::string LMSpanAttributeSetter::_resolve_finish_reason(const records::LMOutput& output) {
  // The keys are tried in a fixed order, finish reason, then stop reason, then reason, and the
  // first non-empty string wins; {"stop_reason": "end_turn", "reason": "x"} gives "end_turn".
  // Non-string or empty values are passed over.
  if (output.finish_details.is_object()) {
    for (std::string_view key : {schema::Key::FINISH_REASON, schema::Key::STOP_REASON, schema::Key::REASON}) {
      auto found = output.finish_details.find(key);
      if (found != output.finish_details.end() && found->is_string() &&
          !found->get_ref<const std::string&>().empty()) {
        return found->get<std::string>();
      }
    }
  }
  // With no usable detail, the reason is derived: any tool call in the output gives the tool-call
  // reason, otherwise stop.
  return std::string(output.tool_calls().empty() ? schema::OutputType::STOP : schema::OutputType::TOOL_CALL);
}

void LMSpanAttributeSetter::set_usage(otel::Span& span, const records::LMOutput& output) const {
  // An "invalid" usage status takes precedence: token counts are not written even when present.
  const Json* status = metadata_entry(output, SpanAttribute::USAGE_STATUS);
  if (status && status->is_string() && status->get_ref<const std::string&>() == schema::OutputType::INVALID) {
    span.set_attribute(SpanAttribute::USAGE_STATUS, schema::OutputType::INVALID);
    const Json* reason = metadata_entry(output, SpanAttribute::USAGE_INVALID_REASON);
    // The reason is written only when it is filled and scalar, so a reason of "" or a list leaves
    // only the status.
    if (reason && is_filled(*reason)) {
      if (auto value = attribute_value(*reason)) span.set_attribute(SpanAttribute::USAGE_INVALID_REASON, *value);
    }
    return;
  }
  // With neither token usage nor an invalid mark, the span gets no usage attributes.
  if (!output.token_usage) return;
  const auto& usage = *output.token_usage;
  span.set_attribute(SpanAttribute::USAGE_INPUT_TOKENS, otel::AttributeValue(usage.input_tokens));
  span.set_attribute(SpanAttribute::USAGE_OUTPUT_TOKENS, otel::AttributeValue(usage.output_tokens));
  // Cache and reasoning counts are written only when their detail block exists; a present block
  // writes both cache counts, zeros included.
  if (usage.input_token_details) {
    span.set_attribute(SpanAttribute::USAGE_CACHE_READ_INPUT_TOKENS,
                       otel::AttributeValue(usage.input_token_details->cached_tokens));
    span.set_attribute(SpanAttribute::USAGE_CACHE_WRITE_INPUT_TOKENS,
                       otel::AttributeValue(usage.input_token_details->cache_write_tokens));
  }
  if (usage.output_token_details) {
    span.set_attribute(SpanAttribute::USAGE_REASONING_OUTPUT_TOKENS,
                       otel::AttributeValue(usage.output_token_details->thinking_tokens));
  }
}

void LMSpanAttributeSetter::set_response_metadata(otel::Span& span, const records::LMOutput& output) const {
  // The provider is written only when filled and scalar; an empty string or an object is left out.
  if (const Json* provider = metadata_entry(output, schema::Key::PROVIDER); provider && is_filled(*provider)) {
    if (auto value = attribute_value(*provider)) span.set_attribute(SpanAttribute::RESPONSE_PROVIDER_NAME, *value);
  }
  // is_byok must be a real boolean: a string "true" or the number 1 is ignored, while false is
  // written.
  if (const Json* is_byok = metadata_entry(output, schema::Key::IS_BYOK); is_byok && is_byok->is_boolean()) {
    span.set_attribute(SpanAttribute::RESPONSE_IS_BYOK, is_byok->get<bool>());
  }
}

}  // namespace tazu::inference::observability
