// Classifies the failures of the TypeSafe client library, called directly or
// through OpenRouter: body details (limit source, error type), the
// "max_tokens_exceeded" marker, the status and the client's class names.
//   TypeSafeExtractionStrategy strategy;
//   std::exception_ptr e = strategy.parse(raw, "TypeSafeDMInvoker");  // null: not recognised
#pragma once
#include <string_view>

#include "tazu/inference/exceptions/extractor_strategy/extractor_strategy.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

// The base status table with 402 (billing), 408 and 504 (time-outs) and 413
// (context overflow) set over it, 13 rows.
const ErrorMapping& TYPESAFE_STATUS_CODE_MAPPING();
// The transport rows of HTTP_ERROR_MAPPING() under "httpx2.", then the four
// client library rows, 14 rows.
const ErrorMapping& TYPESAFE_EXCEPTION_MAPPING();

// Reads the raw error's attributes "body" and "status" (for an error without
// them, the body and status of the HTTP reply it carries).
// Stateless; one instance serves concurrent calls.
class TypeSafeExtractionStrategy : public BaseExtractionStrategy {
 public:
  static constexpr std::string_view kClassName = "TypeSafeExtractionStrategy";
  std::string_view class_name() const override { return kClassName; }

  // The OpenRouter limit-source row, then the OpenRouter error types (11 rows).
  const ErrorMapping& response_detail_mapping() const override;
  // ".*max_tokens_exceeded" to ContextOverflowError.
  const ErrorMapping& message_pattern_mapping() const override;
  const ErrorMapping& status_code_mapping() const override;
  const ErrorMapping& exception_mapping() const override;

  // A non-empty limit source of the body, else its error type.
  std::optional<std::string> _extract_response_detail(const std::exception_ptr& error) const override;
  // The "status" value when it is an integer.
  std::optional<int> _extract_status_code(const std::exception_ptr& error) const override;
};

}  // namespace tazu::inference::exceptions::extractor_strategy
