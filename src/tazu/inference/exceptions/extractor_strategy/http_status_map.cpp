/*
 * Builds, on first call, the shared table from HTTP status to error class that the extraction
 * strategies start from; 529 comes in through the extended status enum.
 */
#include "tazu/inference/exceptions/extractor_strategy/http_status_map.hpp"

#include "tazu/inference/exceptions/error_catalogue.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

const ErrorMapping& HTTP_STATUS_TO_EXCEPTION_MAP() {
  // This is a function-local static, so the language makes its initialisation thread-safe and
  // concurrent first calls still build one table. Strategies that merge it or push rows onto it
  // work on copies.
  static const ErrorMapping table = {
      {404, error_class<ModelNotFoundError>()},
      {400, error_class<ProviderInvalidArgsError>()},
      {401, error_class<ProviderAuthError>()},
      {402, error_class<ProviderAuthError>()},
      {403, error_class<ProviderAuthError>()},
      {429, error_class<ProviderRateLimitError>()},
      {500, error_class<ProviderInternalError>()},
      {503, error_class<ProviderOverloadedError>()},
      {422, error_class<ProviderInvalidArgsError>()},
      {static_cast<int>(ExtendedHTTPStatus::SERVICE_OVERLOADED), error_class<ProviderOverloadedError>()},
  };
  return table;
}

}  // namespace tazu::inference::exceptions::extractor_strategy
