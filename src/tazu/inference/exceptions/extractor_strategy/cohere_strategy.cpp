/*
 * Maps failures of the Cohere client to the library's error classes through two tables that the
 * base stages run: one keyed by the raw error's qualified class name, one by regular expressions
 * tried on its message. No status or response-detail hook is overridden, so those stages extract
 * nothing here. Each table is built once, on first call. The class accessors keep their own static
 * copies, and the stage list holds the addresses of those copies.
 */
#include "tazu/inference/exceptions/extractor_strategy/cohere_strategy.hpp"

#include "tazu/inference/exceptions/error_catalogue.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

// Looked up by exact equality with the raw error's qualified type name, so a derived class name
// that is not listed here does not match.
const ErrorMapping& COHERE_EXCEPTION_MAPPING() {
  static const ErrorMapping table = {
      {"cohere.errors.bad_request_error.BadRequestError", error_class<ProviderInvalidArgsError>()},
      {"cohere.errors.client_closed_request_error.ClientClosedRequestError", error_class<ProviderInvalidArgsError>()},
      {"cohere.errors.forbidden_error.ForbiddenError", error_class<ProviderAuthError>()},
      {"cohere.errors.gateway_timeout_error.GatewayTimeoutError", error_class<ProviderOverloadedError>()},
      {"cohere.errors.internal_server_error.InternalServerError", error_class<ProviderInternalError>()},
      {"cohere.errors.invalid_token_error.InvalidTokenError", error_class<ProviderAuthError>()},
      {"cohere.errors.not_found_error.NotFoundError", error_class<ProviderInvalidArgsError>()},
      {"cohere.errors.not_implemented_error.NotImplementedError", error_class<ProviderInvalidArgsError>()},
      {"cohere.errors.service_unavailable_error.ServiceUnavailableError", error_class<ProviderOverloadedError>()},
      {"cohere.errors.too_many_requests_error.TooManyRequestsError", error_class<ProviderRateLimitError>()},
      {"cohere.errors.unauthorized_error.UnauthorizedError", error_class<ProviderAuthError>()},
      {"cohere.errors.unprocessable_entity_error.UnprocessableEntityError", error_class<ProviderInvalidArgsError>()},
  };
  return table;
}

// The leading and trailing .* let the phrase sit anywhere in the message, and matching ignores
// case. For example, "Input is too long" matches the first row, and "exceeds maximum context"
// matches the second.
const ErrorMapping& COHERE_MESSAGE_PATTERN_MAPPING() {
  static const ErrorMapping table = {
      {R"(.*(input.*too\s+long|text.*too\s+long).*)", error_class<ContextOverflowError>()},
      {R"(.*(exceeds?\s+maximum|max\s+tokens?|token\s+limit).*)", error_class<ContextOverflowError>()},
  };
  return table;
}

const ErrorMapping& CohereExtractionStrategy::exception_mapping() const {
  static const ErrorMapping copy = COHERE_EXCEPTION_MAPPING();
  return copy;
}

const ErrorMapping& CohereExtractionStrategy::message_pattern_mapping() const {
  static const ErrorMapping copy = COHERE_MESSAGE_PATTERN_MAPPING();
  return copy;
}

}  // namespace tazu::inference::exceptions::extractor_strategy
