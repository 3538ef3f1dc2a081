/*
 * Checks the Anthropic extraction strategy row by row. Each row is resolved through
 * testing::resolved and must give the expected invoker error type name, which is empty when
 * nothing resolves. The rows pin the order of decision: the nested error type in the body wins
 * over both status and type name. Message phrases, such as a too-long prompt with token counts or
 * a low credit balance, win over status, and status 529 counts as overloaded. Type names match
 * only whole, so another package's RateLimitError resolves nothing.
 */
#include "tazu/inference/exceptions/extractor_strategy/anthropic_strategy.hpp"

#include <gtest/gtest.h>

#include "tests/inference/exceptions/extractor_strategy/strategy_case.hpp"

namespace tazu::inference::exceptions::extractor_strategy {
namespace {

using testing::StrategyCase;

// The first row pairs this nested overloaded_error type with status 400 and a BadRequestError
// name, to show that the type decides.
const Json kOverloaded = {{"type", "error"}, {"error", {{"type", "overloaded_error"}, {"message", "Overloaded"}}}};

// Phrases match in any case. A too-long prompt without the token counts falls to status 400. A
// rate_limit_error type has no row, so the reply status 429 decides.
const StrategyCase kAnthropicCases[] = {
    {"OverloadedTypeBeatsStatusAndName", "anthropic.BadRequestError", "", {{"status_code", 400}, {"body", kOverloaded}},
     std::nullopt, {}, "ProviderOverloadedError"},
    {"ApiErrorTypeInReplyBody", "anthropic.RateLimitError", "", {}, 429,
     {{"error", {{"type", "api_error"}}}}, "ProviderInternalError"},
    {"RateLimitTypeFallsToStatus", "anthropic.APIStatusError", "", {{"body", {{"error", {{"type", "rate_limit_error"}}}}}},
     429, {}, "ProviderRateLimitError"},
    {"Status529IsOverloaded", "anthropic.APIStatusError", "", {{"status_code", 529}}, std::nullopt, {},
     "ProviderOverloadedError"},
    {"Status413HasNoRow", "anthropic.APIStatusError", "", {{"status_code", 413}}, std::nullopt, {}, ""},
    {"TextStatusNeverMatches", "anthropic.APIStatusError", "", {{"status_code", "429"}}, std::nullopt, {}, ""},
    {"ErrorMemberIsText", "anthropic.APIStatusError", "", {{"body", {{"error", "overloaded_error"}}}}, std::nullopt,
     {}, ""},
    {"TypeIsNotText", "anthropic.APIStatusError", "", {{"body", {{"error", {{"type", 5}}}}}}, std::nullopt, {}, ""},
    {"BodyIsNotMapping", "anthropic.APIStatusError", "", {{"body", "overloaded_error"}}, std::nullopt, {}, ""},
    {"PromptTooLongBeatsStatus", "anthropic.BadRequestError", "PROMPT IS TOO LONG: 210000 tokens > 200000 maximum",
     {{"status_code", 400}}, std::nullopt, {}, "ContextOverflowError"},
    {"PromptTooLongNeedsCounts", "anthropic.BadRequestError", "prompt is too long", {{"status_code", 400}},
     std::nullopt, {}, "ProviderInvalidArgsError"},
    {"CreditBalance", "anthropic.BadRequestError", "Your Credit Balance Is Too Low to access the API",
     {{"status_code", 400}}, std::nullopt, {}, "ProviderBillingError"},
    {"GeneralClassIsModelNotFound", "anthropic.AnthropicError", "", {}, std::nullopt, {}, "ModelNotFoundError"},
    {"ConnectionErrorHasNoRow", "anthropic.APIConnectionError", "Connection error.", {}, std::nullopt, {}, ""},
    {"SubclassNameDoesNotMatch", "acme.RateLimitError", "", {}, std::nullopt, {}, ""},
};

class AnthropicStrategyTest : public ::testing::TestWithParam<StrategyCase> {};
TEST_P(AnthropicStrategyTest, Resolves) {
  EXPECT_EQ(testing::resolved(AnthropicExtractionStrategy(), GetParam()), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Rows, AnthropicStrategyTest, ::testing::ValuesIn(kAnthropicCases), testing::case_name);

}  // namespace
}  // namespace tazu::inference::exceptions::extractor_strategy
