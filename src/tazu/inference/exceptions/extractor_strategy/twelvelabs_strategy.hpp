// Classifies the failures of the TwelveLabs client library by two
// context-length message patterns and the "twelvelabs.<Class>" name.
//   TwelveLabsExtractionStrategy strategy;
//   std::exception_ptr e = strategy.parse(raw, "TwelveLabsEMInvoker");  // null: not recognised
#pragma once
#include <string_view>

#include "tazu/inference/exceptions/extractor_strategy/extractor_strategy.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

// "twelvelabs.<Class>" to error class, 11 rows.
const ErrorMapping& TWELVELABS_EXCEPTION_MAPPING();
// Message pattern to error class, 2 rows, tried in order.
const ErrorMapping& TWELVELABS_MESSAGE_PATTERN_MAPPING();

// Tables only: the base stages run them. Stateless; one instance serves
// concurrent calls.
class TwelveLabsExtractionStrategy : public BaseExtractionStrategy {
 public:
  static constexpr std::string_view kClassName = "TwelveLabsExtractionStrategy";
  std::string_view class_name() const override { return kClassName; }

  const ErrorMapping& exception_mapping() const override;
  const ErrorMapping& message_pattern_mapping() const override;
};

}  // namespace tazu::inference::exceptions::extractor_strategy
