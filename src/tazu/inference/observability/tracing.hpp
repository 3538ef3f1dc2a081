// The process-wide tracer of every model call and the span attribute keys
// (OpenTelemetry GenAI semantic convention attributes plus the library's own).
//   auto span = observability::get_tracer()->start_span("chat " + model, {.kind = otel::SpanKind::Client});
//   span->set_attribute(SpanAttribute::REQUEST_MODEL, model);
#pragma once
#include <memory>
#include <string_view>

#include "tazu/otel/tracer.hpp"

namespace tazu::inference::observability {

// OpenTelemetry GenAI semantic convention attributes.
struct SpanAttribute {
  static constexpr std::string_view COMPONENT_NAME = "tazu.component.name";
  static constexpr std::string_view ERROR_TYPE = "error.type";
  static constexpr std::string_view INPUT_MESSAGES = "gen_ai.input.messages";
  static constexpr std::string_view OPERATION_NAME = "gen_ai.operation.name";
  static constexpr std::string_view OUTPUT_MESSAGES = "gen_ai.output.messages";
  static constexpr std::string_view PROVIDER_NAME = "gen_ai.provider.name";
  static constexpr std::string_view REQUEST_MODEL = "gen_ai.request.model";
  static constexpr std::string_view REQUEST_STREAM = "gen_ai.request.stream";
  static constexpr std::string_view RESPONSE_IS_BYOK = "tazu.response.is_byok";
  static constexpr std::string_view RESPONSE_PROVIDER_NAME = "tazu.response.provider.name";
  static constexpr std::string_view RESPONSE_TIME_TO_FIRST_CHUNK = "gen_ai.response.time_to_first_chunk";
  static constexpr std::string_view SYSTEM_INSTRUCTIONS = "gen_ai.system_instructions";
  static constexpr std::string_view TOOL_DEFINITIONS = "gen_ai.tool.definitions";
  static constexpr std::string_view USAGE_CACHE_READ_INPUT_TOKENS = "gen_ai.usage.cache_read.input_tokens";
  static constexpr std::string_view USAGE_CACHE_WRITE_INPUT_TOKENS = "gen_ai.usage.cache_write.input_tokens";
  static constexpr std::string_view USAGE_INPUT_TOKENS = "gen_ai.usage.input_tokens";
  static constexpr std::string_view USAGE_OUTPUT_TOKENS = "gen_ai.usage.output_tokens";
  static constexpr std::string_view USAGE_REASONING_OUTPUT_TOKENS = "gen_ai.usage.reasoning.output_tokens";
  static constexpr std::string_view USAGE_STATUS = "tazu.usage.status";
  static constexpr std::string_view USAGE_INVALID_REASON = "tazu.usage.invalid_reason";
};

// The instrumentation name of every span the library opens.
inline constexpr std::string_view kInstrumentationName = "tazu-inference";

// The process-wide tracer, created on first use (thread-safe); later calls
// return the same tracer without locking. It follows whatever tracer provider
// the host application installs through otel::set_tracer_provider.
const std::shared_ptr<otel::Tracer>& get_tracer();

}  // namespace tazu::inference::observability
