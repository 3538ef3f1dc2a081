/*
 * Tests small configuration records: AutoUploadConfig, ThinkingConfig, TruncationConfig and
 * PromptSelectionConfig. Each test builds records from Params or JSON and uses failing_field to
 * read which field a ValidationError blames. The records differ on undeclared keys: some drop
 * them, while ThinkingConfig rejects them.
 */
#include "tazu/inference/schema/config.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema {
namespace {

// Runs fn and returns the field of the ValidationError it throws, or a marker string if nothing is
// thrown; any other exception propagates.
std::string failing_field(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ValidationError& e) {
    return e.field();
  }
  return "<no error>";
}

TEST(AutoUploadConfig, DefaultsAndBound) {
  AutoUploadConfig config;
  EXPECT_TRUE(config.enabled);
  EXPECT_EQ(config.max_concurrency, 8);
  // max_concurrency must be at least 1: 0 fails, 1 passes, and a string is rejected rather than
  // converted.
  EXPECT_EQ(failing_field([] { AutoUploadConfig({.max_concurrency = 0}); }), "max_concurrency");
  EXPECT_EQ(AutoUploadConfig({.max_concurrency = 1}).max_concurrency, 1);
  EXPECT_EQ(AutoUploadConfig::from_json({{"enabled", false}, {"extra", 1}}),
            AutoUploadConfig({.enabled = false}));  // undeclared name dropped
  EXPECT_EQ(failing_field([] { AutoUploadConfig::from_json({{"max_concurrency", "4"}}); }), "max_concurrency");
}

TEST(ThinkingConfig, DefaultsEffortAndExtraFields) {
  ThinkingConfig a, b;
  EXPECT_TRUE(a.enabled);
  EXPECT_FALSE(a.effort);
  a.kwargs["budget"] = 1;
  EXPECT_TRUE(b.kwargs.empty());  // defaults never shared
  // An empty effort fails, but a blank one is kept as given.
  EXPECT_EQ(failing_field([] { ThinkingConfig({.effort = ""}); }), "effort");
  EXPECT_EQ(*ThinkingConfig({.effort = " "}).effort, " ");  // stored unchanged
  // Unlike AutoUploadConfig, ThinkingConfig rejects an undeclared key and names it as the failing
  // field.
  EXPECT_EQ(failing_field([] { ThinkingConfig::from_json({{"timeout", 1}}); }), "timeout");
  EXPECT_EQ(*ThinkingConfig::from_json({{"effort", "high"}}).effort, "high");
}

TEST(TruncationConfig, RequiredLengthAndSide) {
  EXPECT_EQ(failing_field([] { TruncationConfig::from_json(Json::object()); }), "max_length");
  EXPECT_EQ(failing_field([] { TruncationConfig({.max_length = 0}); }), "max_length");
  TruncationConfig one({.max_length = 1});
  EXPECT_EQ(one.truncate_side, TruncateSide::RIGHT);
  // An explicit null clears the side that otherwise defaults to RIGHT; side names are accepted in
  // uppercase only, and max_length has no default and must be positive.
  auto none = TruncationConfig::from_json({{"max_length", 5}, {"truncate_side", nullptr}, {"x", 1}});
  EXPECT_FALSE(none.truncate_side.has_value());
  EXPECT_EQ(TruncationConfig::from_json({{"max_length", 5}, {"truncate_side", "LEFT"}}).truncate_side,
            TruncateSide::LEFT);
  EXPECT_EQ(failing_field([] { TruncationConfig::from_json({{"max_length", 5}, {"truncate_side", "left"}}); }),
            "truncate_side");
}

TEST(PromptSelectionConfig, NamesStrippedKeysValidated) {
  EXPECT_EQ(failing_field([] { PromptSelectionConfig({.default_prompt_name = "   "}); }), "default_prompt_name");
  // Values are stripped of surrounding whitespace but map keys are not, and provider names convert
  // to ModelProvider, with unknown names failing under provider_prompt_names.
  auto config = PromptSelectionConfig::from_json({
      {"model_id_prompt_names", {{" openai/gpt ", "  mine "}}},
      {"provider_prompt_names", {{"openai", " theirs\n"}}},
      {"default_prompt_name", " plain "},
      {"unknown", 1},
  });
  EXPECT_EQ(config.model_id_prompt_names.at(" openai/gpt "), "mine");  // key keeps its blanks
  EXPECT_EQ(config.provider_prompt_names.at(ModelProvider::OPENAI), "theirs");
  EXPECT_EQ(*config.default_prompt_name, "plain");
  EXPECT_NE(failing_field([] { PromptSelectionConfig::from_json({{"provider_prompt_names", {{"nope", "x"}}}}); })
                .find("provider_prompt_names"),
            std::string::npos);
}

}  // namespace
}  // namespace tazu::inference::schema
