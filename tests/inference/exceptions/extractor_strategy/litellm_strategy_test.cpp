/*
 * Checks that the LiteLLM strategy resolves errors by their full qualified exception name alone. A
 * matching class name in another module, a telling message, or an HTTP status all leave the error
 * unresolved.
 */
#include "tazu/inference/exceptions/extractor_strategy/litellm_strategy.hpp"

#include <gtest/gtest.h>

#include "tests/inference/exceptions/extractor_strategy/strategy_case.hpp"

namespace tazu::inference::exceptions::extractor_strategy {
namespace {

using testing::StrategyCase;

// "NoPatternsAtAll" reuses the context-window message under a non-LiteLLM name and resolves to
// nothing, so the first row's result comes from the name, not the text. "OtherModuleSameName"
// shows that only the class part of a name is not enough to match.
const StrategyCase kLiteLLMCases[] = {
    {"ContextWindowIsInvalidArgs", "litellm.ContextWindowExceededError", "input too long, token limit reached", {},
     std::nullopt, {}, "ProviderInvalidArgsError"},
    {"BudgetIsRateLimit", "litellm.BudgetExceededError", "", {}, std::nullopt, {}, "ProviderRateLimitError"},
    {"UnknownProviderIsModelNotFound", "litellm.LiteLLMUnknownProvider", "", {}, std::nullopt, {},
     "ModelNotFoundError"},
    {"ServiceUnavailable", "litellm.ServiceUnavailableError", "", {}, std::nullopt, {}, "ProviderOverloadedError"},
    {"OtherModuleSameName", "openai.RateLimitError", "", {}, std::nullopt, {}, ""},
    {"NoPatternsAtAll", "builtins.RuntimeError", "token limit reached", {}, std::nullopt, {}, ""},
    {"StatusIsIgnored", "x.Error", "", {{"status_code", 429}}, 429, {}, ""},
};

class LiteLLMStrategyTest : public ::testing::TestWithParam<StrategyCase> {};
TEST_P(LiteLLMStrategyTest, Resolves) {
  EXPECT_EQ(testing::resolved(LiteLLMExtractionStrategy(), GetParam()), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Rows, LiteLLMStrategyTest, ::testing::ValuesIn(kLiteLLMCases), testing::case_name);

// The name table holds 14 rows; adding or removing one means updating this count.
TEST(LiteLLMStrategyTest, TableSize) { EXPECT_EQ(LITELLM_EXCEPTION_MAPPING().size(), 14u); }

}  // namespace
}  // namespace tazu::inference::exceptions::extractor_strategy
