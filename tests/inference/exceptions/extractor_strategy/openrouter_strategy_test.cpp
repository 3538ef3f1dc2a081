/*
 * Checks the OpenRouter strategy. First, two body readers are tested on their own: one pulls
 * `limit_source` and one pulls `error_type` out of a JSON error body. Then the strategy is checked
 * on the same rows as the OpenAI strategy, with the in-flight budget limit source, a billing 402
 * and a timeout 408 layered on top. The budget source is found either in a `body` attribute or in
 * the reply body, and it decides before any status. A last test fixes the positions of the
 * overridden rows and contrasts 402 and 408 with plain OpenAI.
 */
#include "tazu/inference/exceptions/extractor_strategy/openrouter_strategy.hpp"

#include <gtest/gtest.h>

#include "tests/inference/exceptions/extractor_strategy/strategy_case.hpp"

namespace tazu::inference::exceptions::extractor_strategy {
namespace {

using testing::StrategyCase;

// The budget marker nested under `metadata`. The rows use it both as the body's `error` object and
// as the whole body.
const Json kBudget = {{"metadata", {{"limit_source", "openrouter_in_flight_budget"}}}};

// The reader looks in `error.metadata` when `error` is an object and otherwise in top-level
// `metadata`. It returns only text, keeping an empty string as a value, and gives none for
// numbers, lists and bodies that are not objects.
TEST(OpenRouterBodyReadersTest, LimitSource) {
  struct Row {
    const char* what;
    Json body;
    std::optional<std::string> expected;
  };
  const Row rows[] = {
      {"under the error object", {{"error", kBudget}}, "openrouter_in_flight_budget"},
      {"the error object itself", kBudget, "openrouter_in_flight_budget"},
      {"top-level metadata beside an error object is not read",
       {{"error", {{"message", "x"}}}, {"metadata", {{"limit_source", "a"}}}},
       std::nullopt},
      {"an error text sends the reader to the top", {{"error", "boom"}, {"metadata", {{"limit_source", "b"}}}}, "b"},
      {"empty text is kept", {{"metadata", {{"limit_source", ""}}}}, ""},
      {"a number is none", {{"metadata", {{"limit_source", 3}}}}, std::nullopt},
      {"a list is none", {{"metadata", {{"limit_source", Json::array({"a"})}}}}, std::nullopt},
      {"a text body", "not json", std::nullopt},
      {"a list body", Json::array({kBudget}), std::nullopt},
      {"a null body", nullptr, std::nullopt},
  };
  // `what` names the failing row, since the loop runs all rows inside one test.
  for (const auto& row : rows) EXPECT_EQ(extract_openrouter_limit_source(row.body), row.expected) << row.what;
}

// `detail` is consulted first. A text `error_type` found there ends the search even when empty,
// while a non-text one is skipped. Inside `error.metadata`, `error_type` beats non-empty `reasons`
// ("moderation"), which beat `patterns` ("guardrail"). `reasons` under `detail` are never read.
TEST(OpenRouterBodyReadersTest, ErrorType) {
  struct Row {
    const char* what;
    Json body;
    std::optional<std::string> expected;
  };
  const Row rows[] = {
      {"detail beats the error metadata",
       {{"detail", {{"error_type", "refusal"}}}, {"error", {{"metadata", {{"error_type", "string_too_long"}}}}}},
       "refusal"},
      {"an error type beats moderation reasons",
       {{"error", {{"metadata", {{"reasons", {"hate"}}, {"error_type", "image_too_large"}}}}}},
       "image_too_large"},
      {"reasons beat patterns", {{"error", {{"metadata", {{"reasons", {"hate"}}, {"patterns", {"p"}}}}}}},
       "moderation"},
      {"patterns alone", {{"error", {{"metadata", {{"patterns", {"p"}}}}}}}, "guardrail"},
      {"empty reasons and no patterns", {{"error", {{"metadata", {{"reasons", Json::array()}}}}}}, std::nullopt},
      {"reasons under detail are not read", {{"detail", {{"metadata", {{"reasons", {"hate"}}}}}}}, std::nullopt},
      {"directly under error (messages endpoint)", {{"error", {{"error_type", "refusal"}}}}, "refusal"},
      {"at the top (responses endpoint)", {{"error_type", "token_limit_exceeded"}}, "token_limit_exceeded"},
      {"an empty type ends the search",
       {{"detail", {{"error_type", ""}}}, {"error", {{"error_type", "refusal"}}}},
       ""},
      {"a non-text type is passed over", {{"detail", {{"error_type", 5}}}, {"error_type", "refusal"}}, "refusal"},
      {"not a mapping", Json::array(), std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(extract_openrouter_error_type(row.body), row.expected) << row.what;
}

// A type with no row of its own in the name table, so body, code, status or message decide each
// row.
const std::string kBase = "openai.APIStatusError";

// The budget source beats a 402 status and is also read from the reply body. Any other non-empty
// limit source shadows `insufficient_quota` and leaves the error unresolved. Without one, the code
// falls back to OpenAI's billing result. Message patterns come from the OpenAI strategy unchanged.
const StrategyCase kOpenRouterCases[] = {
    {"InFlightBudgetBeatsStatus", "openai.BadRequestError", "", {{"body", {{"error", kBudget}}}}, 402, {},
     "ProviderRateLimitError"},
    {"InFlightBudgetInReplyBody", kBase, "", {}, 500, {{"error", kBudget}}, "ProviderRateLimitError"},
    {"OpenAICodeFallback", kBase, "", {{"code", "rate_limit_exceeded"}}, std::nullopt, {}, "ProviderRateLimitError"},
    {"OtherLimitSourceShadowsCode", kBase, "",
     {{"code", "insufficient_quota"}, {"body", {{"metadata", {{"limit_source", "key_budget"}}}}}}, std::nullopt, {},
     ""},
    {"QuotaCodeWithoutLimitSource", kBase, "", {{"code", "insufficient_quota"}}, std::nullopt, {},
     "ProviderBillingError"},
    {"Status402IsBilling", kBase, "", {}, 402, {}, "ProviderBillingError"},
    {"Status408IsTimeout", kBase, "", {}, 408, {}, "APITimeoutError"},
    {"MessagePatternsOfOpenAI", kBase, "Rate limit reached for requests", {}, std::nullopt, {},
     "ProviderRateLimitError"},
};

class OpenRouterStrategyTest : public ::testing::TestWithParam<StrategyCase> {};
TEST_P(OpenRouterStrategyTest, Resolves) {
  EXPECT_EQ(testing::resolved(OpenRouterOpenAIExtractionStrategy(), GetParam()), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Rows, OpenRouterStrategyTest, ::testing::ValuesIn(kOpenRouterCases), testing::case_name);

// Row 3 is the 402 row, which maps to billing here, and row 10 is 408. The detail table has six
// rows, the last being the budget source.
TEST(OpenRouterStrategyTest, TablesKeepOrder) {
  OpenRouterOpenAIExtractionStrategy strategy;
  const auto& status = strategy.status_code_mapping();
  ASSERT_EQ(status.size(), 11u);
  EXPECT_EQ(std::get<int>(status[3].first), 402);
  EXPECT_EQ(status[3].second.name(), "ProviderBillingError");
  EXPECT_EQ(std::get<int>(status[10].first), 408);
  const auto& detail = strategy.response_detail_mapping();
  ASSERT_EQ(detail.size(), 6u);
  EXPECT_EQ(std::get<std::string>(detail[5].first), "openrouter_in_flight_budget");
  // 408 means nothing to the plain OpenAI strategy, 402 is an auth error there.
  EXPECT_EQ(testing::resolved(OpenAIExtractionStrategy(), {"", kBase, "", {}, 408}), "");
  EXPECT_EQ(testing::resolved(OpenAIExtractionStrategy(), {"", kBase, "", {}, 402}), "ProviderAuthError");
  // The error-type table read through the body reader holds 10 rows.
  EXPECT_EQ(OPENROUTER_ERROR_TYPE_MAPPING().size(), 10u);
}

}  // namespace
}  // namespace tazu::inference::exceptions::extractor_strategy
