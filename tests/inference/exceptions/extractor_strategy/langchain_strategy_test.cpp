/*
 * Checks that the LangChain strategy maps only the `error_code` attribute to an error class, and
 * ignores type names, messages and statuses.
 */
#include "tazu/inference/exceptions/extractor_strategy/langchain_strategy.hpp"

#include <gtest/gtest.h>

#include "tests/inference/exceptions/extractor_strategy/strategy_case.hpp"

namespace tazu::inference::exceptions::extractor_strategy {
namespace {

using testing::StrategyCase;

// An unknown or empty `error_code` stays unresolved. The last row carries an OpenAI rate-limit
// name, message and a 429 status both as an attribute and in the reply, yet still resolves to
// nothing, so no other stage may fall back here.
const StrategyCase kLangChainCases[] = {
    {"RateLimitCode", "langchain_core.exceptions.LangChainException", "", {{"error_code", "MODEL_RATE_LIMIT"}},
     std::nullopt, {}, "ProviderRateLimitError"},
    {"OutputParsingCode", "langchain_core.exceptions.OutputParserException", "",
     {{"error_code", "OUTPUT_PARSING_FAILURE"}}, std::nullopt, {}, "ProviderInternalError"},
    {"AuthenticationCode", "x.Error", "", {{"error_code", "MODEL_AUTHENTICATION"}}, std::nullopt, {},
     "ProviderAuthError"},
    {"UnknownCode", "x.Error", "", {{"error_code", "SOMETHING_ELSE"}}, std::nullopt, {}, ""},
    {"EmptyCode", "x.Error", "", {{"error_code", ""}}, std::nullopt, {}, ""},
    {"StatusIsNeverUsed", "openai.RateLimitError", "Rate limit reached", {{"status_code", 429}}, 429, {}, ""},
};

class LangChainStrategyTest : public ::testing::TestWithParam<StrategyCase> {};
TEST_P(LangChainStrategyTest, Resolves) {
  EXPECT_EQ(testing::resolved(LangChainExtractionStrategy(), GetParam()), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Rows, LangChainStrategyTest, ::testing::ValuesIn(kLangChainCases), testing::case_name);

}  // namespace
}  // namespace tazu::inference::exceptions::extractor_strategy
