/*
 * Checks the Google extraction strategy, which reads the status from the integer code attribute
 * or, when that is missing, from the reply status. The strategy appends 504 as APITimeoutError to
 * its status table. Message phrases win over status only when complete: an input token count
 * overflow needs the numbers in parentheses. A quota message that mentions billing beats status
 * 429. Otherwise type names such as NotFound, BadGateway and Aborted decide.
 */
#include "tazu/inference/exceptions/extractor_strategy/google_strategy.hpp"

#include <gtest/gtest.h>

#include "tests/inference/exceptions/extractor_strategy/strategy_case.hpp"

namespace tazu::inference::exceptions::extractor_strategy {
namespace {

using testing::StrategyCase;

// Every row's type name starts with this module path.
const std::string kErrors = "google.genai.errors.";

// Without the counts, the token message falls to status 400, and a text code "404" gives no status
// at all.
const StrategyCase kGoogleCases[] = {
    {"GatewayTimeoutStatus", kErrors + "APIError", "", {{"code", 504}}, std::nullopt, {}, "APITimeoutError"},
    {"QuotaAndBillingBeatsStatus", kErrors + "ClientError",
     "You exceeded your current quota, please check your plan and billing details.", {{"code", 429}}, std::nullopt,
     {}, "ProviderBillingError"},
    {"InputTokenCountOverflow", kErrors + "ClientError",
     "The input token count (1200000) exceeds the maximum number of tokens allowed (1048576).", {{"code", 400}},
     std::nullopt, {}, "ContextOverflowError"},
    {"InputTokenWithoutCountIsStatus", kErrors + "ClientError",
     "The input token count exceeds the maximum number of tokens allowed.", {{"code", 400}}, std::nullopt, {},
     "ProviderInvalidArgsError"},
    {"PayloadSize", kErrors + "ClientError", "Request payload size exceeds the limit: 20971520 bytes.", {},
     std::nullopt, {}, "ContextOverflowError"},
    {"NotFoundByStatus", kErrors + "NotFound", "", {{"code", 404}}, std::nullopt, {}, "ModelNotFoundError"},
    {"NotFoundByName", kErrors + "NotFound", "", {}, std::nullopt, {}, "ModelNotFoundError"},
    {"BadGatewayByName", kErrors + "BadGateway", "", {{"code", 502}}, std::nullopt, {}, "ProviderInternalError"},
    {"AbortedByName", kErrors + "Aborted", "", {{"code", 409}}, std::nullopt, {}, "ProviderInvalidArgsError"},
    {"TextCodeHasNoStatus", kErrors + "APIError", "", {{"code", "404"}}, std::nullopt, {}, ""},
    {"ReplyStatusWithoutCode", kErrors + "ServerError", "", {}, 504, {}, "APITimeoutError"},
    {"PhraseOnSecondLine", kErrors + "APIError", "Bad request\npayload size exceeds the limit", {}, std::nullopt, {},
     ""},
};

class GoogleStrategyTest : public ::testing::TestWithParam<StrategyCase> {};
TEST_P(GoogleStrategyTest, Resolves) {
  EXPECT_EQ(testing::resolved(GoogleExtractionStrategy(), GetParam()), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Rows, GoogleStrategyTest, ::testing::ValuesIn(kGoogleCases), testing::case_name);

// The ten default entries come first, so the appended 504 sits at index 10 of 11.
TEST(GoogleStrategyTest, StatusTableAppends504) {
  ASSERT_EQ(GOOGLE_STATUS_CODE_MAPPING().size(), 11u);
  EXPECT_EQ(std::get<int>(GOOGLE_STATUS_CODE_MAPPING()[10].first), 504);
  EXPECT_EQ(GOOGLE_EXCEPTION_MAPPING().size(), 16u);
}

}  // namespace
}  // namespace tazu::inference::exceptions::extractor_strategy
