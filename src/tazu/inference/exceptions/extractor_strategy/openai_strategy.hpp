// Classifies the failures of the OpenAI client library (OpenAI itself and the
// OpenAI-compatible endpoints reached through it) by error code, message,
// HTTP status and exception name. Used by the extractors of the OpenAI family.
//   OpenAIExtractionStrategy strategy;
//   std::exception_ptr e = strategy.parse(raw, "OpenAILMInvoker");  // null: not recognised
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "tazu/inference/exceptions/extractor_strategy/extractor_strategy.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

// "openai.<Class>" to error class, 11 rows.
const ErrorMapping& OPENAI_EXCEPTION_MAPPING();
// Provider error code ("context_length_exceeded", "insufficient_quota", ...)
// to error factory, 5 rows.
const ErrorMapping& OPENAI_RESPONSE_DETAIL_MAPPING();
// Message pattern to error class, 20 rows; the first that matches wins.
const ErrorMapping& OPENAI_MESSAGE_PATTERN_MAPPING();
// Patterns that mark a transient token throttle, in order.
const std::vector<std::string>& OPENAI_TRANSIENT_THROTTLE_PROSE_PATTERNS();

// Reads the raw error's attributes "code" and "status_code" (for an error
// without "status_code", the status of the HTTP reply it carries).
// Stateless; one instance serves concurrent calls.
class OpenAIExtractionStrategy : public BaseExtractionStrategy {
 public:
  static constexpr std::string_view kClassName = "OpenAIExtractionStrategy";
  std::string_view class_name() const override { return kClassName; }

  const ErrorMapping& exception_mapping() const override;
  const ErrorMapping& response_detail_mapping() const override;
  const ErrorMapping& message_pattern_mapping() const override;

  // The "code" attribute when it is a text that is no status; "insufficient_quota"
  // is held back when the message reads like a transient token throttle.
  std::optional<std::string> _extract_response_detail(const std::exception_ptr& error) const override;
  // Whether one throttle pattern matches the start of the message.
  virtual bool _matches_transient_throttle_prose(const std::exception_ptr& error) const;
  // The coerced "status_code" (0 counts as none), else the coerced "code".
  std::optional<int> _extract_status_code(const std::exception_ptr& error) const override;
};

}  // namespace tazu::inference::exceptions::extractor_strategy
