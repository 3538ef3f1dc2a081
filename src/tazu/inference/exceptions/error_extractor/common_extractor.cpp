/*
 * Ties CommonErrorExtractor to the common strategy alone. It also describes that extractor as a
 * registry entry, whose factory builds a fresh extractor.
 */
#include "tazu/inference/exceptions/error_extractor/common_extractor.hpp"

#include "tazu/inference/exceptions/extractor_strategy/common_strategy.hpp"

namespace tazu::inference::exceptions::error_extractor {

// Each instance gets its own strategy object but points at the shared class record, which lives
// for the rest of the process.
CommonErrorExtractor::CommonErrorExtractor()
    : BaseErrorExtractor({std::make_shared<const extractor_strategy::CommonExtractionStrategy>()},
                         extractor_class_value().get()) {}

const std::shared_ptr<const ExtractorClass>& CommonErrorExtractor::extractor_class_value() {
  // Built once, on first call; a function-local static makes that first initialization
  // thread-safe.
  static const std::shared_ptr<const ExtractorClass> cls = std::make_shared<const ExtractorClass>(
      std::string(kClassName), std::vector<StrategyClass>{strategy_class<extractor_strategy::CommonExtractionStrategy>()},
      [](const ExtractorClass&) -> std::unique_ptr<BaseErrorExtractor> { return std::make_unique<CommonErrorExtractor>(); });
  return cls;
}

}  // namespace tazu::inference::exceptions::error_extractor
