#include "tazu/inference/exceptions/error_extractor/error_extractor_registry.hpp"

namespace tazu::inference::exceptions::error_extractor {

const ExtractorMap& EXTRACTOR_MAP() {
  // Providers with strategies of their own join here, each through
  // make_provider_extractor. Until then every provider uses the common one.
  static const ExtractorMap map;
  return map;
}

std::shared_ptr<const ExtractorClass> get_error_extractor(schema::ModelProvider provider) {
  for (const auto& [key, cls] : EXTRACTOR_MAP()) {
    if (key == provider) return cls;
  }
  return CommonErrorExtractor::extractor_class_value();
}

std::vector<std::unique_ptr<BaseErrorExtractor>> get_all_provider_extractors() {
  std::vector<std::unique_ptr<BaseErrorExtractor>> out;
  out.reserve(EXTRACTOR_MAP().size());
  for (const auto& entry : EXTRACTOR_MAP()) out.push_back(entry.second->create());
  return out;
}

}  // namespace tazu::inference::exceptions::error_extractor
