// Classifies the failures of the Cohere client library by two context-length
// message patterns and the "cohere.errors.<module>.<Class>" name.
//   CohereExtractionStrategy strategy;
//   std::exception_ptr e = strategy.parse(raw, "CohereEMInvoker");  // null: not recognised
#pragma once
#include <string_view>

#include "tazu/inference/exceptions/extractor_strategy/extractor_strategy.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

// "cohere.errors.<module>.<Class>" to error class, 12 rows.
const ErrorMapping& COHERE_EXCEPTION_MAPPING();
// Message pattern to error class, 2 rows, tried in order.
const ErrorMapping& COHERE_MESSAGE_PATTERN_MAPPING();

// Tables only: the base stages run them. Stateless; one instance serves
// concurrent calls.
class CohereExtractionStrategy : public BaseExtractionStrategy {
 public:
  static constexpr std::string_view kClassName = "CohereExtractionStrategy";
  std::string_view class_name() const override { return kClassName; }

  const ErrorMapping& exception_mapping() const override;
  const ErrorMapping& message_pattern_mapping() const override;
};

}  // namespace tazu::inference::exceptions::extractor_strategy
