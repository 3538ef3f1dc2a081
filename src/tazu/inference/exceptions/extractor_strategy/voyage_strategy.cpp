/*
 * Builds the Voyage AI tables once each, as function-local statics, and hands the strategy its own
 * copies of them. The base stages look up exception_mapping() by the error's qualified type name
 * and match message_pattern_mapping() against the error's text. This file reads no attributes of
 * the error itself.
 */
#include "tazu/inference/exceptions/extractor_strategy/voyage_strategy.hpp"

#include "tazu/inference/exceptions/error_catalogue.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

const ErrorMapping& VOYAGE_EXCEPTION_MAPPING() {
  static const ErrorMapping table = {
      {"voyageai.error.APIConnectionError", error_class<APIConnectionError>()},
      {"voyageai.error.APIError", error_class<ProviderInternalError>()},
      {"voyageai.error.AuthenticationError", error_class<ProviderAuthError>()},
      {"voyageai.error.InvalidRequestError", error_class<ProviderInvalidArgsError>()},
      {"voyageai.error.MalformedRequestError", error_class<ProviderInvalidArgsError>()},
      {"voyageai.error.RateLimitError", error_class<ProviderRateLimitError>()},
      {"voyageai.error.ServerError", error_class<ProviderInternalError>()},
      {"voyageai.error.ServiceUnavailableError", error_class<ProviderOverloadedError>()},
      {"voyageai.error.Timeout", error_class<APITimeoutError>()},
      {"voyageai.error.TryAgain", error_class<ProviderRateLimitError>()},
  };
  return table;
}

// The single pattern matches a message saying the input is too long, exceeds a token count or hits
// a maximum of tokens. For example, "maximum context length is 32000 tokens" matches and maps to
// ContextOverflowError.
const ErrorMapping& VOYAGE_MESSAGE_PATTERN_MAPPING() {
  static const ErrorMapping table = {
      {R"(.*(too\s+long|exceeds?\s+.*token|maximum.*token).*)", error_class<ContextOverflowError>()},
  };
  return table;
}

const ErrorMapping& VoyageExtractionStrategy::exception_mapping() const {
  // The copy is made on the first call and then lives for the program, so each later call returns
  // the same table without rebuilding it.
  static const ErrorMapping copy = VOYAGE_EXCEPTION_MAPPING();
  return copy;
}

const ErrorMapping& VoyageExtractionStrategy::message_pattern_mapping() const {
  static const ErrorMapping copy = VOYAGE_MESSAGE_PATTERN_MAPPING();
  return copy;
}

}  // namespace tazu::inference::exceptions::extractor_strategy
