// Classifies errors raised through LangChain models by their LangChain error
// code alone ("MODEL_RATE_LIMIT", ...). Provider errors that pass through
// LangChain are left to the provider strategies that follow it.
//   LangChainExtractionStrategy strategy;
//   std::exception_ptr e = strategy.parse(raw, "LangChainLMInvoker");  // null: no known code
#pragma once
#include <string_view>

#include "tazu/inference/exceptions/extractor_strategy/extractor_strategy.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

// LangChain error code to error class, 7 rows.
const ErrorMapping& LANGCHAIN_RESPONSE_DETAIL_MAPPING();

// Reads the raw error's attribute "error_code". Stateless; one instance
// serves concurrent calls.
class LangChainExtractionStrategy : public BaseExtractionStrategy {
 public:
  static constexpr std::string_view kClassName = "LangChainExtractionStrategy";
  std::string_view class_name() const override { return kClassName; }

  const ErrorMapping& response_detail_mapping() const override;
  // "error_code" when it is a text.
  std::optional<std::string> _extract_response_detail(const std::exception_ptr& error) const override;
};

}  // namespace tazu::inference::exceptions::extractor_strategy
