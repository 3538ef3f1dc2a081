/*
 * Defines the three Anthropic lookup tables, each built once in a function-local static. Also
 * defines the two readers that pull the body error type and the status code out of a raw error
 * through detail::attribute_or_reply. Each mapping override returns its own static copy of the
 * matching table, made on its first call.
 */
#include "tazu/inference/exceptions/extractor_strategy/anthropic_strategy.hpp"

#include "tazu/inference/exceptions/error_catalogue.hpp"
#include "tazu/inference/exceptions/extractor_strategy/detail/error_attributes.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

const ErrorMapping& ANTHROPIC_EXCEPTION_MAPPING() {
  static const ErrorMapping table = {
      {"anthropic.AnthropicError", error_class<ModelNotFoundError>()},
      {"anthropic.AuthenticationError", error_class<ProviderAuthError>()},
      {"anthropic.BadRequestError", error_class<ProviderInvalidArgsError>()},
      {"anthropic.InternalServerError", error_class<ProviderInternalError>()},
      {"anthropic.NotFoundError", error_class<ModelNotFoundError>()},
      {"anthropic.RateLimitError", error_class<ProviderRateLimitError>()},
      {"anthropic.ServiceUnavailableError", error_class<ProviderOverloadedError>()},
      {"anthropic.UnprocessableEntityError", error_class<ProviderInvalidArgsError>()},
  };
  return table;
}

const ErrorMapping& ANTHROPIC_MESSAGE_PATTERN_MAPPING() {
  static const ErrorMapping table = {
      {R"(.*prompt\s+is\s+too\s+long.*\d+\s+tokens\s*>\s*\d+\s+maximum.*)", error_class<ContextOverflowError>()},
      {R"(.*credit balance is too low.*)", error_class<ProviderBillingError>()},
  };
  return table;
}

const ErrorMapping& ANTHROPIC_RESPONSE_DETAIL_MAPPING() {
  static const ErrorMapping table = {
      {"overloaded_error", error_class<ProviderOverloadedError>()},
      {"api_error", error_class<ProviderInternalError>()},
  };
  return table;
}

const ErrorMapping& AnthropicExtractionStrategy::exception_mapping() const {
  static const ErrorMapping copy = ANTHROPIC_EXCEPTION_MAPPING();
  return copy;
}

const ErrorMapping& AnthropicExtractionStrategy::message_pattern_mapping() const {
  static const ErrorMapping copy = ANTHROPIC_MESSAGE_PATTERN_MAPPING();
  return copy;
}

const ErrorMapping& AnthropicExtractionStrategy::response_detail_mapping() const {
  static const ErrorMapping copy = ANTHROPIC_RESPONSE_DETAIL_MAPPING();
  return copy;
}

std::optional<std::string> AnthropicExtractionStrategy::_extract_response_detail(const std::exception_ptr& error) const {
  const auto body = detail::attribute_or_reply(error, "body", detail::ReplyField::BODY);
  // Each level is checked before it is read, so a missing key or a wrong type at any depth gives
  // none rather than an exception. For example, {"error": {"type": "overloaded_error"}} yields
  // "overloaded_error", which the detail table maps to ProviderOverloadedError.
  if (!body || !body->is_object()) return std::nullopt;
  auto inner = body->find("error");
  if (inner == body->end() || !inner->is_object()) return std::nullopt;
  auto type = inner->find("type");
  if (type == inner->end() || !type->is_string()) return std::nullopt;
  return type->get<std::string>();
}

std::optional<int> AnthropicExtractionStrategy::_extract_status_code(const std::exception_ptr& error) const {
  const auto status = detail::attribute_or_reply(error, "status_code", detail::ReplyField::STATUS);
  // With no status attribute and no reply status the result is none; otherwise as_int decides, so
  // an integer such as 429 passes through.
  if (!status) return std::nullopt;
  return detail::as_int(*status);
}

}  // namespace tazu::inference::exceptions::extractor_strategy
