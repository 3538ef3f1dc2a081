/*
 * Classifies Google Gen AI client failures through three tables and one hook. The status table is
 * the base HTTP table with 504 set to APITimeoutError. The exception table is keyed by
 * "google.genai.errors.<Class>" type names. The message table holds two size or token overflow
 * patterns and a quota-and-billing pattern. The status hook reads the raw error's integer "code"
 * attribute, falling back to the reply status.
 */
#include "tazu/inference/exceptions/extractor_strategy/google_strategy.hpp"

#include "tazu/inference/exceptions/error_catalogue.hpp"
#include "tazu/inference/exceptions/extractor_strategy/detail/error_attributes.hpp"
#include "tazu/inference/exceptions/extractor_strategy/http_status_map.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

const ErrorMapping& GOOGLE_STATUS_CODE_MAPPING() {
  // Merged once, on first call. If the base already lists 504, that row takes the new factory in
  // place; otherwise 504 is appended at the end.
  static const ErrorMapping table =
      detail::merged(HTTP_STATUS_TO_EXCEPTION_MAP(), {{504, error_class<APITimeoutError>()}});
  return table;
}

const ErrorMapping& GOOGLE_EXCEPTION_MAPPING() {
  static const ErrorMapping table = {
      {"google.genai.errors.Aborted", error_class<ProviderInvalidArgsError>()},
      {"google.genai.errors.AlreadyExists", error_class<ProviderInvalidArgsError>()},
      {"google.genai.errors.BadGateway", error_class<ProviderInternalError>()},
      {"google.genai.errors.DataLoss", error_class<ProviderInternalError>()},
      {"google.genai.errors.DeadlineExceeded", error_class<APITimeoutError>()},
      {"google.genai.errors.FailedPrecondition", error_class<ProviderInvalidArgsError>()},
      {"google.genai.errors.Forbidden", error_class<ProviderAuthError>()},
      {"google.genai.errors.GatewayTimeout", error_class<APITimeoutError>()},
      {"google.genai.errors.InternalServerError", error_class<ProviderInternalError>()},
      {"google.genai.errors.InvalidArgument", error_class<ProviderInvalidArgsError>()},
      {"google.genai.errors.NotFound", error_class<ModelNotFoundError>()},
      {"google.genai.errors.OutOfRange", error_class<ProviderInvalidArgsError>()},
      {"google.genai.errors.PermissionDenied", error_class<ProviderAuthError>()},
      {"google.genai.errors.ResourceExhausted", error_class<ProviderRateLimitError>()},
      {"google.genai.errors.TooManyRequests", error_class<ProviderRateLimitError>()},
      {"google.genai.errors.Unauthenticated", error_class<ProviderAuthError>()},
  };
  return table;
}

const ErrorMapping& GOOGLE_MESSAGE_PATTERN_MAPPING() {
  // For example, "The input token count (200000) exceeds the maximum number of tokens allowed"
  // matches the second row, and "exceeds the limit: 100 bytes" matches the first.
  static const ErrorMapping table = {
      {R"(.*(payload size exceeds the limit|exceeds the limit:\s*\d+\s*bytes).*)", error_class<ContextOverflowError>()},
      {R"(.*input\s+token\s.*\(\d+\).*exceeds.*maximum.*tokens.*)", error_class<ContextOverflowError>()},
      {R"((?i).*exceeded your current quota.*plan and billing details.*)", error_class<ProviderBillingError>()},
  };
  return table;
}

const ErrorMapping& GoogleExtractionStrategy::exception_mapping() const {
  static const ErrorMapping copy = GOOGLE_EXCEPTION_MAPPING();
  return copy;
}

const ErrorMapping& GoogleExtractionStrategy::message_pattern_mapping() const {
  static const ErrorMapping copy = GOOGLE_MESSAGE_PATTERN_MAPPING();
  return copy;
}

const ErrorMapping& GoogleExtractionStrategy::status_code_mapping() const {
  static const ErrorMapping copy = GOOGLE_STATUS_CODE_MAPPING();
  return copy;
}

std::optional<int> GoogleExtractionStrategy::_extract_status_code(const std::exception_ptr& error) const {
  // A "code" attribute that is present wins even when it holds null or text, and the reply status
  // is then not read.
  const auto code = detail::attribute_or_reply(error, "code", detail::ReplyField::STATUS);
  if (!code) return std::nullopt;
  // A non-integer code, or one outside int's range, gives nullopt, so the status stage is skipped
  // and the name stage can still resolve the error. Code 504 maps to APITimeoutError.
  return detail::as_int(*code);
}

}  // namespace tazu::inference::exceptions::extractor_strategy
