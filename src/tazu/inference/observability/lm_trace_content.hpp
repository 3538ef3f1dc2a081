// What a language-model span may capture, category by category (all off by
// default), and the per-invocation trace context handed to the span setter.
//   configure_lm_trace_content(LMTraceContentConfig{.output_text = true});     // process-wide
//   auto scope = override_lm_trace_content(LMTraceContentConfig{.input_text = true});
//   LMTraceContentConfig in_force = get_lm_trace_content_config(scope);
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "tazu/core/content_capture.hpp"
#include "tazu/core/json.hpp"

namespace tazu::inference::observability {

inline constexpr std::size_t DEFAULT_MAX_ATTRIBUTE_BYTES = core::DEFAULT_MAX_ATTRIBUTE_BYTES;

// The image, audio and video modalities an attachment's MIME type can name.
inline constexpr std::string_view _SPECIFIC_MODALITY_PREFIXES[] = {"image", "audio", "video"};

struct LMTraceContentConfig : core::ContentCaptureConfig {
  bool system_instructions = false;
  bool tool_definitions = false;
  bool input_text = false;
  bool input_tool_calls = false;
  bool input_tool_results = false;
  bool input_attachments = false;
  bool output_text = false;
  bool output_structured = false;
  bool output_thinking = false;
  bool output_tool_calls = false;
  bool output_attachments = false;
  bool output_citations = false;
  bool output_code_exec_results = false;
  bool output_mcp_calls = false;

  // Any input category on (system instructions and tool definitions excluded).
  bool has_input_capture_enabled() const {
    return input_text || input_tool_calls || input_tool_results || input_attachments;
  }
  bool has_output_capture_enabled() const {
    return output_text || output_structured || output_thinking || output_tool_calls ||
           output_attachments || output_citations || output_code_exec_results || output_mcp_calls;
  }

  // From a settings mapping (flag names and "max_attribute_bytes"); ValueError
  // for an unknown key or a value of the wrong type.
  static LMTraceContentConfig from_json(const Json& settings);
};

// Sets the process-wide configuration (applications call it; the library never does).
void configure_lm_trace_content(LMTraceContentConfig config);
void configure_lm_trace_content(const Json& settings);
// The configuration in force: the scope's, else the process-wide one.
LMTraceContentConfig get_lm_trace_content_config(const core::CaptureScope& scope = {});
// `outer` with this domain replaced by `config`, for the calls given the result.
core::CaptureScope override_lm_trace_content(LMTraceContentConfig config,
                                             const core::CaptureScope& outer = {});

// The immutable trace context of one invocation: the caller's validated span
// attributes (text, boolean and number values only), the configuration in force
// when the invocation started, and the system text of the caller's history.
// Safe to read from any task.
class LMTraceContext {
 public:
  LMTraceContext(Json trace_attributes, LMTraceContentConfig trace_config,
                 std::optional<std::string> system_instruction = std::nullopt);

  const Json& trace_attributes() const noexcept { return trace_attributes_; }
  const LMTraceContentConfig& trace_config() const noexcept { return trace_config_; }
  const std::optional<std::string>& system_instruction() const noexcept { return system_instruction_; }

 private:
  Json trace_attributes_;
  LMTraceContentConfig trace_config_;
  std::optional<std::string> system_instruction_;
};

}  // namespace tazu::inference::observability
