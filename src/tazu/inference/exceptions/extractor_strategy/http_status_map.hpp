// The default status table of the extraction strategies, and the HTTP statuses
// the standard list lacks. Provider strategies that want these statuses plus
// their own build their table from it:
//   ErrorMapping mine = HTTP_STATUS_TO_EXCEPTION_MAP();  mine.push_back({409, error_class<ProviderConflictError>()});
#pragma once
#include "tazu/inference/exceptions/extractor_strategy/extractor_strategy.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

enum class ExtendedHTTPStatus : int { SERVICE_OVERLOADED = 529 };

// Ten rows, in order: 404, 400, 401, 402 (an auth error, not a billing one),
// 403, 429, 500, 503, 422, 529. Built once; read-only.
const ErrorMapping& HTTP_STATUS_TO_EXCEPTION_MAP();

}  // namespace tazu::inference::exceptions::extractor_strategy
