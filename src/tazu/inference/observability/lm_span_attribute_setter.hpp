// Writes the optional attributes of one language model call onto its span:
// system instructions, tool definitions and input messages before the provider
// call; output messages, token usage and response metadata after it.
//   LMSpanAttributeSetter setter(logger);           // one per invoker, shared by its calls
//   setter.set_system_instructions(*span, trace_context, messages);
//   setter.set_tool_definitions(*span, trace_context, tools);
//   setter.set_input_content(*span, trace_context, messages);
//   ... provider call succeeds ...
//   setter.set_output_content(*span, trace_context, output);
//   setter.set_usage(*span, output);
//   setter.set_response_metadata(*span, output);
// Content is captured only in the categories the trace context's configuration
// switches on, each as one compact JSON text within the byte limit. Recording
// never changes what it reads and never fails the call: a value that cannot be
// recorded is skipped (warning) or its whole attribute dropped (error log).
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tazu/core/json.hpp"
#include "tazu/core/logger_manager.hpp"
#include "tazu/inference/observability/lm_trace_content.hpp"
#include "tazu/inference/schema/code_exec_result.hpp"
#include "tazu/inference/schema/lm_output.hpp"
#include "tazu/inference/schema/message.hpp"
#include "tazu/inference/schema/tool_call.hpp"
#include "tazu/inference/schema/tool_result.hpp"
#include "tazu/inference/schema/type_alias.hpp"
#include "tazu/otel/span.hpp"

namespace tazu::inference::schema::attachment {
class Attachment;
}

namespace tazu::inference::observability {

// Holds no state but the invoker's logger: one instance serves every
// invocation of its invoker, concurrent ones included.
class LMSpanAttributeSetter {
 public:
  explicit LMSpanAttributeSetter(core::Logger logger);

  // "gen_ai.system_instructions": the trace context's system instruction, only
  // when the provider handling took it out of `messages` (no system message left).
  void set_system_instructions(otel::Span& span, const LMTraceContext& trace_context,
                               const std::vector<inference::schema::Message>& messages) const;
  // "gen_ai.tool.definitions": function tools as {"type": "function", "name",
  // "parameters", "description"}; native tools as their type only (their
  // options are never recorded).
  void set_tool_definitions(otel::Span& span, const LMTraceContext& trace_context,
                            const std::vector<inference::schema::LMTool>& tools) const;
  // "gen_ai.input.messages": the effective messages of the call.
  void set_input_content(otel::Span& span, const LMTraceContext& trace_context,
                         const std::vector<inference::schema::Message>& messages) const;

  // "gen_ai.output.messages": one assistant message with a finish reason.
  void set_output_content(otel::Span& span, const LMTraceContext& trace_context,
                          const inference::schema::LMOutput& output) const;
  // Token counts, or the mark that the provider's usage was rejected. Not content:
  // written whatever the capture switches say.
  void set_usage(otel::Span& span, const inference::schema::LMOutput& output) const;
  // The metadata entries "provider" and "is_byok", nothing else.
  void set_response_metadata(otel::Span& span, const inference::schema::LMOutput& output) const;

  // Writes `content` (a JSON array) as one string attribute within the
  // configuration's byte limit. An empty array writes nothing. Any failure but
  // cancellation is logged at error level and swallowed.
  void _set_content_attribute(otel::Span& span, std::string_view attribute, const LMTraceContentConfig& config,
                              const Json& content) const;

  // Zero, one or two message objects: the tool-result message first, then the
  // message of the source role; never one with empty "parts".
  std::vector<Json> _format_input_message(const inference::schema::Message& message,
                                          const LMTraceContentConfig& config) const;
  // The part of one input content, or none when its kind is not captured.
  std::optional<Json> _format_input_item(const inference::schema::MessageContent& item,
                                         const LMTraceContentConfig& config) const;
  // The part of one output item, or none when its type is not captured.
  std::optional<Json> _format_output_item(const inference::schema::LMOutputItem& item,
                                          const LMTraceContentConfig& config) const;
  // The definition object of one tool. A native tool given by name or mapping
  // is read as the invoker reads it (ValueError for a bad one).
  Json _format_tool_definition(const inference::schema::LMTool& tool) const;

  static Json _format_tool_call(const inference::schema::ToolCall& tool_call);
  static Json _format_tool_result(const inference::schema::ToolResult& tool_result);
  // A "file", "uri" or "blob" part. A URI is written in its log-safe form
  // (no query, fragment or credentials): presigned URLs carry secrets.
  static Json _format_attachment(const inference::schema::attachment::Attachment& attachment);
  static Json _format_code_exec_result(const inference::schema::CodeExecResult& result);
  // Every key of `dump` in order, then "type" (replaced in place when present).
  static Json _format_generic_part(std::string_view type_, const Json& dump);
  static std::string _resolve_finish_reason(const inference::schema::LMOutput& output);

  // Compact JSON ("," and ":" with no blanks), keys in order, non-ASCII
  // written raw. ValueError "Serialized trace content exceeds the configured
  // attribute size limit." when the UTF-8 text is longer than the limit;
  // TypeError or ValueError for a value JSON cannot hold (bytes, NaN, infinity).
  static std::string _serialize_json(const Json& content,
                                     std::optional<std::size_t> max_attribute_bytes = std::nullopt);

 private:
  core::Logger _logger;
};

}  // namespace tazu::inference::observability
