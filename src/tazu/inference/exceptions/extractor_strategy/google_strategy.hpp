// Classifies the failures of the Google Gen AI client (Gemini API, Vertex AI)
// by message, HTTP status (504 included, as a time-out) and the
// "google.genai.errors.<Class>" name.
//   GoogleExtractionStrategy strategy;
//   std::exception_ptr e = strategy.parse(raw, "GoogleLMInvoker");  // null: not recognised
#pragma once
#include <string_view>

#include "tazu/inference/exceptions/extractor_strategy/extractor_strategy.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

// The base status table and 504 to APITimeoutError, 11 rows.
const ErrorMapping& GOOGLE_STATUS_CODE_MAPPING();
// "google.genai.errors.<Class>" to error class, 16 rows.
const ErrorMapping& GOOGLE_EXCEPTION_MAPPING();
// Two payload/token overflows and the quota-and-billing text, 3 rows.
const ErrorMapping& GOOGLE_MESSAGE_PATTERN_MAPPING();

// Reads the raw error's attribute "code", the HTTP status (for an error
// without it, the status of the HTTP reply it carries).
// Stateless; one instance serves concurrent calls.
class GoogleExtractionStrategy : public BaseExtractionStrategy {
 public:
  static constexpr std::string_view kClassName = "GoogleExtractionStrategy";
  std::string_view class_name() const override { return kClassName; }

  const ErrorMapping& exception_mapping() const override;
  const ErrorMapping& message_pattern_mapping() const override;
  const ErrorMapping& status_code_mapping() const override;

  // The integer "code"; a code held as text is none.
  std::optional<int> _extract_status_code(const std::exception_ptr& error) const override;
};

}  // namespace tazu::inference::exceptions::extractor_strategy
