/*
 * Checks the TypeSafe strategy, which builds on the OpenRouter body readers. The order is body
 * limit source, then body error type, then a first-line marker in the message, then the integer
 * `status` or reply status, then exception names. The last test checks that the derived status and
 * name tables keep their base rows in place and have the expected sizes.
 */
#include "tazu/inference/exceptions/extractor_strategy/typesafe_strategy.hpp"

#include <gtest/gtest.h>

#include "tests/inference/exceptions/extractor_strategy/strategy_case.hpp"

namespace tazu::inference::exceptions::extractor_strategy {
namespace {

using testing::StrategyCase;

// Module prefix for the SDK's exception names. Names are matched in full, so the prefix must be
// exact.
const std::string kSdk = "typesafe_sdk._core.errors.";
const std::string kStatusError = kSdk + "TypeSafeAPIStatusError";

// Only an integer status counts, so "402" as text resolves to nothing. An unknown limit source
// shadows the error type, while an empty one does not. A body that is not a mapping gives nothing.
// "MAX_TOKENS_EXCEEDED" matches in any case, but only on the first line. The `httpx2` timeout has
// a row here, while the `httpx` one and look-alike subclass names stay unresolved.
const StrategyCase kTypeSafeCases[] = {
    {"Status402IsBilling", kStatusError, "", {{"status", 402}}, std::nullopt, {}, "ProviderBillingError"},
    {"Status408IsTimeout", kStatusError, "", {{"status", 408}}, std::nullopt, {}, "APITimeoutError"},
    {"Status504IsTimeout", kStatusError, "", {{"status", 504}}, std::nullopt, {}, "APITimeoutError"},
    {"Status413IsOverflow", kStatusError, "", {{"status", 413}}, std::nullopt, {}, "ContextOverflowError"},
    {"Status529IsOverloaded", kStatusError, "", {{"status", 529}}, std::nullopt, {}, "ProviderOverloadedError"},
    {"Status418FallsToName", kSdk + "TypeSafeInternalServerError", "", {{"status", 418}}, std::nullopt, {},
     "ProviderInternalError"},
    {"DigitStatusIsNoStatus", kStatusError, "", {{"status", "402"}}, std::nullopt, {}, ""},
    {"ReplyStatusWithoutAttribute", kStatusError, "", {}, 413, {}, "ContextOverflowError"},
    {"BudgetBeatsBillingStatus", kStatusError, "",
     {{"status", 402}, {"body", {{"error", {{"metadata", {{"limit_source", "openrouter_in_flight_budget"}}}}}}}},
     std::nullopt, {}, "ProviderRateLimitError"},
    {"SizeErrorTypeBeatsStatus", kStatusError, "", {{"status", 400}, {"body", {{"detail", {{"error_type", "string_too_long"}}}}}},
     std::nullopt, {}, "ContextOverflowError"},
    {"UnknownLimitSourceShadowsErrorType", kStatusError, "",
     {{"body", {{"metadata", {{"limit_source", "other"}, {"error_type", "image_not_found"}}}}}}, std::nullopt, {}, ""},
    {"EmptyLimitSourceFallsBackToErrorType", kStatusError, "",
     {{"body", {{"metadata", {{"limit_source", ""}, {"error_type", "image_not_found"}}}}}}, std::nullopt, {},
     "ProviderInvalidArgsError"},
    {"BodyNotAMapping", kStatusError, "", {{"body", "refusal"}}, std::nullopt, {}, ""},
    {"MarkerInCapitalsBeatsStatus", kStatusError, "Request failed: MAX_TOKENS_EXCEEDED", {{"status", 400}},
     std::nullopt, {}, "ContextOverflowError"},
    {"MarkerOnSecondLineOnly", kStatusError, "Request failed\nmax_tokens_exceeded", {{"status", 400}}, std::nullopt,
     {}, "ProviderInvalidArgsError"},
    {"StatusBeatsClassName", kSdk + "TypeSafeInternalServerError", "", {{"status", 503}}, std::nullopt, {},
     "ProviderOverloadedError"},
    {"TimeoutByName", kSdk + "TypeSafeAPITimeoutError", "", {}, std::nullopt, {}, "APITimeoutError"},
    {"ResponseValidationByName", kSdk + "TypeSafeAPIResponseValidationError", "", {}, std::nullopt, {},
     "ProviderInternalError"},
    {"Httpx2ReadTimeout", "httpx2.ReadTimeout", "", {}, std::nullopt, {}, "APITimeoutError"},
    {"HttpxReadTimeoutIsLeftToCommon", "httpx.ReadTimeout", "", {}, std::nullopt, {}, ""},
    {"SubclassOfListedName", "acme.TypeSafeAPITimeoutError", "", {}, std::nullopt, {}, ""},
};

class TypeSafeStrategyTest : public ::testing::TestWithParam<StrategyCase> {};
TEST_P(TypeSafeStrategyTest, Resolves) {
  EXPECT_EQ(testing::resolved(TypeSafeExtractionStrategy(), GetParam()), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Rows, TypeSafeStrategyTest, ::testing::ValuesIn(kTypeSafeCases), testing::case_name);

// 402 keeps its base position even though the result differs here. The name table starts with the
// `httpx2` rows, `PoolTimeout` at index 9, and the detail table holds 11 rows.
TEST(TypeSafeStrategyTest, DerivedTables) {
  ASSERT_EQ(TYPESAFE_STATUS_CODE_MAPPING().size(), 13u);
  EXPECT_EQ(std::get<int>(TYPESAFE_STATUS_CODE_MAPPING()[3].first), 402);  // keeps the base row's place
  const auto& names = TYPESAFE_EXCEPTION_MAPPING();
  ASSERT_EQ(names.size(), 14u);
  EXPECT_EQ(std::get<std::string>(names[0].first), "httpx2.RemoteProtocolError");
  EXPECT_EQ(std::get<std::string>(names[9].first), "httpx2.PoolTimeout");
  EXPECT_EQ(TypeSafeExtractionStrategy().response_detail_mapping().size(), 11u);
}

}  // namespace
}  // namespace tazu::inference::exceptions::extractor_strategy
