// Classifies the failures of calls to the Jina API by HTTP status alone:
// every status from 500 to 599 is a server-side error, 502-504 overloads.
//   JinaExtractionStrategy strategy;
//   std::exception_ptr e = strategy.parse(raw, "JinaEMInvoker");  // null: status without a row
#pragma once
#include <array>
#include <string_view>

#include "tazu/inference/exceptions/extractor_strategy/extractor_strategy.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

// First status of the server-error range, and the end of it (not included).
inline constexpr int HTTP_SERVER_ERROR_MIN = 500;
inline constexpr int HTTP_SERVER_ERROR_MAX = 600;
inline constexpr std::array<int, 3> HTTP_OVERLOADED_STATUSES = {502, 503, 504};

// 500-599 to ProviderInternalError, updated by the base status table, then
// by the overloaded statuses to ProviderOverloadedError; 107 rows.
const ErrorMapping& JINA_STATUS_CODE_MAPPING();

// Reads the raw error's attribute "status", else the "status_code" of its
// attribute "response", else the status of the HTTP reply it carries.
// Stateless; one instance serves concurrent calls.
class JinaExtractionStrategy : public BaseExtractionStrategy {
 public:
  static constexpr std::string_view kClassName = "JinaExtractionStrategy";
  std::string_view class_name() const override { return kClassName; }

  const ErrorMapping& status_code_mapping() const override;
  // A "status" that holds a value wins (0 included, which resolves nothing).
  std::optional<int> _extract_status_code(const std::exception_ptr& error) const override;
};

}  // namespace tazu::inference::exceptions::extractor_strategy
