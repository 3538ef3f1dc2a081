// The extractor of a provider without strategies of its own: the common
// strategy alone (transport failures and HTTP statuses).
//   CommonErrorExtractor extractor;
//   std::exception_ptr e = extractor.resolve(raw, "GroqLMInvoker");
#pragma once
#include <memory>

#include "tazu/inference/exceptions/error_extractor/error_extractor.hpp"

namespace tazu::inference::exceptions::error_extractor {

class CommonErrorExtractor : public BaseErrorExtractor {
 public:
  static constexpr std::string_view kClassName = "CommonErrorExtractor";
  CommonErrorExtractor();
  std::string_view class_name() const override { return kClassName; }

  // CommonErrorExtractor as an extractor class, for registry lookups.
  static const std::shared_ptr<const ExtractorClass>& extractor_class_value();
};

}  // namespace tazu::inference::exceptions::error_extractor
