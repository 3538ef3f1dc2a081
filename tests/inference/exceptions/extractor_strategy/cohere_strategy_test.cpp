/*
 * Checks the Cohere extraction strategy, which decides by message patterns and then by whole type
 * names, and ignores any status, as the last row shows. Patterns match in any case from the start
 * of the message. The words must therefore appear on the first line, in order, separated by
 * blanks, and \s+ also spans a line break inside the phrase. The last test checks what the debug
 * info names as the deciding item.
 */
#include "tazu/inference/exceptions/extractor_strategy/cohere_strategy.hpp"

#include <gtest/gtest.h>

#include "tests/inference/exceptions/extractor_strategy/strategy_case.hpp"

namespace tazu::inference::exceptions::extractor_strategy {
namespace {

using testing::StrategyCase;

const std::string kNotFound = "cohere.errors.not_found_error.NotFoundError";
const std::string kBadRequest = "cohere.errors.bad_request_error.BadRequestError";

// "too long input" and "maximum exceeded" fail on word order, and "max_tokens" fails because an
// underscore is no blank. The token-limit row shows a pattern deciding for any type name.
const StrategyCase kCohereCases[] = {
    {"NotFoundIsInvalidArgs", kNotFound, "no such thing", {}, std::nullopt, {}, "ProviderInvalidArgsError"},
    {"GatewayTimeoutIsOverloaded", "cohere.errors.gateway_timeout_error.GatewayTimeoutError", "", {}, std::nullopt,
     {}, "ProviderOverloadedError"},
    {"InputTooLongBeatsName", kBadRequest, "input text is too long for this model", {}, std::nullopt, {},
     "ContextOverflowError"},
    {"CapitalsMatch", kBadRequest, "INPUT TOO LONG", {}, std::nullopt, {}, "ContextOverflowError"},
    {"SeveralBlanks", kBadRequest, "text too   long", {}, std::nullopt, {}, "ContextOverflowError"},
    {"LineBreakInsideBlanks", kBadRequest, "input is too\nlong", {}, std::nullopt, {}, "ContextOverflowError"},
    {"LaterLinesDoNotMatter", kBadRequest, "input too long\nsee the documentation", {}, std::nullopt, {},
     "ContextOverflowError"},
    {"WordsOnSecondLineOnly", kBadRequest, "Bad request\ninput too long", {}, std::nullopt, {},
     "ProviderInvalidArgsError"},
    {"WrongOrder", kBadRequest, "too long input", {}, std::nullopt, {}, "ProviderInvalidArgsError"},
    {"MaxTokensWords", kBadRequest, "The max tokens parameter must be positive", {}, std::nullopt, {},
     "ContextOverflowError"},
    {"UnderscoreIsNoBlank", kBadRequest, "max_tokens must be positive", {}, std::nullopt, {},
     "ProviderInvalidArgsError"},
    {"TokenLimit", "builtins.RuntimeError", "token limit reached", {}, std::nullopt, {}, "ContextOverflowError"},
    {"ExceedsMaximum", "x.Error", "request exceeds maximum context", {}, std::nullopt, {}, "ContextOverflowError"},
    {"MaximumExceeded", "x.Error", "maximum exceeded", {}, std::nullopt, {}, ""},
    {"StatusIsIgnored", "x.Error", "", {{"status_code", 429}}, 429, {}, ""},
};

class CohereStrategyTest : public ::testing::TestWithParam<StrategyCase> {};
TEST_P(CohereStrategyTest, Resolves) {
  EXPECT_EQ(testing::resolved(CohereExtractionStrategy(), GetParam()), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Rows, CohereStrategyTest, ::testing::ValuesIn(kCohereCases), testing::case_name);

// A type-name match records the full dotted name as exception_name, while a pattern match records
// the pattern's own text as message.
TEST(CohereStrategyTest, DebugNamesWhatDecided) {
  CohereExtractionStrategy strategy;
  EXPECT_EQ(testing::debug_of(strategy, kCohereCases[0])["exception_name"], kNotFound);
  EXPECT_EQ(testing::debug_of(strategy, kCohereCases[2])["message"], R"(.*(input.*too\s+long|text.*too\s+long).*)");
  EXPECT_EQ(COHERE_EXCEPTION_MAPPING().size(), 12u);
}

}  // namespace
}  // namespace tazu::inference::exceptions::extractor_strategy
