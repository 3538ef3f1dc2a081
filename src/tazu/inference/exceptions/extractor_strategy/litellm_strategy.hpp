// Classifies the failures of the LiteLLM client library by the "litellm.<Class>"
// name alone (it never yields a context overflow).
//   LiteLLMExtractionStrategy strategy;
//   std::exception_ptr e = strategy.parse(raw, "LiteLLMLMInvoker");  // null: not recognised
#pragma once
#include <string_view>

#include "tazu/inference/exceptions/extractor_strategy/extractor_strategy.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

// "litellm.<Class>" to error class, 14 rows.
const ErrorMapping& LITELLM_EXCEPTION_MAPPING();

// Tables only: the base stages run them. Stateless; one instance serves
// concurrent calls.
class LiteLLMExtractionStrategy : public BaseExtractionStrategy {
 public:
  static constexpr std::string_view kClassName = "LiteLLMExtractionStrategy";
  std::string_view class_name() const override { return kClassName; }

  const ErrorMapping& exception_mapping() const override;
};

}  // namespace tazu::inference::exceptions::extractor_strategy
