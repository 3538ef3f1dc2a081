/*
 * Tests content-capture settings. build_content_capture_accessors gives a domain a process-wide
 * configure and a get; get can be handed a CaptureScope from capture_content, which then wins.
 * Settings come as typed structs or as JSON read by the domain's reader. TestConfig adds one flag
 * to the base settings so the reader path can be seen.
 */
#include "tazu/core/content_capture.hpp"

#include <gtest/gtest.h>

namespace tazu::core {
namespace {

struct TestConfig : ContentCaptureConfig {
  bool output_text = false;
};

// Reads the base fields first, then the extra flag; a missing output_text key keeps false.
TestConfig read_test_config(const Json& settings) {
  TestConfig config{};
  read_content_capture_base(settings, config);
  if (settings.contains("output_text")) config.output_text = settings.at("output_text").get<bool>();
  return config;
}

TEST(ContentCapture, DefaultsAreFiniteAndDomainHasItsText) {
  EXPECT_EQ(ContentCaptureConfig{}.max_attribute_bytes, DEFAULT_MAX_ATTRIBUTE_BYTES);
  EXPECT_GT(DEFAULT_MAX_ATTRIBUTE_BYTES, 0u);
  EXPECT_TRUE(CaptureDomain::LM_TRACE_CONTENT == "lm_trace_content");
}

TEST(ContentCapture, ScopedConfigWinsOverProcessWideOne) {
  auto [configure, get] = build_content_capture_accessors(TestConfig{}, CaptureDomain::LM_TRACE_CONTENT,
                                                          &read_test_config);
  EXPECT_FALSE(get().output_text);

  TestConfig on{};
  on.output_text = true;
  on.max_attribute_bytes = 10;
  const CaptureScope typed = capture_content({{CaptureDomain::LM_TRACE_CONTENT, on}});
  const CaptureScope mapped =
      capture_content({{"lm_trace_content", Json{{"output_text", true}, {"max_attribute_bytes", nullptr}}}});
  EXPECT_TRUE(get(typed).output_text);
  EXPECT_EQ(get(typed).max_attribute_bytes, 10u);
  EXPECT_TRUE(get(mapped).output_text);
  EXPECT_FALSE(get(mapped).max_attribute_bytes);            // explicit "no limit"
  EXPECT_FALSE(get(capture_content({})).output_text);      // empty scope: process-wide
  // A null entry for the domain falls back to the process-wide setting, as an empty scope does.
  EXPECT_FALSE(get(capture_content({{"lm_trace_content", nullptr}})).output_text);

  configure(on);  // process-wide now on; a scope still overrides it
  EXPECT_TRUE(get().output_text);
  // get.override makes a scope from a typed config, or from JSON together with an existing scope;
  // both turn output_text off despite configure(on).
  EXPECT_FALSE(get(get.override(TestConfig{})).output_text);
  EXPECT_FALSE(get(get.override(Json{{"output_text", false}}, typed)).output_text);
  configure(Json::object());
  EXPECT_FALSE(get().output_text);
}

TEST(ContentCapture, BadEntriesRaise) {
  auto [configure, get] = build_content_capture_accessors(TestConfig{}, CaptureDomain::LM_TRACE_CONTENT,
                                                          &read_test_config);
  // A misspelt domain name raises ValueError instead of being ignored.
  EXPECT_THROW(capture_content({{"lm_trace_contnet", Json::object()}}), ValueError);
  EXPECT_THROW(capture_content({{"lm_trace_content", Json{{"max_attribute_bytes", -1}}}}), ValueError);
  EXPECT_THROW(capture_content({{"lm_trace_content", Json("on")}}), ValueError);
  // A bare ContentCaptureConfig is not this domain's TestConfig, so it is rejected with TypeError.
  EXPECT_THROW(capture_content({{"lm_trace_content", ContentCaptureConfig{}}}), TypeError);
  // Without a reader of its own a domain accepts only the base setting.
  auto [set_base, get_base] =
      build_content_capture_accessors(ContentCaptureConfig{}, CaptureDomain::LM_TRACE_CONTENT);
  EXPECT_THROW(set_base(Json{{"output_text", true}}), ValueError);
  set_base(Json{{"max_attribute_bytes", 5}});
  EXPECT_EQ(get_base().max_attribute_bytes, 5u);
}

}  // namespace
}  // namespace tazu::core
