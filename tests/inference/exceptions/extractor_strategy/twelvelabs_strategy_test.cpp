/*
 * Checks the TwelveLabs strategy, where message patterns run before exception names and HTTP
 * statuses are never used. The rows show how a line break limits a pattern and that word order
 * inside a pattern matters. The last test checks that the debug entry names the stage that
 * decided, either `exception_name` or `message`, and fixes the name table's size.
 */
#include "tazu/inference/exceptions/extractor_strategy/twelvelabs_strategy.hpp"

#include <gtest/gtest.h>

#include "tests/inference/exceptions/extractor_strategy/strategy_case.hpp"

namespace tazu::inference::exceptions::extractor_strategy {
namespace {

using testing::StrategyCase;

// Words that only appear after a line break do not match, but a break inside a blank gap, as in
// "token\nlength", still does. "SecondPatternNeedsTextFirst" shows that "text" or "input" must
// come before "token length". "QueueTooLongBeatsName" shows a message match winning over a
// rate-limit name.
const StrategyCase kTwelveLabsCases[] = {
    {"ConflictIsInvalidArgs", "twelvelabs.ConflictError", "already indexing", {}, std::nullopt, {},
     "ProviderInvalidArgsError"},
    {"QueueTooLongBeatsName", "twelvelabs.RateLimitError", "Request queue too long, slow down", {}, std::nullopt, {},
     "ContextOverflowError"},
    {"SecondPattern", "x.Error", "Text token length must be less than the limit", {}, std::nullopt, {},
     "ContextOverflowError"},
    {"SecondPatternNeedsTextFirst", "x.Error", "token length less than the limit for text", {}, std::nullopt, {},
     ""},
    {"TokenLengthTooLarge", "x.Error", "the input token length is too large", {}, std::nullopt, {}, ""},
    {"ExceedsLength", "x.Error", "prompt exceeds the allowed length", {}, std::nullopt, {}, "ContextOverflowError"},
    {"ExceedLength", "x.Error", "exceed length", {}, std::nullopt, {}, "ContextOverflowError"},
    {"MaximumTokens", "x.Error", "maximum number of tokens reached", {}, std::nullopt, {}, "ContextOverflowError"},
    {"LineBreakInsideBlanks", "x.Error", "input token\nlength less than", {}, std::nullopt, {},
     "ContextOverflowError"},
    {"LaterLinesDoNotMatter", "x.Error", "Request too long\nretry with fewer inputs", {}, std::nullopt, {},
     "ContextOverflowError"},
    {"WordsOnSecondLineOnly", "twelvelabs.BadRequestError", "Bad request\ninput too long", {}, std::nullopt, {},
     "ProviderInvalidArgsError"},
    {"NotFoundIsModelNotFound", "twelvelabs.NotFoundError", "", {}, std::nullopt, {}, "ModelNotFoundError"},
    {"StatusIsIgnored", "x.Error", "", {}, 500, {}, ""},
};

class TwelveLabsStrategyTest : public ::testing::TestWithParam<StrategyCase> {};
TEST_P(TwelveLabsStrategyTest, Resolves) {
  EXPECT_EQ(testing::resolved(TwelveLabsExtractionStrategy(), GetParam()), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Rows, TwelveLabsStrategyTest, ::testing::ValuesIn(kTwelveLabsCases), testing::case_name);

// Row 0 is decided by name and row 2 by the second message pattern. Reordering the case table
// changes which entry each check reads.
TEST(TwelveLabsStrategyTest, DebugNamesWhatDecided) {
  TwelveLabsExtractionStrategy strategy;
  EXPECT_EQ(testing::debug_of(strategy, kTwelveLabsCases[0])["exception_name"], "twelvelabs.ConflictError");
  EXPECT_EQ(testing::debug_of(strategy, kTwelveLabsCases[2])["message"],
            R"(.*(text|input).*(token\s+length).*(less\s+than).*)");
  // The name table holds 11 rows.
  EXPECT_EQ(TWELVELABS_EXCEPTION_MAPPING().size(), 11u);
}

}  // namespace
}  // namespace tazu::inference::exceptions::extractor_strategy
