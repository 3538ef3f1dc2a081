/*
 * Checks the content-capture config for LM traces. It checks which switches count as input or
 * output capture, and how a JSON mapping becomes a config while unknown keys and wrong value types
 * are refused. It checks that a per-call scope or override is seen only through the context it
 * returns, and that LMTraceContext keeps the config it was given.
 */
#include "tazu/inference/observability/lm_trace_content.hpp"

#include <gtest/gtest.h>

#include "tazu/inference/observability/schema.hpp"

namespace tazu::inference::observability {
namespace {

TEST(LMTraceContentConfig, CaptureSwitches) {
  LMTraceContentConfig none;
  EXPECT_FALSE(none.has_input_capture_enabled());
  EXPECT_FALSE(none.has_output_capture_enabled());
  EXPECT_EQ(none.max_attribute_bytes, DEFAULT_MAX_ATTRIBUTE_BYTES);
  // System instructions and tool definitions on their own do not count as input capture, while
  // input attachments alone do.
  EXPECT_FALSE((LMTraceContentConfig{.system_instructions = true, .tool_definitions = true})
                   .has_input_capture_enabled());
  EXPECT_TRUE((LMTraceContentConfig{.input_attachments = true}).has_input_capture_enabled());
  EXPECT_TRUE((LMTraceContentConfig{.output_mcp_calls = true}).has_output_capture_enabled());
  EXPECT_EQ(schema::OutputType::ATTACHMENT_PLACEHOLDER, "<attachment>");
  EXPECT_EQ(schema::OutputType::URI, schema::Key::URI);
}

TEST(LMTraceContentConfig, SettingsMappingIsChecked) {
  auto config = LMTraceContentConfig::from_json({{"output_text", true}, {"max_attribute_bytes", 10}});
  EXPECT_TRUE(config.output_text);
  EXPECT_EQ(config.max_attribute_bytes, 10u);
  EXPECT_THROW(LMTraceContentConfig::from_json({{"output_txt", true}}), core::ValueError);
  EXPECT_THROW(LMTraceContentConfig::from_json({{"output_text", "yes"}}), core::ValueError);
}

TEST(LMTraceContentConfig, PerCallScopeDoesNotLeakToOtherCalls) {
  // The scope is handed to the getter explicitly; the getter called with no argument still sees
  // the default config.
  auto scoped = core::capture_content({{"lm_trace_content", Json{{"output_text", true}}}});
  EXPECT_TRUE(get_lm_trace_content_config(scoped).output_text);
  EXPECT_FALSE(get_lm_trace_content_config().output_text);  // a concurrent call without one
  // Only fields set in the override read true through it; output_text is unset here and reads
  // false.
  auto overridden = override_lm_trace_content(LMTraceContentConfig{.input_text = true});
  EXPECT_TRUE(get_lm_trace_content_config(overridden).input_text);
  EXPECT_FALSE(get_lm_trace_content_config(overridden).output_text);
}

TEST(LMTraceContext, HoldsItsSnapshot) {
  LMTraceContext context(Json{{"tazu.component.name", "qa"}}, LMTraceContentConfig{.output_text = true});
  EXPECT_FALSE(context.system_instruction().has_value());
  EXPECT_TRUE(context.trace_config().output_text);
  // A JSON array as the first argument is rejected with ValueError.
  EXPECT_THROW(LMTraceContext(Json::array(), LMTraceContentConfig{}), core::ValueError);
}

}  // namespace
}  // namespace tazu::inference::observability
