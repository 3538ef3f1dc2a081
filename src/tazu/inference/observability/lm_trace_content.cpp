/*
 * Parses and holds the settings for what language-model trace spans capture, through a shared
 * content-capture helper. A static table maps each setting name to its boolean member, and
 * from_json fills a config from that table. One lazily built pair of accessors backs the
 * process-wide setter, the per-scope lookup and the scope override. The pair is built when the
 * library loads, so the domain exists before any lookup. LMTraceContext validates its attributes
 * once at construction and afterwards only returns what it stored.
 */
#include "tazu/inference/observability/lm_trace_content.hpp"

#include <utility>

namespace tazu::inference::observability {
namespace {

// Pairs a settings key with a pointer to its member, so from_json can set any flag by name without
// one branch per flag.
struct Flag {
  std::string_view name;
  bool LMTraceContentConfig::*member;
};

constexpr Flag kFlags[] = {
    {"system_instructions", &LMTraceContentConfig::system_instructions},
    {"tool_definitions", &LMTraceContentConfig::tool_definitions},
    {"input_text", &LMTraceContentConfig::input_text},
    {"input_tool_calls", &LMTraceContentConfig::input_tool_calls},
    {"input_tool_results", &LMTraceContentConfig::input_tool_results},
    {"input_attachments", &LMTraceContentConfig::input_attachments},
    {"output_text", &LMTraceContentConfig::output_text},
    {"output_structured", &LMTraceContentConfig::output_structured},
    {"output_thinking", &LMTraceContentConfig::output_thinking},
    {"output_tool_calls", &LMTraceContentConfig::output_tool_calls},
    {"output_attachments", &LMTraceContentConfig::output_attachments},
    {"output_citations", &LMTraceContentConfig::output_citations},
    {"output_code_exec_results", &LMTraceContentConfig::output_code_exec_results},
    {"output_mcp_calls", &LMTraceContentConfig::output_mcp_calls},
};

// Built once on first call, under thread-safe static initialisation. .first sets the process-wide
// configuration from either a config or a JSON mapping, and .second resolves the configuration for
// a scope and offers override.
const auto& accessors() {
  static const auto pair = core::build_content_capture_accessors(
      LMTraceContentConfig{}, core::CaptureDomain::LM_TRACE_CONTENT, &LMTraceContentConfig::from_json);
  return pair;
}

// Registers the domain when the library loads, so a per-call capture scope can
// name it before anything asked for the configuration.
[[maybe_unused]] const bool registered = (accessors(), true);

}  // namespace

LMTraceContentConfig LMTraceContentConfig::from_json(const Json& settings) {
  LMTraceContentConfig config;
  // A null value yields a default-constructed config, with every flag off.
  if (settings.is_null()) return config;
  if (!settings.is_object()) throw core::ValueError("LM trace content settings must be a mapping.");
  for (auto it = settings.begin(); it != settings.end(); ++it) {
    // The base class's size limit is read by read_content_capture_base below, so the loop skips it
    // here instead of rejecting it as unknown.
    if (it.key() == "max_attribute_bytes") continue;
    bool known = false;
    for (const auto& flag : kFlags) {
      if (flag.name != it.key()) continue;
      if (!it.value().is_boolean()) {
        throw core::ValueError("LM trace content setting '" + it.key() + "' must be a boolean.");
      }
      config.*flag.member = it.value().get<bool>();
      known = true;
    }
    // Any key matching no table entry ends the parse, so {"input_text": true, "bogus": 1} raises
    // "Unknown LM trace content setting 'bogus'."
    if (!known) throw core::ValueError("Unknown LM trace content setting '" + it.key() + "'.");
  }
  core::read_content_capture_base(settings, config);
  return config;
}

void configure_lm_trace_content(LMTraceContentConfig config) { accessors().first(std::move(config)); }
void configure_lm_trace_content(const Json& settings) { accessors().first(settings); }

LMTraceContentConfig get_lm_trace_content_config(const core::CaptureScope& scope) {
  return accessors().second(scope);
}

core::CaptureScope override_lm_trace_content(LMTraceContentConfig config,
                                             const core::CaptureScope& outer) {
  return accessors().second.override(std::move(config), outer);
}

LMTraceContext::LMTraceContext(Json trace_attributes, LMTraceContentConfig trace_config,
                               std::optional<std::string> system_instruction)
    : trace_attributes_(std::move(trace_attributes)),
      trace_config_(std::move(trace_config)),
      system_instruction_(std::move(system_instruction)) {
  // Anything other than a JSON object, null included, is rejected, so trace_attributes() always
  // returns a mapping.
  if (!trace_attributes_.is_object()) {
    throw core::ValueError("`trace_attributes` must be a mapping.");
  }
}

}  // namespace tazu::inference::observability
