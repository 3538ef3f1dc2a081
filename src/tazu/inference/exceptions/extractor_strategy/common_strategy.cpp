/*
 * Resolves the failures every provider shares. Transport errors resolve by the raw error's
 * qualified type name. Any core::LibraryError carrying an HTTP reply resolves by that reply's
 * status, through the base status table. The status stage runs before the name stage, so an error
 * whose reply status is in that table resolves by status first.
 */
#include "tazu/inference/exceptions/extractor_strategy/common_strategy.hpp"

#include "tazu/core/library_error.hpp"
#include "tazu/inference/exceptions/error_cast.hpp"
#include "tazu/inference/exceptions/error_catalogue.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

const ErrorMapping& HTTP_ERROR_MAPPING() {
  static const ErrorMapping table = {
      {"httpx.RemoteProtocolError", error_class<APIConnectionError>()},
      {"httpx.ConnectError", error_class<APIConnectionError>()},
      {"httpx.ReadError", error_class<APIConnectionError>()},
      {"httpx.WriteError", error_class<APIConnectionError>()},
      {"httpx.CloseError", error_class<APIConnectionError>()},
      {"httpx.ProxyError", error_class<APIConnectionError>()},
      {"httpx.ConnectTimeout", error_class<APITimeoutError>()},
      {"httpx.ReadTimeout", error_class<APITimeoutError>()},
      {"httpx.WriteTimeout", error_class<APITimeoutError>()},
      {"httpx.PoolTimeout", error_class<APITimeoutError>()},
  };
  return table;
}

const ErrorMapping& CommonExtractionStrategy::exception_mapping() const {
  static const ErrorMapping copy = HTTP_ERROR_MAPPING();
  return copy;
}

// An error that is not a LibraryError, or one without a reply, gives nullopt, and the status stage
// is skipped.
std::optional<int> CommonExtractionStrategy::_extract_status_code(const std::exception_ptr& error) const {
  const auto* library_error = error_cast<core::LibraryError>(error);
  if (!library_error || !library_error->response()) return std::nullopt;
  return library_error->response()->status_code;
}

}  // namespace tazu::inference::exceptions::extractor_strategy
