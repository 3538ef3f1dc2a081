/*
 * Checks the Voyage strategy. Context-overflow message patterns on the first line come first, then
 * exact names in the `voyageai.error` module; HTTP statuses are ignored.
 */
#include "tazu/inference/exceptions/extractor_strategy/voyage_strategy.hpp"

#include <gtest/gtest.h>

#include "tests/inference/exceptions/extractor_strategy/strategy_case.hpp"

namespace tazu::inference::exceptions::extractor_strategy {
namespace {

using testing::StrategyCase;

// Near-miss wordings such as "exceeds limit" or "max tokens exceeded" stay unresolved. A
// first-line "too long" matches even when later lines differ, but the same words on a second line
// only fall through to the name. A name outside `voyageai.error` has no row.
const StrategyCase kVoyageCases[] = {
    {"ExceedsTokenBudget", "x.Error", "Request exceeds the token budget", {}, std::nullopt, {},
     "ContextOverflowError"},
    {"MaximumAllowedTokens", "x.Error", "maximum allowed tokens reached", {}, std::nullopt, {},
     "ContextOverflowError"},
    {"InputTooLong", "x.Error", "input too long", {}, std::nullopt, {}, "ContextOverflowError"},
    {"ExceedsLimit", "x.Error", "Request exceeds limit", {}, std::nullopt, {}, ""},
    {"MaxTokensExceeded", "x.Error", "max tokens exceeded", {}, std::nullopt, {}, ""},
    {"TokensExceedMaximum", "x.Error", "Tokens exceed maximum", {}, std::nullopt, {}, ""},
    {"LaterLinesDoNotMatter", "x.Error", "Request too long\nretry with fewer inputs", {}, std::nullopt, {},
     "ContextOverflowError"},
    {"WordsOnSecondLineOnly", "voyageai.error.InvalidRequestError", "Bad request\ninput too long", {}, std::nullopt,
     {}, "ProviderInvalidArgsError"},
    {"TryAgainIsRateLimit", "voyageai.error.TryAgain", "", {}, std::nullopt, {}, "ProviderRateLimitError"},
    {"TimeoutByName", "voyageai.error.Timeout", "", {}, std::nullopt, {}, "APITimeoutError"},
    {"ServiceUnavailable", "voyageai.error.ServiceUnavailableError", "", {}, std::nullopt, {},
     "ProviderOverloadedError"},
    {"ModuleMustMatch", "voyageai.RateLimitError", "", {}, std::nullopt, {}, ""},
    {"StatusIsIgnored", "x.Error", "", {}, 429, {}, ""},
};

class VoyageStrategyTest : public ::testing::TestWithParam<StrategyCase> {};
TEST_P(VoyageStrategyTest, Resolves) {
  EXPECT_EQ(testing::resolved(VoyageExtractionStrategy(), GetParam()), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Rows, VoyageStrategyTest, ::testing::ValuesIn(kVoyageCases), testing::case_name);

// The name table holds 10 rows.
TEST(VoyageStrategyTest, TableSize) { EXPECT_EQ(VOYAGE_EXCEPTION_MAPPING().size(), 10u); }

}  // namespace
}  // namespace tazu::inference::exceptions::extractor_strategy
