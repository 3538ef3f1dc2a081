/*
 * Builds the TypeSafe strategy's four tables from shared ones and reads a status and a detail off
 * the raw error. The status comes from the "status" attribute or the reply status. The detail is
 * the body's OpenRouter limit source, else its OpenRouter error type, so the detail table merges
 * OpenRouter's limit-source and error-type rows. Exception names reuse the common HTTP error table
 * with "httpx." rewritten to "httpx2.", plus four TypeSafe SDK errors.
 */
#include "tazu/inference/exceptions/extractor_strategy/typesafe_strategy.hpp"

#include "tazu/inference/exceptions/error_catalogue.hpp"
#include "tazu/inference/exceptions/extractor_strategy/common_strategy.hpp"
#include "tazu/inference/exceptions/extractor_strategy/detail/error_attributes.hpp"
#include "tazu/inference/exceptions/extractor_strategy/http_status_map.hpp"
#include "tazu/inference/exceptions/extractor_strategy/openrouter_strategy.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

const ErrorMapping& TYPESAFE_STATUS_CODE_MAPPING() {
  // Merged over the base table: 402 moves from auth to billing, 504 becomes a timeout, 408 and 413
  // are added, and 503 and 529 stay overloaded.
  static const ErrorMapping table = detail::merged(HTTP_STATUS_TO_EXCEPTION_MAP(),
                                                   {
                                                       {402, error_class<ProviderBillingError>()},
                                                       {408, error_class<APITimeoutError>()},
                                                       {413, error_class<ContextOverflowError>()},
                                                       {504, error_class<APITimeoutError>()},
                                                   });
  return table;
}

const ErrorMapping& TYPESAFE_EXCEPTION_MAPPING() {
  static const ErrorMapping table = [] {
    ErrorMapping out;
    // Every key is read as a string; std::get throws std::bad_variant_access for any other
    // alternative, on the first call.
    for (const auto& [key, factory] : HTTP_ERROR_MAPPING()) {
      std::string name = std::get<std::string>(key);
      // Only the first "httpx." anywhere in the name is replaced, six characters wide, so
      // "httpx.<Name>" becomes "httpx2.<Name>". Names without it pass through unchanged.
      if (auto pos = name.find("httpx."); pos != std::string::npos) name.replace(pos, 6, "httpx2.");
      out.emplace_back(std::move(name), factory);
    }
    out.emplace_back("typesafe_sdk._core.errors.TypeSafeAPIConnectionError", error_class<APIConnectionError>());
    out.emplace_back("typesafe_sdk._core.errors.TypeSafeAPITimeoutError", error_class<APITimeoutError>());
    out.emplace_back("typesafe_sdk._core.errors.TypeSafeInternalServerError", error_class<ProviderInternalError>());
    out.emplace_back("typesafe_sdk._core.errors.TypeSafeAPIResponseValidationError",
                     error_class<ProviderInternalError>());
    return out;
  }();
  return table;
}

const ErrorMapping& TypeSafeExtractionStrategy::response_detail_mapping() const {
  // One lookup serves both kinds of detail, because _extract_response_detail returns either a
  // limit source or an error type.
  static const ErrorMapping table = detail::merged(OPENROUTER_RESPONSE_DETAIL_MAPPING(), OPENROUTER_ERROR_TYPE_MAPPING());
  return table;
}

const ErrorMapping& TypeSafeExtractionStrategy::message_pattern_mapping() const {
  static const ErrorMapping table = {{".*max_tokens_exceeded", error_class<ContextOverflowError>()}};
  return table;
}

const ErrorMapping& TypeSafeExtractionStrategy::status_code_mapping() const {
  static const ErrorMapping copy = TYPESAFE_STATUS_CODE_MAPPING();
  return copy;
}

const ErrorMapping& TypeSafeExtractionStrategy::exception_mapping() const {
  static const ErrorMapping copy = TYPESAFE_EXCEPTION_MAPPING();
  return copy;
}

std::optional<std::string> TypeSafeExtractionStrategy::_extract_response_detail(const std::exception_ptr& error) const {
  const Json body = detail::attribute_or_reply(error, "body", detail::ReplyField::BODY).value_or(Json());
  if (auto source = extract_openrouter_limit_source(body); source && !source->empty()) return source;
  // No fallback to an OpenAI "code" attribute: a body with neither a limit source nor an error
  // type yields nullopt.
  return extract_openrouter_error_type(body);
}

std::optional<int> TypeSafeExtractionStrategy::_extract_status_code(const std::exception_ptr& error) const {
  // Reads "status", not "status_code", with no OpenAI-style coercion; detail::as_int decides what
  // a non-integer value gives.
  const auto status = detail::attribute_or_reply(error, "status", detail::ReplyField::STATUS);
  if (!status) return std::nullopt;
  return detail::as_int(*status);
}

}  // namespace tazu::inference::exceptions::extractor_strategy
