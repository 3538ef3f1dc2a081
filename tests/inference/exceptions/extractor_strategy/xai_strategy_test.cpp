/*
 * Checks that the xAI strategy classifies an `AioRpcError` only by the text of its gRPC `code`
 * attribute, in the form "StatusCode.NAME". The message "rate limit reached", HTTP statuses, bare
 * names, numbers and nulls never decide a row.
 */
#include "tazu/inference/exceptions/extractor_strategy/xai_strategy.hpp"

#include <gtest/gtest.h>

#include "tests/inference/exceptions/extractor_strategy/strategy_case.hpp"

namespace tazu::inference::exceptions::extractor_strategy {
namespace {

using testing::StrategyCase;

// Every row shares a rate-limit message. Rows without a mapped code therefore show that the
// message is not used.
StrategyCase grpc(std::string name, Json code, std::string expected) {
  return {std::move(name), "grpc.aio.AioRpcError", "rate limit reached", {{"code", std::move(code)}}, std::nullopt,
          {}, std::move(expected)};
}

// 14 codes are mapped, several to conflict, auth or invalid-args classes. CANCELLED and UNKNOWN
// stay unresolved, as do the bare name, the number 14 and null.
const StrategyCase kXAICases[] = {
    grpc("Unavailable", "StatusCode.UNAVAILABLE", "APIConnectionError"),
    grpc("Internal", "StatusCode.INTERNAL", "ProviderInternalError"),
    grpc("DeadlineExceeded", "StatusCode.DEADLINE_EXCEEDED", "APITimeoutError"),
    grpc("InvalidArgument", "StatusCode.INVALID_ARGUMENT", "ProviderInvalidArgsError"),
    grpc("NotFound", "StatusCode.NOT_FOUND", "ModelNotFoundError"),
    grpc("PermissionDenied", "StatusCode.PERMISSION_DENIED", "ProviderAuthError"),
    grpc("Unauthenticated", "StatusCode.UNAUTHENTICATED", "ProviderAuthError"),
    grpc("ResourceExhausted", "StatusCode.RESOURCE_EXHAUSTED", "ProviderRateLimitError"),
    grpc("OutOfRange", "StatusCode.OUT_OF_RANGE", "ProviderInvalidArgsError"),
    grpc("AlreadyExists", "StatusCode.ALREADY_EXISTS", "ProviderConflictError"),
    grpc("Aborted", "StatusCode.ABORTED", "ProviderConflictError"),
    grpc("FailedPrecondition", "StatusCode.FAILED_PRECONDITION", "ProviderConflictError"),
    grpc("Unimplemented", "StatusCode.UNIMPLEMENTED", "ProviderInvalidArgsError"),
    grpc("DataLoss", "StatusCode.DATA_LOSS", "ProviderInternalError"),
    grpc("CancelledHasNoRow", "StatusCode.CANCELLED", ""),
    grpc("UnknownHasNoRow", "StatusCode.UNKNOWN", ""),
    grpc("BareNameHasNoRow", "UNAVAILABLE", ""),
    grpc("NumberHasNoRow", 14, ""),
    grpc("NullCode", nullptr, ""),
    // No gRPC status at all: an HTTP status or a matching message is ignored.
    {"HttpStatusIsIgnored", "grpc.aio.AioRpcError", "rate limit reached", {}, 429, {}, ""},
};

class XAIStrategyTest : public ::testing::TestWithParam<StrategyCase> {};
TEST_P(XAIStrategyTest, Resolves) {
  EXPECT_EQ(testing::resolved(XAIExtractionStrategy(), GetParam()), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Rows, XAIStrategyTest, ::testing::ValuesIn(kXAICases), testing::case_name);

// The debug entry is the raw code text that matched. The status table holds 14 rows, one per
// mapped row above.
TEST(XAIStrategyTest, DebugEntryIsTheStatusText) {
  EXPECT_EQ(testing::debug_of(XAIExtractionStrategy(), kXAICases[0])["response_detail"], "StatusCode.UNAVAILABLE");
  EXPECT_EQ(GRPC_STATUS_CODE_MAPPING().size(), 14u);
}

}  // namespace
}  // namespace tazu::inference::exceptions::extractor_strategy
