/*
 * Defines the LangChainErrorExtractor constructor, which hands the base class one fresh instance
 * of each of its strategies. It goes through the public base constructor, so extractor_class() of
 * such an extractor is nullptr.
 */
#include "tazu/inference/exceptions/error_extractor/langchain_extractor.hpp"

#include <memory>

#include "tazu/inference/exceptions/extractor_strategy/anthropic_strategy.hpp"
#include "tazu/inference/exceptions/extractor_strategy/bedrock_strategy.hpp"
#include "tazu/inference/exceptions/extractor_strategy/cohere_strategy.hpp"
#include "tazu/inference/exceptions/extractor_strategy/common_strategy.hpp"
#include "tazu/inference/exceptions/extractor_strategy/google_strategy.hpp"
#include "tazu/inference/exceptions/extractor_strategy/langchain_strategy.hpp"
#include "tazu/inference/exceptions/extractor_strategy/openai_strategy.hpp"

namespace tazu::inference::exceptions::error_extractor {

// This is the order in which resolve asks the strategies: the LangChain strategy first. The common
// strategy is listed last by hand because this list does not pass through make_provider_extractor,
// which would append it.
LangChainErrorExtractor::LangChainErrorExtractor()
    : BaseErrorExtractor({
          std::make_shared<const extractor_strategy::LangChainExtractionStrategy>(),
          std::make_shared<const extractor_strategy::OpenAIExtractionStrategy>(),
          std::make_shared<const extractor_strategy::AnthropicExtractionStrategy>(),
          std::make_shared<const extractor_strategy::BedrockExtractionStrategy>(),
          std::make_shared<const extractor_strategy::CohereExtractionStrategy>(),
          std::make_shared<const extractor_strategy::GoogleExtractionStrategy>(),
          std::make_shared<const extractor_strategy::CommonExtractionStrategy>(),
      }) {}

}  // namespace tazu::inference::exceptions::error_extractor
