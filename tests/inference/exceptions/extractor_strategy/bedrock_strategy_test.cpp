/*
 * Checks the Bedrock extraction strategy against a table of rows, each resolved through
 * testing::resolved and compared with the expected invoker error type name. The status is read
 * from response.ResponseMetadata.HTTPStatusCode in the attributes, or from the reply status when
 * those are absent. Message phrases about model identifiers and input length win over the status,
 * and type names decide last. A final test pins the sizes of the name and status tables.
 */
#include "tazu/inference/exceptions/extractor_strategy/bedrock_strategy.hpp"

#include <gtest/gtest.h>

#include "tests/inference/exceptions/extractor_strategy/strategy_case.hpp"

namespace tazu::inference::exceptions::extractor_strategy {
namespace {

using testing::StrategyCase;

// Most rows share this generic client error name, so only the status or the message can decide
// them.
const std::string kClientError = "botocore.exceptions.ClientError";

// The status is taken as JSON so that a row can pass the text "404", which never counts as a
// status.
Json aws_response(Json status) { return {{"response", {{"ResponseMetadata", {{"HTTPStatusCode", std::move(status)}}}}}}; }

// Bedrock's own seven-entry status table replaces the default, so 402 and 529 resolve nothing
// here. 422 has no row, so the ParamValidationError name decides. The length phrases must start on
// the first line, and "exceeded" needs a blank after it.
const StrategyCase kBedrockCases[] = {
    {"Status404IsInvalidArgs", kClientError, "Not here", aws_response(404), std::nullopt, {},
     "ProviderInvalidArgsError"},
    {"Status503IsInternal", kClientError, "", aws_response(503), std::nullopt, {}, "ProviderInternalError"},
    {"Status402HasNoRow", kClientError, "", aws_response(402), std::nullopt, {}, ""},
    {"Status529HasNoRow", kClientError, "", aws_response(529), std::nullopt, {}, ""},
    {"Status422FallsToName", "botocore.exceptions.ParamValidationError", "", aws_response(422), std::nullopt, {},
     "ProviderInvalidArgsError"},
    {"TextStatusHasNoRow", kClientError, "", aws_response("404"), std::nullopt, {}, ""},
    {"ReplyStatusStandsForDocument", kClientError, "", {}, 503, {}, "ProviderInternalError"},
    {"ResponseNotAMapping", kClientError, "", {{"response", "oops"}}, std::nullopt, {}, ""},
    {"MetadataNotAMapping", kClientError, "", {{"response", {{"ResponseMetadata", 5}}}}, std::nullopt, {}, ""},
    {"InvalidModelIdentifierBeatsStatus", kClientError, "The provided model identifier is invalid.",
     aws_response(404), std::nullopt, {}, "ModelNotFoundError"},
    {"MaxLengthBeatsStatus", kClientError, "Malformed input request: expected maxLength: 2048, actual: 9000",
     aws_response(400), std::nullopt, {}, "ContextOverflowError"},
    {"InputTooLongInCapitals", kClientError, "INPUT IS TOO LONG", {}, std::nullopt, {}, "ContextOverflowError"},
    {"RequestPayloadExceeds", kClientError, "Request payload exceeds the allowed size", {}, std::nullopt, {},
     "ContextOverflowError"},
    {"ExceededAtEndNeedsBlank", kClientError, "The prompt length exceeded", {}, std::nullopt, {}, ""},
    {"ExceededFollowedByWords", kClientError, "The prompt length exceeded the limit", {}, std::nullopt, {},
     "ContextOverflowError"},
    {"PhraseOnSecondLine", kClientError, "Bad\ninput is too long", {}, std::nullopt, {}, ""},
    {"ReadTimeoutByName", "botocore.exceptions.ReadTimeoutError", "Read timeout on endpoint", {}, std::nullopt, {},
     "APITimeoutError"},
    {"CapacityByName", "botocore.exceptions.CapacityNotAvailableError", "", {}, std::nullopt, {},
     "ProviderRateLimitError"},
    {"NoCredentialsByName", "botocore.exceptions.NoCredentialsError", "Unable to locate credentials", {},
     std::nullopt, {}, "ProviderAuthError"},
    {"NameCaseMatters", "botocore.exceptions.UnstubbedResponseError", "", {}, std::nullopt, {}, ""},
};

class BedrockStrategyTest : public ::testing::TestWithParam<StrategyCase> {};
TEST_P(BedrockStrategyTest, Resolves) {
  EXPECT_EQ(testing::resolved(BedrockExtractionStrategy(), GetParam()), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Rows, BedrockStrategyTest, ::testing::ValuesIn(kBedrockCases), testing::case_name);

// These counts fail whenever a row is added to or removed from either table.
TEST(BedrockStrategyTest, TableSizes) {
  EXPECT_EQ(BEDROCK_EXCEPTION_MAPPING().size(), 67u);
  EXPECT_EQ(BedrockExtractionStrategy().status_code_mapping().size(), 7u);
}

}  // namespace
}  // namespace tazu::inference::exceptions::extractor_strategy
