// Classifies the failures of the AWS SDK client used for Amazon Bedrock by
// message, the HTTP status of the AWS error response and the
// "botocore.exceptions.<Class>" name. For Bedrock a 404 is an invalid
// request and a 503 an internal error.
//   BedrockExtractionStrategy strategy;
//   std::exception_ptr e = strategy.parse(raw, "BedrockLMInvoker");  // null: not recognised
#pragma once
#include <string_view>

#include "tazu/inference/exceptions/extractor_strategy/extractor_strategy.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

// "botocore.exceptions.<Class>" to error class, 67 rows.
const ErrorMapping& BEDROCK_EXCEPTION_MAPPING();
// Three patterns: two context overflows, one invalid model identifier.
const ErrorMapping& BEDROCK_MESSAGE_PATTERN_MAPPING();

// Reads the raw error's attribute "response", the AWS error response document
// ({"ResponseMetadata": {"HTTPStatusCode": 404}, ...}); an error without that
// attribute stands for the document of the HTTP reply it carries.
// Stateless; one instance serves concurrent calls.
class BedrockExtractionStrategy : public BaseExtractionStrategy {
 public:
  static constexpr std::string_view kClassName = "BedrockExtractionStrategy";
  std::string_view class_name() const override { return kClassName; }

  const ErrorMapping& exception_mapping() const override;
  const ErrorMapping& message_pattern_mapping() const override;
  // Its own 7 rows: 400, 401, 403, 404 (invalid arguments), 429, 500, 503
  // (internal); not merged with the base table.
  const ErrorMapping& status_code_mapping() const override;

  // response["ResponseMetadata"]["HTTPStatusCode"] when it is an integer.
  std::optional<int> _extract_status_code(const std::exception_ptr& error) const override;
};

}  // namespace tazu::inference::exceptions::extractor_strategy
