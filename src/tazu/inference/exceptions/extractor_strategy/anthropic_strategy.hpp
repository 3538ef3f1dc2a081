// Classifies the failures of the Anthropic client library by the error type
// in the reply body, two message patterns, the HTTP status and the class name.
//   AnthropicExtractionStrategy strategy;
//   std::exception_ptr e = strategy.parse(raw, "AnthropicLMInvoker");  // null: not recognised
#pragma once
#include <string_view>

#include "tazu/inference/exceptions/extractor_strategy/extractor_strategy.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

// "anthropic.<Class>" to error class, 8 rows.
const ErrorMapping& ANTHROPIC_EXCEPTION_MAPPING();
// Prompt-too-long to ContextOverflowError, low credit balance to ProviderBillingError.
const ErrorMapping& ANTHROPIC_MESSAGE_PATTERN_MAPPING();
// Body error type ("overloaded_error", "api_error") to error class.
const ErrorMapping& ANTHROPIC_RESPONSE_DETAIL_MAPPING();

// Reads the raw error's attributes "body" and "status_code" (for an error
// without them, the body and status of the HTTP reply it carries).
// Stateless; one instance serves concurrent calls.
class AnthropicExtractionStrategy : public BaseExtractionStrategy {
 public:
  static constexpr std::string_view kClassName = "AnthropicExtractionStrategy";
  std::string_view class_name() const override { return kClassName; }

  const ErrorMapping& exception_mapping() const override;
  const ErrorMapping& message_pattern_mapping() const override;
  const ErrorMapping& response_detail_mapping() const override;

  // body["error"]["type"] when it is a text.
  std::optional<std::string> _extract_response_detail(const std::exception_ptr& error) const override;
  // The integer "status_code"; a status held as text is none.
  std::optional<int> _extract_status_code(const std::exception_ptr& error) const override;
};

}  // namespace tazu::inference::exceptions::extractor_strategy
