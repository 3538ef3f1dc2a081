// Classifies the failures of the xAI client library by their gRPC status
// alone, in its text form "StatusCode.<NAME>" (e.g. "StatusCode.UNAVAILABLE").
//   XAIExtractionStrategy strategy;
//   std::exception_ptr e = strategy.parse(raw, "XAILMInvoker");  // null: no known gRPC status
#pragma once
#include <string_view>

#include "tazu/inference/exceptions/extractor_strategy/extractor_strategy.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

// "StatusCode.<NAME>" to error class, 14 rows (OK, CANCELLED, UNKNOWN have none).
const ErrorMapping& GRPC_STATUS_CODE_MAPPING();

// Reads the raw error's attribute "code": the gRPC status the client layer
// records, as its text form "StatusCode.<NAME>".
// Stateless; one instance serves concurrent calls.
class XAIExtractionStrategy : public BaseExtractionStrategy {
 public:
  static constexpr std::string_view kClassName = "XAIExtractionStrategy";
  std::string_view class_name() const override { return kClassName; }

  const ErrorMapping& response_detail_mapping() const override;

  // The text form of "code" (a number gives its digits, which match no row);
  // nullopt when the error has none or holds none.
  std::optional<std::string> _extract_response_detail(const std::exception_ptr& error) const override;
};

}  // namespace tazu::inference::exceptions::extractor_strategy
