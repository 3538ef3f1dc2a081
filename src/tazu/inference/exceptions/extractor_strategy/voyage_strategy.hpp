// Classifies the failures of the Voyage AI client library by a context-length
// message pattern and the "voyageai.error.<Class>" name.
//   VoyageExtractionStrategy strategy;
//   std::exception_ptr e = strategy.parse(raw, "VoyageEMInvoker");  // null: not recognised
#pragma once
#include <string_view>

#include "tazu/inference/exceptions/extractor_strategy/extractor_strategy.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

// "voyageai.error.<Class>" to error class, 10 rows.
const ErrorMapping& VOYAGE_EXCEPTION_MAPPING();
// Message pattern to error class, 1 row, tried in order.
const ErrorMapping& VOYAGE_MESSAGE_PATTERN_MAPPING();

// Tables only: the base stages run them. Stateless; one instance serves
// concurrent calls.
class VoyageExtractionStrategy : public BaseExtractionStrategy {
 public:
  static constexpr std::string_view kClassName = "VoyageExtractionStrategy";
  std::string_view class_name() const override { return kClassName; }

  const ErrorMapping& exception_mapping() const override;
  const ErrorMapping& message_pattern_mapping() const override;
};

}  // namespace tazu::inference::exceptions::extractor_strategy
