/*
 * Holds the TwelveLabs strategy's two tables: exception names under the "twelvelabs." prefix, and
 * two context-length message patterns. The overrides return static copies of them, and the base
 * stages do the matching.
 */
#include "tazu/inference/exceptions/extractor_strategy/twelvelabs_strategy.hpp"

#include "tazu/inference/exceptions/error_catalogue.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

const ErrorMapping& TWELVELABS_EXCEPTION_MAPPING() {
  // ConflictError is an invalid argument here, while the OpenAI table maps it to an overload. The
  // generic APIError falls to ProviderInternalError.
  static const ErrorMapping table = {
      {"twelvelabs.APIConnectionError", error_class<APIConnectionError>()},
      {"twelvelabs.APIError", error_class<ProviderInternalError>()},
      {"twelvelabs.APITimeoutError", error_class<APITimeoutError>()},
      {"twelvelabs.AuthenticationError", error_class<ProviderAuthError>()},
      {"twelvelabs.BadRequestError", error_class<ProviderInvalidArgsError>()},
      {"twelvelabs.ConflictError", error_class<ProviderInvalidArgsError>()},
      {"twelvelabs.InternalServerError", error_class<ProviderInternalError>()},
      {"twelvelabs.NotFoundError", error_class<ModelNotFoundError>()},
      {"twelvelabs.PermissionDeniedError", error_class<ProviderAuthError>()},
      {"twelvelabs.RateLimitError", error_class<ProviderRateLimitError>()},
      {"twelvelabs.UnprocessableEntityError", error_class<ProviderInvalidArgsError>()},
  };
  return table;
}

const ErrorMapping& TWELVELABS_MESSAGE_PATTERN_MAPPING() {
  // Example: "input token length should be less than 512" misses row 1 (no "too long", "exceeds"
  // or "maximum") and matches row 2, giving ContextOverflowError. "prompt is too long" matches row
  // 1.
  static const ErrorMapping table = {
      {R"(.*(too\s+long|exceeds?\s+.*length|maximum.*tokens?).*)", error_class<ContextOverflowError>()},
      {R"(.*(text|input).*(token\s+length).*(less\s+than).*)", error_class<ContextOverflowError>()},
  };
  return table;
}

const ErrorMapping& TwelveLabsExtractionStrategy::exception_mapping() const {
  // Static copies built once, with references valid for the program's life.
  static const ErrorMapping copy = TWELVELABS_EXCEPTION_MAPPING();
  return copy;
}

const ErrorMapping& TwelveLabsExtractionStrategy::message_pattern_mapping() const {
  static const ErrorMapping copy = TWELVELABS_MESSAGE_PATTERN_MAPPING();
  return copy;
}

}  // namespace tazu::inference::exceptions::extractor_strategy
