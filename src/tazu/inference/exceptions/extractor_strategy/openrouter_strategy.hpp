// OpenRouter's vocabulary of failures (limit sources, error types, the 402
// and 408 meanings) and the OpenAI strategy for errors the OpenAI client
// library raises against OpenRouter. The TypeSafe strategy reuses the tables
// and body readers declared here.
//   extract_openrouter_limit_source(body);             // "openrouter_in_flight_budget" or nullopt
//   OpenRouterOpenAIExtractionStrategy().parse(raw, "OpenAIChatCompletionsLMInvoker");
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "tazu/core/json.hpp"
#include "tazu/inference/exceptions/extractor_strategy/openai_strategy.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

// The limit source of a request refused by OpenRouter's in-flight budget.
inline constexpr std::string_view OPENROUTER_IN_FLIGHT_BUDGET_LIMIT_SOURCE = "openrouter_in_flight_budget";
// The error types reported for moderation and guardrail errors, which carry
// no "error_type" of their own.
inline constexpr std::string_view OPENROUTER_MODERATION_ERROR_TYPE = "moderation";
inline constexpr std::string_view OPENROUTER_GUARDRAIL_ERROR_TYPE = "guardrail";

// 402 to ProviderBillingError, 408 to APITimeoutError.
const ErrorMapping& OPENROUTER_STATUS_CODE_MAPPING();
// The in-flight budget limit source to ProviderRateLimitError.
const ErrorMapping& OPENROUTER_RESPONSE_DETAIL_MAPPING();
// Error type to error class, 10 rows (size errors overflow the context;
// policy and missing-image errors are invalid arguments).
const ErrorMapping& OPENROUTER_ERROR_TYPE_MAPPING();

// "metadata.limit_source" of the error object (the body itself, or the
// object under "error"); nullopt unless it is a text. Never fails.
std::optional<std::string> extract_openrouter_limit_source(const Json& body);
// The "error_type" found first under "detail", "error" or the body (each in
// its "metadata", then itself), else "moderation" or "guardrail" from the
// error object's metadata; nullopt when none. Never fails.
std::optional<std::string> extract_openrouter_error_type(const Json& body);

// Stateless; one instance serves concurrent calls.
class OpenRouterOpenAIExtractionStrategy : public OpenAIExtractionStrategy {
 public:
  static constexpr std::string_view kClassName = "OpenRouterOpenAIExtractionStrategy";
  std::string_view class_name() const override { return kClassName; }

  // The OpenAI rows, then the in-flight budget row (6 rows).
  const ErrorMapping& response_detail_mapping() const override;
  // The base status table updated by OPENROUTER_STATUS_CODE_MAPPING (11 rows).
  const ErrorMapping& status_code_mapping() const override;

  // A non-empty limit source of the "body" attribute (else the HTTP reply's
  // body), else the OpenAI error code.
  std::optional<std::string> _extract_response_detail(const std::exception_ptr& error) const override;
};

}  // namespace tazu::inference::exceptions::extractor_strategy
