// Which extractor classifies the failures of each provider. A provider without
// an entry is served by CommonErrorExtractor.
//   auto cls = get_error_extractor(schema::ModelProvider::GROQ);  // CommonErrorExtractor
//   std::unique_ptr<BaseErrorExtractor> extractor = cls->create();
#pragma once
#include <memory>
#include <utility>
#include <vector>

#include "tazu/inference/exceptions/error_extractor/common_extractor.hpp"
#include "tazu/inference/exceptions/error_extractor/error_extractor.hpp"
#include "tazu/inference/schema/model_id.hpp"

namespace tazu::inference::exceptions::error_extractor {

using ExtractorMap = std::vector<std::pair<schema::ModelProvider, std::shared_ptr<const ExtractorClass>>>;

// One entry per provider that has strategies of its own, each a class made by
// make_provider_extractor. Built once; read-only, so lookups need no lock.
const ExtractorMap& EXTRACTOR_MAP();

// The extractor class registered for `provider`, or CommonErrorExtractor's.
// Never fails.
std::shared_ptr<const ExtractorClass> get_error_extractor(schema::ModelProvider provider);

// A new instance of every class of EXTRACTOR_MAP(), in its order (without
// CommonErrorExtractor).
std::vector<std::unique_ptr<BaseErrorExtractor>> get_all_provider_extractors();

}  // namespace tazu::inference::exceptions::error_extractor
