/*
 * Tests TokenUsage, its input and output breakdowns, and the from_token_details factory. The
 * factory first checks that the parts fit within the totals. It then derives uncached input as
 * input minus cached minus cache-write, and response output as output minus thinking. Constructing
 * a TokenUsage checks that any breakdown given sums to its total and that no count is negative.
 * Addition sums the totals and keeps a breakdown only when both sides have it; JSON round-trips
 * through to_json and from_json.
 */
#include "tazu/inference/schema/token_usage.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "tazu/core/exceptions.hpp"
#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema {
namespace {

// The message of the invalid-value error `fn` raises; record validation errors
// give their problem text, so the fixed messages compare whole.
std::string error_of(const std::function<void()>& fn) {
  // Record validation errors become "field: problem", so the cases below whose error has no field
  // begin with ": ".
  try {
    fn();
  } catch (const ValidationError& e) {
    return e.field() + ": " + e.problem();
  } catch (const core::ValueError& e) {
    return e.what();
  }
  return "<no error>";
}

TEST(TokenUsage, DefaultsAndTextForm) {
  TokenUsage usage;
  EXPECT_EQ(usage.input_tokens, 0);
  EXPECT_FALSE(usage.input_token_details.has_value());
  // Absent breakdowns print as None.
  EXPECT_EQ(usage.repr(),
            "TokenUsage(input_tokens=0, output_tokens=0, input_token_details=None, output_token_details=None)");
  EXPECT_EQ(TokenUsage({.input_tokens = 10, .output_tokens = 5}).str(),
            "TokenUsage(input_tokens=10, output_tokens=5, input_token_details=None, output_token_details=None)");
}

TEST(TokenUsage, FromTokenDetailsDerivesBothBreakdowns) {
  // With no arguments every count is zero, yet both breakdowns are present, unlike a default
  // TokenUsage.
  auto zero = TokenUsage::from_token_details();
  ASSERT_TRUE(zero.input_token_details && zero.output_token_details);
  EXPECT_EQ(*zero.input_token_details, InputTokenDetails());
  EXPECT_EQ(*zero.output_token_details, OutputTokenDetails());

  // Arguments are input, output, cached, cache write and thinking. Uncached = 100 - 30 - 20 = 50
  // and response = 40 - 15 = 25.
  auto usage = TokenUsage::from_token_details(100, 40, 30, 20, 15);
  EXPECT_EQ(usage.input_token_details->uncached_tokens, 50);
  EXPECT_EQ(usage.input_token_details->cached_tokens, 30);
  EXPECT_EQ(usage.input_token_details->cache_write_tokens, 20);
  EXPECT_EQ(usage.output_token_details->response_tokens, 25);
  EXPECT_EQ(usage.output_token_details->thinking_tokens, 15);

  // Parts that exactly fill a total leave zero: 10 - 4 - 6 = 0 uncached, and 3 - 3 = 0 response.
  EXPECT_EQ(TokenUsage::from_token_details(10, 0, 4, 6).input_token_details->uncached_tokens, 0);
  EXPECT_EQ(TokenUsage::from_token_details(0, 3, 0, 0, 3).output_token_details->response_tokens, 0);
}

TEST(TokenUsage, FromTokenDetailsRejectsPartsAboveTotals) {
  struct Case {
    std::optional<std::int64_t> in, out, cached, write, thinking;
    std::string message;
  };
  // Unset arguments count as zero in the checks, as the messages show: cached 5 is weighed against
  // input 0. Input -1 fails because 0 + 0 > -1, before any field bound is applied.
  const Case cases[] = {
      {10, {}, 6, 5, {}, "Cached tokens (6) plus cache write tokens (5) cannot be greater than input tokens (10)."},
      {{}, {}, 5, {}, {}, "Cached tokens (5) plus cache write tokens (0) cannot be greater than input tokens (0)."},
      {{}, 3, {}, {}, 4, "Thinking tokens (4) cannot be greater than output tokens (3)."},
      // Both limits exceeded: the input check wins.
      {1, 1, 2, 0, 2, "Cached tokens (2) plus cache write tokens (0) cannot be greater than input tokens (1)."},
      {-1, {}, {}, {}, {}, "Cached tokens (0) plus cache write tokens (0) cannot be greater than input tokens (-1)."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of([&] { TokenUsage::from_token_details(c.in, c.out, c.cached, c.write, c.thinking); }),
              c.message);
  }
  // A negative part that passes the limit checks is refused by the field bound.
  EXPECT_NE(error_of([] { TokenUsage::from_token_details(0, 0, -1, 1); }).find("cached_tokens"),
            std::string::npos);
}

// A breakdown must sum exactly to its total: 3 cached against 10 input fails, while all-zero
// details match a zero total.
TEST(TokenUsage, BreakdownsMustAddUp) {
  EXPECT_EQ(error_of([] {
              TokenUsage({.input_tokens = 10, .input_token_details = InputTokenDetails({.cached_tokens = 3})});
            }),
            ": Value error, Input token details must sum to input tokens.");
  EXPECT_EQ(error_of([] {
              TokenUsage({.output_tokens = 2, .output_token_details = OutputTokenDetails({.thinking_tokens = 1})});
            }),
            ": Value error, Output token details must sum to output tokens.");
  // When both breakdowns mismatch, only the input error is reported, so the input check runs
  // first.
  EXPECT_EQ(error_of([] {
              TokenUsage({.input_tokens = 1,
                          .output_tokens = 1,
                          .input_token_details = InputTokenDetails(),
                          .output_token_details = OutputTokenDetails()});
            }),
            ": Value error, Input token details must sum to input tokens.");
  EXPECT_NO_THROW(TokenUsage({.input_token_details = InputTokenDetails()}));
  // Negative totals and negative detail fields are refused by field bounds, and those errors name
  // the field.
  EXPECT_NE(error_of([] { TokenUsage({.output_tokens = -1}); }).find("output_tokens"), std::string::npos);
  EXPECT_NE(error_of([] { InputTokenDetails({.uncached_tokens = -2}); }).find("uncached_tokens"),
            std::string::npos);
}

// The detail fields add one by one: cached 30 + 1 = 31, write 20 + 2 = 22, uncached 50 + 7 = 57,
// thinking 15 + 3 = 18, response 25 + 1 = 26.
TEST(TokenUsage, AdditionKeepsBreakdownsOnlyWhenBothHaveThem) {
  auto a = TokenUsage::from_token_details(100, 40, 30, 20, 15);
  auto b = TokenUsage::from_token_details(10, 4, 1, 2, 3);
  auto sum = a + b;
  EXPECT_EQ(sum.input_tokens, 110);
  EXPECT_EQ(sum.output_tokens, 44);
  EXPECT_EQ(*sum.input_token_details, InputTokenDetails({.cache_write_tokens = 22, .cached_tokens = 31,
                                                         .uncached_tokens = 57}));
  EXPECT_EQ(*sum.output_token_details, OutputTokenDetails({.thinking_tokens = 18, .response_tokens = 26}));
  EXPECT_EQ(a.input_tokens, 100);  // operands unchanged

  // The right side has no breakdowns, so the sum drops them; a's input details sum to 100 and
  // would not match the new total of 105.
  auto plain = a + TokenUsage({.input_tokens = 5, .output_tokens = 5});
  EXPECT_EQ(plain.input_tokens, 105);
  EXPECT_FALSE(plain.input_token_details || plain.output_token_details);

  // Both sides have only input details, so those are summed and the output details stay absent.
  auto only_in = TokenUsage({.input_tokens = 3, .input_token_details = InputTokenDetails({.cached_tokens = 3})});
  auto sum2 = only_in + only_in;
  EXPECT_EQ(sum2.input_token_details->cached_tokens, 6);
  EXPECT_FALSE(sum2.output_token_details);
}

TEST(TokenUsage, JsonRoundTrip) {
  auto usage = TokenUsage::from_token_details(10, 4, 1, 2, 3);
  EXPECT_EQ(TokenUsage::from_json(usage.to_json()), usage);
  // Alphabetical order would put input_token_details first, so this shows the serialised keys are
  // not sorted.
  EXPECT_EQ(usage.to_json().begin().key(), "input_tokens");
  // A string count is refused, and so is an empty details object given alongside 1 input token.
  EXPECT_THROW(TokenUsage::from_json(Json{{"input_tokens", "x"}}), core::ValueError);
  EXPECT_THROW(TokenUsage::from_json(Json{{"input_tokens", 1}, {"input_token_details", Json::object()}}),
               core::ValueError);
}

}  // namespace
}  // namespace tazu::inference::schema
