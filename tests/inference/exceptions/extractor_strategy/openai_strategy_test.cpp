/*
 * Checks the OpenAI strategy's staged classification, with the name stage last. The stages are the
 * `code` attribute and the quota-versus-throttle split, numeric codes and statuses,
 * response-detail codes, message patterns, and finally exception names. Most rows use the generic
 * status-error type so that the name stage cannot decide them. The table test checks the sizes of
 * the three tables and that every pattern compiles. It also checks the hint text and debug entries
 * the strategy attaches to a built error, and that an error embedded in a reply is classified like
 * a raised one.
 */
#include "tazu/inference/exceptions/extractor_strategy/openai_strategy.hpp"

#include <gtest/gtest.h>

#include "tazu/core/regex.hpp"
#include "tazu/inference/exceptions/error_catalogue.hpp"
#include "tazu/inference/utils/openai_helpers.hpp"
#include "tests/inference/exceptions/extractor_strategy/strategy_case.hpp"

namespace tazu::inference::exceptions::extractor_strategy {
namespace {

using testing::StrategyCase;

// A type with no row of its own in the name table. This lets codes, statuses and messages decide
// each row.
const std::string kBase = "openai.APIStatusError";

// For `insufficient_quota`, only the first line of the message is read. "per minute" or throttle
// wording there gives a rate limit; otherwise the error is billing. The code match is
// case-sensitive, so "Insufficient_Quota" falls through to the 429 status. A status of 0 counts as
// absent, so digit codes are used, but a real `status_code` beats them. A boolean code is not a
// status, and a reply status fills in when no attribute exists.
const StrategyCase kOpenAICases[] = {
    // Quota versus throttle: the same code means billing or a transient limit.
    {"QuotaWithBillingProseIsBilling", kBase,
     "You exceeded your current quota, please check your plan and billing details.", {{"code", "insufficient_quota"}},
     429, {}, "ProviderBillingError"},
    {"QuotaWithThrottleProseIsRateLimit", kBase,
     "Requests have exceeded token rate limit of your current pricing tier.", {{"code", "insufficient_quota"}}, 429,
     {}, "ProviderRateLimitError"},
    {"QuotaWithPerMinuteTokensIsRateLimit", kBase, "Requested 9000 tokens, max 8192 tokens per minute",
     {{"code", "insufficient_quota"}}, std::nullopt, {}, "ProviderRateLimitError"},
    {"QuotaWithoutPerMinuteIsBilling", kBase, "Requested 9000 tokens, max 8192 tokens",
     {{"code", "insufficient_quota"}}, std::nullopt, {}, "ProviderBillingError"},
    {"NoCodeRequestedTokensIsOverflow", kBase, "Requested 9000 tokens, max 8192 tokens", {}, std::nullopt, {},
     "ContextOverflowError"},
    {"ThrottleWordsOnSecondLineAreNoThrottle", kBase, "Quota problem\nexceeded token rate limit",
     {{"code", "insufficient_quota"}}, std::nullopt, {}, "ProviderBillingError"},
    {"CodeOtherCaseIsNotHeldBack", kBase, "", {{"code", "Insufficient_Quota"}}, 429, {}, "ProviderRateLimitError"},
    // Numeric codes are statuses.
    {"IntegerCodeIsStatus", kBase, "", {{"code", 429}}, std::nullopt, {}, "ProviderRateLimitError"},
    {"DigitCodeIsStatus", kBase, "", {{"code", "429"}}, std::nullopt, {}, "ProviderRateLimitError"},
    {"ZeroStatusFallsBackToCode", kBase, "", {{"status_code", 0}, {"code", "503"}}, std::nullopt, {},
     "ProviderOverloadedError"},
    {"TextStatusIsCoerced", kBase, "", {{"status_code", "404"}}, std::nullopt, {}, "ModelNotFoundError"},
    {"BooleanCodeIsNoStatus", kBase, "", {{"code", true}}, std::nullopt, {}, ""},
    {"StatusBeatsCodeDigits", kBase, "", {{"status_code", 400}, {"code", "503"}}, std::nullopt, {},
     "ProviderInvalidArgsError"},
    {"ReplyStatusWithoutAttribute", kBase, "", {}, 402, {}, "ProviderAuthError"},
    // Codes and message rows.
    {"ContextLengthCode", kBase, "", {{"code", "context_length_exceeded"}}, 400, {}, "ContextOverflowError"},
    {"RateLimitNotSetIsInvalidArgs", kBase, "Rate limit is not set for this deployment", {}, std::nullopt, {},
     "ProviderInvalidArgsError"},
    {"RateLimitReached", kBase, "Rate limit reached for requests", {}, std::nullopt, {}, "ProviderRateLimitError"},
    {"MaximumContextLength", kBase, "The maximum context length is 8192 tokens, you requested 9000 tokens", {},
     std::nullopt, {}, "ContextOverflowError"},
    {"InputTooLong", kBase, "Input is too long for requested model", {}, std::nullopt, {}, "ContextOverflowError"},
    {"NoHealthyUpstream", kBase, "no healthy upstream", {}, std::nullopt, {}, "ProviderInternalError"},
    {"InvalidApiKey", kBase, "Incorrect API key provided: sk-***", {}, 401, {}, "ProviderAuthError"},
    {"SpendLimit", kBase, "Your spend limit has been reached for this month", {}, 429, {}, "ProviderBillingError"},
    {"ExceededQuotaIsRateLimit", kBase, "You exceeded the quota for this model", {}, std::nullopt, {},
     "ProviderRateLimitError"},
    // Exception names, after every other stage.
    {"ConflictByNameIsOverloaded", "openai.ConflictError", "", {}, 409, {}, "ProviderOverloadedError"},
    {"ContentFilterByName", "openai.ContentFilterFinishReasonError", "", {}, std::nullopt, {},
     "ProviderInvalidArgsError"},
    {"SubclassNameDoesNotMatch", "acme.RateLimitError", "", {}, std::nullopt, {}, ""},
    {"EmptyTextMatchesNothing", kBase, "", {}, std::nullopt, {}, ""},
};

class OpenAIStrategyTest : public ::testing::TestWithParam<StrategyCase> {};
TEST_P(OpenAIStrategyTest, Resolves) {
  EXPECT_EQ(testing::resolved(OpenAIExtractionStrategy(), GetParam()), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Rows, OpenAIStrategyTest, ::testing::ValuesIn(kOpenAICases), testing::case_name);

TEST(OpenAIStrategyTest, TablesAndVariants) {
  EXPECT_EQ(OPENAI_EXCEPTION_MAPPING().size(), 11u);
  EXPECT_EQ(OPENAI_RESPONSE_DETAIL_MAPPING().size(), 5u);
  EXPECT_EQ(OPENAI_MESSAGE_PATTERN_MAPPING().size(), 20u);
  // The class holds copies, and every pattern compiles.
  OpenAIExtractionStrategy strategy;
  // The accessor returns a table at a different address from the global one. Changing the global
  // table after construction therefore does not reach this instance.
  EXPECT_NE(&strategy.message_pattern_mapping(), &OPENAI_MESSAGE_PATTERN_MAPPING());
  for (const auto& [key, factory] : strategy.message_pattern_mapping()) {
    // Each key is compiled case-insensitively. A pattern that fails to compile shows up here, with
    // the failing key printed.
    EXPECT_NO_THROW(core::Regex(std::get<std::string>(key), {.ignore_case = true})) << std::get<std::string>(key);
  }

  // A case with a `no_organization` code and a reply status of 401. It checks that the built auth
  // error carries the organization hint in its text and the matched code as `response_detail`.
  StrategyCase no_org{"", "openai.AuthenticationError", "", {{"code", "no_organization"}}, 401};
  auto built = strategy.parse(testing::raw_error(no_org), "OpenAILMInvoker");
  // `error_cast` yields null when the built error is not a `ProviderAuthError`; the assert stops
  // the test before it is dereferenced.
  const auto* auth = error_cast<ProviderAuthError>(built);
  ASSERT_NE(auth, nullptr);
  EXPECT_NE(std::string(auth->what()).find("Ensure the API key belongs to a valid organization."), std::string::npos);
  EXPECT_EQ(auth->debug_info()["response_detail"], "no_organization");

  // The matched pattern itself is the debug value of the message stage.
  StrategyCase upstream{"", kBase, "no healthy upstream"};
  // The expected value includes the `(?i)` prefix and the `\s+` gaps, so the debug entry is the
  // stored pattern, not the matched text.
  EXPECT_EQ(testing::debug_of(strategy, upstream)["message"], R"((?i).*no\s+healthy\s+upstream.*)");

  // An error an invoker builds from an error embedded in a reply.
  auto embedded = std::make_exception_ptr(
      utils::build_openai_embedded_error("Rate limit reached for requests", "rate_limit_exceeded", "429"));
  // The status is passed as the text "429", and the message alone would also match a rate-limit
  // pattern, so this only proves the result class.
  EXPECT_EQ(testing::resolved_name(strategy.parse(embedded, "Inv")), "ProviderRateLimitError");
}

}  // namespace
}  // namespace tazu::inference::exceptions::extractor_strategy
