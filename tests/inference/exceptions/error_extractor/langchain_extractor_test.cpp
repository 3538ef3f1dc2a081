/*
 * Checks that `LangChainErrorExtractor` tries its strategies in a fixed order, starting with
 * LangChain's own and ending with the common one, and that the registry's LangChain entry resolves
 * every test case to the same class. Each row pairs a raw error built by the shared strategy-case
 * helper with the expected resolved type name. It also checks that the LangChain error code ends
 * up in the debug info, and that a transport timeout from the library's own HTTP client maps to a
 * timeout.
 */
#include "tazu/inference/exceptions/error_extractor/langchain_extractor.hpp"

#include <gtest/gtest.h>

#include "tazu/inference/exceptions/error_extractor/error_extractor_registry.hpp"
#include "tazu/net/transport_error.hpp"
#include "tests/inference/exceptions/extractor_strategy/strategy_case.hpp"

namespace tazu::inference::exceptions::error_extractor {
namespace {

using extractor_strategy::testing::raw_error;
using extractor_strategy::testing::resolved_name;
using extractor_strategy::testing::StrategyCase;

std::vector<std::string> strategy_names(const BaseErrorExtractor& extractor) {
  std::vector<std::string> names;
  for (const auto& s : extractor._extractors()) names.emplace_back(s->class_name());
  return names;
}

TEST(LangChainErrorExtractorTest, StrategiesInOrderAndSameResultsAsRegistry) {
  LangChainErrorExtractor extractor;
  const std::vector<std::string> expected = {
      "LangChainExtractionStrategy", "OpenAIExtractionStrategy", "AnthropicExtractionStrategy",
      "BedrockExtractionStrategy",   "CohereExtractionStrategy", "GoogleExtractionStrategy",
      "CommonExtractionStrategy"};
  EXPECT_EQ(strategy_names(extractor), expected);
  auto registered = get_error_extractor(schema::ModelProvider::LANGCHAIN)->create();
  EXPECT_EQ(registered->class_name(), "LangChainErrorExtractor");
  EXPECT_EQ(strategy_names(*registered), expected);
  // The registry entry is a generated class with the same name and strategies, not an instance of
  // `LangChainErrorExtractor`.
  EXPECT_EQ(dynamic_cast<const LangChainErrorExtractor*>(registered.get()), nullptr);

  const std::vector<std::pair<StrategyCase, std::string>> rows = {
      // The LangChain code wins over a later strategy's name and text.
      {{"", "openai.AuthenticationError", "Incorrect API key provided", {{"error_code", "MODEL_RATE_LIMIT"}}},
       "ProviderRateLimitError"},
      {{"", "x.Error", "", {{"error_code", "OUTPUT_PARSING_FAILURE"}}}, "ProviderInternalError"},
      {{"", "x.Error", "", {{"error_code", "NOPE"}}}, "InvokerRuntimeError"},
      {{"", "openai.NotFoundError", ""}, "ModelNotFoundError"},
      // An Anthropic error whose text matches an OpenAI pattern: OpenAI comes first.
      {{"", "anthropic.NotFoundError", "Rate limit reached for requests"}, "ProviderRateLimitError"},
      {{"", "google.genai.errors.DeadlineExceeded", ""}, "APITimeoutError"},
      {{"", "httpx.ReadTimeout", ""}, "APITimeoutError"},
  };
  for (const auto& [c, type] : rows) {
    const auto raw = raw_error(c);
    EXPECT_EQ(resolved_name(extractor.resolve(raw, "LangChainLMInvoker")), type) << c.type << " " << c.message;
    EXPECT_EQ(resolved_name(registered->resolve(raw, "LangChainLMInvoker")), type) << c.type;
  }
  auto built = extractor.resolve(raw_error(rows[0].first), "LangChainLMInvoker");
  // The LangChain code that drove the mapping is kept in the debug info under `response_detail`.
  EXPECT_EQ(error_cast<BaseInvokerError>(built)->debug_info()["response_detail"], "MODEL_RATE_LIMIT");
  // A real transport failure of our own HTTP client.
  auto timeout = std::make_exception_ptr(net::TransportError(net::TransportErrorKind::ReadTimeout, "timed out"));
  EXPECT_EQ(resolved_name(extractor.resolve(timeout, "LangChainLMInvoker")), "APITimeoutError");
}

}  // namespace
}  // namespace tazu::inference::exceptions::error_extractor
