/*
 * Builds the table that names the extractor class for each provider and answers lookups from it.
 * Each entry of build_map comes from extractor<...>(), which lists the strategy classes through
 * strategies() and hands them to make_provider_extractor for validation and the appended common
 * strategy. EXTRACTOR_MAP builds the table on its first call and keeps it. get_error_extractor and
 * get_all_provider_extractors only read it, and a provider without an entry gets
 * CommonErrorExtractor's class.
 */
#include "tazu/inference/exceptions/error_extractor/error_extractor_registry.hpp"

#include <initializer_list>

#include "tazu/inference/exceptions/extractor_strategy/anthropic_strategy.hpp"
#include "tazu/inference/exceptions/extractor_strategy/bedrock_strategy.hpp"
#include "tazu/inference/exceptions/extractor_strategy/cohere_strategy.hpp"
#include "tazu/inference/exceptions/extractor_strategy/google_strategy.hpp"
#include "tazu/inference/exceptions/extractor_strategy/jina_strategy.hpp"
#include "tazu/inference/exceptions/extractor_strategy/langchain_strategy.hpp"
#include "tazu/inference/exceptions/extractor_strategy/litellm_strategy.hpp"
#include "tazu/inference/exceptions/extractor_strategy/openai_strategy.hpp"
#include "tazu/inference/exceptions/extractor_strategy/openrouter_strategy.hpp"
#include "tazu/inference/exceptions/extractor_strategy/twelvelabs_strategy.hpp"
#include "tazu/inference/exceptions/extractor_strategy/typesafe_strategy.hpp"
#include "tazu/inference/exceptions/extractor_strategy/voyage_strategy.hpp"
#include "tazu/inference/exceptions/extractor_strategy/xai_strategy.hpp"

namespace tazu::inference::exceptions::error_extractor {

namespace {

namespace es = extractor_strategy;
using schema::ModelProvider;

// The strategy classes of one entry, with room for the common strategy that
// make_provider_extractor appends, so that appending never moves the list
// while the factory still refers to its first element's name.
std::vector<StrategyClass> strategies(std::initializer_list<StrategyClass> classes) {
  std::vector<StrategyClass> out;
  out.reserve(classes.size() + 1);
  // Keeps the given order. That is the order in which the extractor asks its strategies, and it
  // makes the first class the one the extractor class is named after.
  out.insert(out.end(), classes.begin(), classes.end());
  return out;
}

// The pack expands left to right, so extractor<A, B>() lists A before B. A strategy list that
// make_provider_extractor rejects throws out of build_map, and so out of the first EXTRACTOR_MAP()
// call.
template <typename... Strategy>
std::shared_ptr<const ExtractorClass> extractor() {
  return make_provider_extractor(strategies({strategy_class<Strategy>()...}));
}

ExtractorMap build_map() {
  // Called once per entry, so each of the six providers that use it holds a distinct
  // ExtractorClass object, even though all of them carry the same name and strategy.
  const auto openai = [] { return extractor<es::OpenAIExtractionStrategy>(); };
  // The order here is the order get_all_provider_extractors returns. Keys must stay unique,
  // because a lookup returns the first matching entry and a later duplicate would never be
  // reached.
  return {
      {ModelProvider::ANTHROPIC, extractor<es::AnthropicExtractionStrategy>()},
      {ModelProvider::AZURE_OPENAI, openai()},
      {ModelProvider::BEDROCK, extractor<es::BedrockExtractionStrategy>()},
      {ModelProvider::COHERE, extractor<es::CohereExtractionStrategy>()},
      {ModelProvider::DATASAUR, openai()},
      {ModelProvider::DEEPSEEK, openai()},
      {ModelProvider::GOOGLE, extractor<es::GoogleExtractionStrategy>()},
      {ModelProvider::JINA, extractor<es::JinaExtractionStrategy>()},
      {ModelProvider::LANGCHAIN,
       extractor<es::LangChainExtractionStrategy, es::OpenAIExtractionStrategy, es::AnthropicExtractionStrategy,
                 es::BedrockExtractionStrategy, es::CohereExtractionStrategy, es::GoogleExtractionStrategy>()},
      {ModelProvider::LITELLM, extractor<es::LiteLLMExtractionStrategy>()},
      {ModelProvider::OPENAI, openai()},
      {ModelProvider::OPENAI_CHAT_COMPLETIONS,
       extractor<es::OpenRouterOpenAIExtractionStrategy, es::OpenAIExtractionStrategy>()},
      {ModelProvider::OPENROUTER,
       extractor<es::TypeSafeExtractionStrategy, es::OpenRouterOpenAIExtractionStrategy>()},
      {ModelProvider::PORTKEY, openai()},
      {ModelProvider::SEA_LION, openai()},
      {ModelProvider::TWELVELABS, extractor<es::TwelveLabsExtractionStrategy>()},
      {ModelProvider::TYPESAFE, extractor<es::TypeSafeExtractionStrategy>()},
      {ModelProvider::VOYAGE, extractor<es::VoyageExtractionStrategy>()},
      {ModelProvider::XAI, extractor<es::XAIExtractionStrategy>()},
  };
}

}  // namespace

const ExtractorMap& EXTRACTOR_MAP() {
  // A function-local static is initialised once, even under concurrent first calls. If build_map
  // throws, the static stays uninitialised and the next call tries again.
  static const ExtractorMap map = build_map();
  return map;
}

std::shared_ptr<const ExtractorClass> get_error_extractor(schema::ModelProvider provider) {
  // A linear scan over the 19 entries; the first key equal to provider wins.
  for (const auto& [key, cls] : EXTRACTOR_MAP()) {
    if (key == provider) return cls;
  }
  return CommonErrorExtractor::extractor_class_value();
}

std::vector<std::unique_ptr<BaseErrorExtractor>> get_all_provider_extractors() {
  std::vector<std::unique_ptr<BaseErrorExtractor>> out;
  out.reserve(EXTRACTOR_MAP().size());
  // Each create() call builds fresh strategy instances, so the returned extractors share no
  // strategy objects with one another or with extractors made elsewhere.
  for (const auto& entry : EXTRACTOR_MAP()) out.push_back(entry.second->create());
  return out;
}

}  // namespace tazu::inference::exceptions::error_extractor
