/*
 * Maps the xAI client's failures to error classes using only the text form of the error's "code"
 * attribute. _extract_response_detail reads that attribute and renders it as text. The base stages
 * then look the text up in response_detail_mapping(), which is a static copy of
 * GRPC_STATUS_CODE_MAPPING().
 */
#include "tazu/inference/exceptions/extractor_strategy/xai_strategy.hpp"

#include "tazu/core/text_forms.hpp"
#include "tazu/inference/exceptions/error_catalogue.hpp"
#include "tazu/inference/exceptions/extractor_strategy/detail/error_attributes.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

// Several statuses share a class: PERMISSION_DENIED and UNAUTHENTICATED both give
// ProviderAuthError, and ALREADY_EXISTS, ABORTED and FAILED_PRECONDITION all give
// ProviderConflictError.
const ErrorMapping& GRPC_STATUS_CODE_MAPPING() {
  static const ErrorMapping table = {
      {"StatusCode.UNAVAILABLE", error_class<APIConnectionError>()},
      {"StatusCode.INTERNAL", error_class<ProviderInternalError>()},
      {"StatusCode.DEADLINE_EXCEEDED", error_class<APITimeoutError>()},
      {"StatusCode.INVALID_ARGUMENT", error_class<ProviderInvalidArgsError>()},
      {"StatusCode.NOT_FOUND", error_class<ModelNotFoundError>()},
      {"StatusCode.PERMISSION_DENIED", error_class<ProviderAuthError>()},
      {"StatusCode.UNAUTHENTICATED", error_class<ProviderAuthError>()},
      {"StatusCode.RESOURCE_EXHAUSTED", error_class<ProviderRateLimitError>()},
      {"StatusCode.OUT_OF_RANGE", error_class<ProviderInvalidArgsError>()},
      {"StatusCode.ALREADY_EXISTS", error_class<ProviderConflictError>()},
      {"StatusCode.ABORTED", error_class<ProviderConflictError>()},
      {"StatusCode.FAILED_PRECONDITION", error_class<ProviderConflictError>()},
      {"StatusCode.UNIMPLEMENTED", error_class<ProviderInvalidArgsError>()},
      {"StatusCode.DATA_LOSS", error_class<ProviderInternalError>()},
  };
  return table;
}

const ErrorMapping& XAIExtractionStrategy::response_detail_mapping() const {
  // The copy is built once, on the first call, and is returned by reference on every call after
  // that.
  static const ErrorMapping copy = GRPC_STATUS_CODE_MAPPING();
  return copy;
}

std::optional<std::string> XAIExtractionStrategy::_extract_response_detail(const std::exception_ptr& error) const {
  const auto code = detail::error_attribute(error, "code");
  // An absent attribute and a null value both end this stage with nullopt, so the stage gives no
  // detail rather than a text form of the null.
  if (!code || code->is_null()) return std::nullopt;
  // Any other value is rendered by core::py::str; only a text spelled exactly "StatusCode.<NAME>"
  // can then find a row.
  return core::py::str(*code);
}

}  // namespace tazu::inference::exceptions::extractor_strategy
