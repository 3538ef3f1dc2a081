/*
 * Holds the fourteen-row table that maps LiteLLM exception names, each with the "litellm." prefix,
 * to error classes. The strategy's exception_mapping override hands that table out as a static
 * copy; matching the raw error against these names is left to the base stages.
 */
#include "tazu/inference/exceptions/extractor_strategy/litellm_strategy.hpp"

#include "tazu/inference/exceptions/error_catalogue.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

const ErrorMapping& LITELLM_EXCEPTION_MAPPING() {
  // Budget overruns map to ProviderRateLimitError, not to a billing error, and an unknown provider
  // maps to ModelNotFoundError. Several request-shape failures, context window overflow included,
  // fold into ProviderInvalidArgsError.
  static const ErrorMapping table = {
      {"litellm.AuthenticationError", error_class<ProviderAuthError>()},
      {"litellm.BadRequestError", error_class<ProviderInvalidArgsError>()},
      {"litellm.BudgetExceededError", error_class<ProviderRateLimitError>()},
      {"litellm.ContentPolicyViolationError", error_class<ProviderInvalidArgsError>()},
      {"litellm.ContextWindowExceededError", error_class<ProviderInvalidArgsError>()},
      {"litellm.InternalServerError", error_class<ProviderInternalError>()},
      {"litellm.InvalidRequestError", error_class<ProviderInvalidArgsError>()},
      {"litellm.JSONSchemaValidationError", error_class<ProviderInvalidArgsError>()},
      {"litellm.LiteLLMUnknownProvider", error_class<ModelNotFoundError>()},
      {"litellm.NotFoundError", error_class<ModelNotFoundError>()},
      {"litellm.RateLimitError", error_class<ProviderRateLimitError>()},
      {"litellm.ServiceUnavailableError", error_class<ProviderOverloadedError>()},
      {"litellm.UnprocessableEntityError", error_class<ProviderInvalidArgsError>()},
      {"litellm.UnsupportedParamsError", error_class<ProviderInvalidArgsError>()},
  };
  return table;
}

const ErrorMapping& LiteLLMExtractionStrategy::exception_mapping() const {
  // Built once from the table above and returned by reference for the program's life.
  static const ErrorMapping copy = LITELLM_EXCEPTION_MAPPING();
  return copy;
}

}  // namespace tazu::inference::exceptions::extractor_strategy
