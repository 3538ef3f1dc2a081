#include "tazu/inference/exceptions/error_extractor/error_extractor_registry.hpp"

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

ExtractorMap build_map() {
  const auto openai = [] { return make_provider_extractor(strategy_class<es::OpenAIExtractionStrategy>()); };
  return {
      {ModelProvider::ANTHROPIC, make_provider_extractor(strategy_class<es::AnthropicExtractionStrategy>())},
      {ModelProvider::AZURE_OPENAI, openai()},
      {ModelProvider::BEDROCK, make_provider_extractor(strategy_class<es::BedrockExtractionStrategy>())},
      {ModelProvider::COHERE, make_provider_extractor(strategy_class<es::CohereExtractionStrategy>())},
      {ModelProvider::DATASAUR, openai()},
      {ModelProvider::DEEPSEEK, openai()},
      {ModelProvider::GOOGLE, make_provider_extractor(strategy_class<es::GoogleExtractionStrategy>())},
      {ModelProvider::JINA, make_provider_extractor(strategy_class<es::JinaExtractionStrategy>())},
      {ModelProvider::LANGCHAIN, make_provider_extractor({
                                     strategy_class<es::LangChainExtractionStrategy>(),
                                     strategy_class<es::OpenAIExtractionStrategy>(),
                                     strategy_class<es::AnthropicExtractionStrategy>(),
                                     strategy_class<es::BedrockExtractionStrategy>(),
                                     strategy_class<es::CohereExtractionStrategy>(),
                                     strategy_class<es::GoogleExtractionStrategy>(),
                                 })},
      {ModelProvider::LITELLM, make_provider_extractor(strategy_class<es::LiteLLMExtractionStrategy>())},
      {ModelProvider::OPENAI, openai()},
      {ModelProvider::OPENAI_CHAT_COMPLETIONS, make_provider_extractor({
                                                   strategy_class<es::OpenRouterOpenAIExtractionStrategy>(),
                                                   strategy_class<es::OpenAIExtractionStrategy>(),
                                               })},
      {ModelProvider::OPENROUTER, make_provider_extractor({
                                      strategy_class<es::TypeSafeExtractionStrategy>(),
                                      strategy_class<es::OpenRouterOpenAIExtractionStrategy>(),
                                  })},
      {ModelProvider::PORTKEY, openai()},
      {ModelProvider::SEA_LION, openai()},
      {ModelProvider::TWELVELABS, make_provider_extractor(strategy_class<es::TwelveLabsExtractionStrategy>())},
      {ModelProvider::TYPESAFE, make_provider_extractor(strategy_class<es::TypeSafeExtractionStrategy>())},
      {ModelProvider::VOYAGE, make_provider_extractor(strategy_class<es::VoyageExtractionStrategy>())},
      {ModelProvider::XAI, make_provider_extractor(strategy_class<es::XAIExtractionStrategy>())},
  };
}

}  // namespace

const ExtractorMap& EXTRACTOR_MAP() {
  static const ExtractorMap map = build_map();
  return map;
}

std::shared_ptr<const ExtractorClass> get_error_extractor(schema::ModelProvider provider) {
  for (const auto& [key, cls] : EXTRACTOR_MAP()) {
    if (key == provider) return cls;
  }
  return CommonErrorExtractor::extractor_class_value();
}

std::vector<std::unique_ptr<BaseErrorExtractor>> get_all_provider_extractors() {
  std::vector<std::unique_ptr<BaseErrorExtractor>> out;
  out.reserve(EXTRACTOR_MAP().size());
  for (const auto& entry : EXTRACTOR_MAP()) out.push_back(entry.second->create());
  return out;
}

}  // namespace tazu::inference::exceptions::error_extractor
