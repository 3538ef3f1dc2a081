// The extractor for errors raised through LangChain models: the LangChain
// error code first, then the OpenAI, Anthropic, Bedrock, Cohere and Google
// tables, then the common transport rules.
//   LangChainErrorExtractor extractor;
//   std::exception_ptr e = extractor.resolve(raw, "LangChainLMInvoker");
#pragma once
#include <string_view>

#include "tazu/inference/exceptions/error_extractor/error_extractor.hpp"

namespace tazu::inference::exceptions::error_extractor {

// Holds no mutable state: share freely.
class LangChainErrorExtractor : public BaseErrorExtractor {
 public:
  static constexpr std::string_view kClassName = "LangChainErrorExtractor";
  // Fresh instances of the seven strategies, in order.
  LangChainErrorExtractor();
  std::string_view class_name() const override { return kClassName; }
};

}  // namespace tazu::inference::exceptions::error_extractor
