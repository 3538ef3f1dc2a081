/*
 * Checks how the Jina strategy turns a raw provider error's HTTP status into an error class. Each
 * row is parsed through the shared `resolved` helper. Together the rows pin down which status wins
 * when several are present: a top-level `status` attribute first, then `response.status_code`,
 * then the reply's status. A final test fixes the size and order of the status table itself.
 */
#include "tazu/inference/exceptions/extractor_strategy/jina_strategy.hpp"

#include <gtest/gtest.h>

#include "tests/inference/exceptions/extractor_strategy/strategy_case.hpp"

namespace tazu::inference::exceptions::extractor_strategy {
namespace {

using testing::StrategyCase;

// Builds a row for an `aiohttp.ClientResponseError` that carries only an integer `status`
// attribute. There is no message and no HTTP reply, so the status alone must decide the result.
// The row is named after the number, for example "Status503".
StrategyCase status(int value, std::string expected) {
  return {"Status" + std::to_string(value), "aiohttp.ClientResponseError", "", {{"status", value}}, std::nullopt, {},
          std::move(expected)};
}

// 5xx statuses split between internal and overloaded, and 418, 499 and 600 have no row. Rows that
// carry no status also stay unresolved: a status of 0 hides `response.status_code` instead of
// falling back to it, and an empty `response` object blocks the reply's 500. A text "503" is not
// treated as a number.
const StrategyCase kJinaCases[] = {
    status(500, "ProviderInternalError"),
    status(501, "ProviderInternalError"),
    status(505, "ProviderInternalError"),
    status(528, "ProviderInternalError"),
    status(530, "ProviderInternalError"),
    status(599, "ProviderInternalError"),
    status(502, "ProviderOverloadedError"),
    status(503, "ProviderOverloadedError"),
    status(504, "ProviderOverloadedError"),
    status(529, "ProviderOverloadedError"),
    status(600, ""),
    status(499, ""),
    status(418, ""),
    status(404, "ModelNotFoundError"),
    status(402, "ProviderAuthError"),
    status(422, "ProviderInvalidArgsError"),
    status(429, "ProviderRateLimitError"),
    {"StatusBeatsResponse", "x.Error", "", {{"status", 503}, {"response", {{"status_code", 500}}}}, std::nullopt, {},
     "ProviderOverloadedError"},
    {"ResponseStatusCode", "httpx.HTTPStatusError", "", {{"response", {{"status_code", 502}}}}, std::nullopt, {},
     "ProviderOverloadedError"},
    {"ZeroStatusHidesResponse", "x.Error", "", {{"status", 0}, {"response", {{"status_code", 500}}}}, std::nullopt,
     {}, ""},
    {"EmptyResponseIsNone", "x.Error", "", {{"response", Json::object()}}, 500, {}, ""},
    {"TextStatusHasNoRow", "x.Error", "", {{"status", "503"}}, std::nullopt, {}, ""},
    {"ReplyStatus", "httpx.HTTPStatusError", "", {}, 503, {}, "ProviderOverloadedError"},
    {"NoStatusAtAll", "httpx.ConnectError", "refused", {}, std::nullopt, {}, ""},
};

class JinaStrategyTest : public ::testing::TestWithParam<StrategyCase> {};
TEST_P(JinaStrategyTest, Resolves) {
  EXPECT_EQ(testing::resolved(JinaExtractionStrategy(), GetParam()), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Rows, JinaStrategyTest, ::testing::ValuesIn(kJinaCases), testing::case_name);

// Table rows 0 to 99 run from 500 to 599, and seven more rows follow, starting at 404 and ending
// at 422. Reordering or inserting statuses shifts these positions.
TEST(JinaStrategyTest, TableOrder) {
  const auto& table = JINA_STATUS_CODE_MAPPING();
  ASSERT_EQ(table.size(), 107u);
  EXPECT_EQ(std::get<int>(table[0].first), 500);
  EXPECT_EQ(std::get<int>(table[99].first), 599);
  EXPECT_EQ(std::get<int>(table[100].first), 404);
  EXPECT_EQ(std::get<int>(table[106].first), 422);
}

}  // namespace
}  // namespace tazu::inference::exceptions::extractor_strategy
