/*
 * Checks the registry that maps each model provider to an error-extractor class. `EXTRACTOR_MAP`
 * is an ordered list of provider and class pairs, and `get_error_extractor` returns the registered
 * class or else the common one. Each class's `create` builds a new extractor whose strategies run
 * in order and end with the common strategy. The tests resolve raw errors built with the shared
 * strategy-case helpers, including the case where one provider's extractor maps an HTTP 402
 * differently from another's.
 */
#include "tazu/inference/exceptions/error_extractor/error_extractor_registry.hpp"

#include <gtest/gtest.h>

#include <set>

#include "tazu/inference/exceptions/error_catalogue.hpp"
#include "tests/inference/exceptions/extractor_strategy/strategy_case.hpp"

namespace tazu::inference::exceptions::error_extractor {
namespace {

using extractor_strategy::testing::raw_error;
using extractor_strategy::testing::resolved_name;
using schema::ModelProvider;

// Lists the class name of each strategy held by an extractor, in the order the extractor tries
// them.
std::vector<std::string> strategy_names(const BaseErrorExtractor& extractor) {
  std::vector<std::string> names;
  for (const auto& s : extractor._extractors()) names.emplace_back(s->class_name());
  return names;
}

TEST(ErrorExtractorRegistryTest, EntriesInOrderEachEndingWithOneCommonStrategy) {
  struct Row {
    ModelProvider provider;
    std::string name;
    std::vector<std::string> strategies;  // without the common strategy
  };
  const std::string openai = "OpenAIExtractionStrategy";
  // Rows are in the same order as the registry, so each index is compared with the map entry at
  // the same position.
  const std::vector<Row> rows = {
      {ModelProvider::ANTHROPIC, "AnthropicErrorExtractor", {"AnthropicExtractionStrategy"}},
      {ModelProvider::AZURE_OPENAI, "OpenAIErrorExtractor", {openai}},
      {ModelProvider::BEDROCK, "BedrockErrorExtractor", {"BedrockExtractionStrategy"}},
      {ModelProvider::COHERE, "CohereErrorExtractor", {"CohereExtractionStrategy"}},
      {ModelProvider::DATASAUR, "OpenAIErrorExtractor", {openai}},
      {ModelProvider::DEEPSEEK, "OpenAIErrorExtractor", {openai}},
      {ModelProvider::GOOGLE, "GoogleErrorExtractor", {"GoogleExtractionStrategy"}},
      {ModelProvider::JINA, "JinaErrorExtractor", {"JinaExtractionStrategy"}},
      {ModelProvider::LANGCHAIN,
       "LangChainErrorExtractor",
       {"LangChainExtractionStrategy", openai, "AnthropicExtractionStrategy", "BedrockExtractionStrategy",
        "CohereExtractionStrategy", "GoogleExtractionStrategy"}},
      {ModelProvider::LITELLM, "LiteLLMErrorExtractor", {"LiteLLMExtractionStrategy"}},
      {ModelProvider::OPENAI, "OpenAIErrorExtractor", {openai}},
      {ModelProvider::OPENAI_CHAT_COMPLETIONS,
       "OpenRouterOpenAIErrorExtractor",
       {"OpenRouterOpenAIExtractionStrategy", openai}},
      {ModelProvider::OPENROUTER,
       "TypeSafeErrorExtractor",
       {"TypeSafeExtractionStrategy", "OpenRouterOpenAIExtractionStrategy"}},
      {ModelProvider::PORTKEY, "OpenAIErrorExtractor", {openai}},
      {ModelProvider::SEA_LION, "OpenAIErrorExtractor", {openai}},
      {ModelProvider::TWELVELABS, "TwelveLabsErrorExtractor", {"TwelveLabsExtractionStrategy"}},
      {ModelProvider::TYPESAFE, "TypeSafeErrorExtractor", {"TypeSafeExtractionStrategy"}},
      {ModelProvider::VOYAGE, "VoyageErrorExtractor", {"VoyageExtractionStrategy"}},
      {ModelProvider::XAI, "XAIErrorExtractor", {"XAIExtractionStrategy"}},
  };
  const auto& map = EXTRACTOR_MAP();
  // Asserted so that the indexed loop below cannot read past the end of the map.
  ASSERT_EQ(map.size(), rows.size());
  std::set<const ExtractorClass*> distinct;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    EXPECT_EQ(map[i].first, row.provider) << i;
    // The lookup must return the same class object stored in the map, not only one with the same
    // name.
    EXPECT_EQ(get_error_extractor(row.provider), map[i].second) << row.name;
    EXPECT_EQ(map[i].second->name(), row.name);
    auto extractor = map[i].second->create();
    EXPECT_EQ(extractor->class_name(), row.name);
    auto expected = row.strategies;
    expected.push_back("CommonExtractionStrategy");
    EXPECT_EQ(strategy_names(*extractor), expected) << row.name;
    // The set is keyed by class address, so providers that share a name such as
    // "OpenAIErrorExtractor" still count separately.
    distinct.insert(map[i].second.get());
  }
  // Entries with the same strategies are still classes of their own.
  EXPECT_EQ(distinct.size(), rows.size());
}

TEST(ErrorExtractorRegistryTest, UnregisteredProvidersGetTheCommonExtractor) {
  // Providers not in the map fall back to the shared common extractor class.
  for (auto provider : {ModelProvider::ALIBABA, ModelProvider::DEEPINFRA, ModelProvider::GROQ,
                        ModelProvider::HUGGINGFACE, ModelProvider::MOONSHOTAI, ModelProvider::NOVITAAI,
                        ModelProvider::PERPLEXITY, ModelProvider::SNOWFLAKE, ModelProvider::TOGETHERAI,
                        ModelProvider::VLLM, ModelProvider::ZAI}) {
    EXPECT_EQ(get_error_extractor(provider), CommonErrorExtractor::extractor_class_value());
  }
  auto extractor = get_error_extractor(ModelProvider::GROQ)->create();
  // The common strategy recognises the "httpx.ConnectTimeout" type name as a timeout.
  EXPECT_EQ(resolved_name(extractor->resolve(raw_error({"", "httpx.ConnectTimeout", ""}), "GroqLMInvoker")),
            "APITimeoutError");
  // An unknown type falls back to `InvokerRuntimeError`.
  EXPECT_EQ(resolved_name(extractor->resolve(raw_error({"", "acme.Oops", "?"}), "GroqLMInvoker")),
            "InvokerRuntimeError");
}

TEST(ErrorExtractorRegistryTest, FreshInstancesAndInvokerErrorsPassUnchanged) {
  auto cls = get_error_extractor(ModelProvider::OPENAI);
  auto a = cls->create();
  auto b = cls->create();
  // Two `create` calls on the same class give separate strategy objects, so no strategy state is
  // shared between extractors.
  EXPECT_NE(a->_extractors()[0].get(), b->_extractors()[0].get());

  auto all = get_all_provider_extractors();
  // One extractor per map entry, 19 in all, in map order from Anthropic to XAI.
  ASSERT_EQ(all.size(), 19u);
  EXPECT_EQ(all.front()->class_name(), "AnthropicErrorExtractor");
  EXPECT_EQ(all.back()->class_name(), "XAIErrorExtractor");
  auto again = get_all_provider_extractors();
  // A second call builds new instances instead of returning cached ones.
  EXPECT_NE(all.front().get(), again.front().get());

  auto invoker_error = std::make_exception_ptr(ProviderRateLimitError({.class_name = "Inv"}));
  // An error that is already an invoker error comes back as the same `exception_ptr` from every
  // extractor, whatever invoker name is passed.
  for (const auto& extractor : all) EXPECT_EQ(extractor->resolve(invoker_error, "Other"), invoker_error);
}

TEST(ErrorExtractorRegistryTest, QuotaVersusRateLimitThroughTheOpenRouterEntries) {
  // OpenRouter: a 402 is billing, but the in-flight budget is a rate limit.
  auto openrouter = get_error_extractor(ModelProvider::OPENROUTER)->create();
  // Response body that marks the limit as coming from the in-flight budget, which the OpenRouter
  // strategy treats as a rate limit.
  const Json budget = {{"error", {{"metadata", {{"limit_source", "openrouter_in_flight_budget"}}}}}};
  EXPECT_EQ(resolved_name(openrouter->resolve(raw_error({"", "openai.APIStatusError", "", {}, 402}), "Inv")),
            "ProviderBillingError");
  EXPECT_EQ(resolved_name(openrouter->resolve(raw_error({"", "openai.APIStatusError", "", {}, 402, budget}), "Inv")),
            "ProviderRateLimitError");
  // OpenAI: 402 stays an auth error.
  auto openai = get_error_extractor(ModelProvider::OPENAI)->create();
  // The OpenAI extractor has no billing mapping for this status and resolves it as an auth error.
  EXPECT_EQ(resolved_name(openai->resolve(raw_error({"", "openai.APIStatusError", "", {}, 402}), "Inv")),
            "ProviderAuthError");
}

}  // namespace
}  // namespace tazu::inference::exceptions::error_extractor
