/*
 * Implements OpenRouter's tables, the two readers of its JSON error bodies, and the OpenAI-derived
 * strategy that uses them. The readers do not throw: each lookup goes through member, which
 * returns null for a non-object or an absent key. The strategy's detail reader checks the body's
 * limit source first and otherwise defers to the OpenAI code reader. Its tables are the OpenAI
 * detail rows plus one row, and the base status table updated with 402 and 408.
 */
#include "tazu/inference/exceptions/extractor_strategy/openrouter_strategy.hpp"

#include "tazu/inference/exceptions/detail/json_truth.hpp"
#include "tazu/inference/exceptions/error_catalogue.hpp"
#include "tazu/inference/exceptions/extractor_strategy/detail/error_attributes.hpp"
#include "tazu/inference/exceptions/extractor_strategy/http_status_map.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

namespace {

// Null both for a non-object and for an absent key, so callers can chain lookups on arbitrary
// JSON.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The error object: the value under "error" when it is an object, else the body.
const Json& error_payload(const Json& body) {
  const Json* error = member(body, "error");
  return error && error->is_object() ? *error : body;
}

}  // namespace

const ErrorMapping& OPENROUTER_STATUS_CODE_MAPPING() {
  static const ErrorMapping table = {
      {402, error_class<ProviderBillingError>()},
      {408, error_class<APITimeoutError>()},
  };
  return table;
}

const ErrorMapping& OPENROUTER_RESPONSE_DETAIL_MAPPING() {
  static const ErrorMapping table = {
      {std::string(OPENROUTER_IN_FLIGHT_BUDGET_LIMIT_SOURCE), error_class<ProviderRateLimitError>()},
  };
  return table;
}

const ErrorMapping& OPENROUTER_ERROR_TYPE_MAPPING() {
  // The last two keys are the constants that extract_openrouter_error_type returns for metadata
  // with reasons or patterns, so those built types always find a row.
  static const ErrorMapping table = {
      {"max_tokens_exceeded", error_class<ContextOverflowError>()},
      {"context_length_exceeded", error_class<ContextOverflowError>()},
      {"token_limit_exceeded", error_class<ContextOverflowError>()},
      {"string_too_long", error_class<ContextOverflowError>()},
      {"image_too_large", error_class<ContextOverflowError>()},
      {"image_not_found", error_class<ProviderInvalidArgsError>()},
      {"content_policy_violation", error_class<ProviderInvalidArgsError>()},
      {"refusal", error_class<ProviderInvalidArgsError>()},
      {std::string(OPENROUTER_MODERATION_ERROR_TYPE), error_class<ProviderInvalidArgsError>()},
      {std::string(OPENROUTER_GUARDRAIL_ERROR_TYPE), error_class<ProviderInvalidArgsError>()},
  };
  return table;
}

std::optional<std::string> extract_openrouter_limit_source(const Json& body) {
  // A non-object body, a null Json included, gives nullopt.
  if (!body.is_object()) return std::nullopt;
  const Json* metadata = member(error_payload(body), "metadata");
  if (!metadata) return std::nullopt;
  const Json* limit_source = member(*metadata, "limit_source");
  // A limit_source that is not a text, such as a number, counts as absent.
  if (!limit_source || !limit_source->is_string()) return std::nullopt;
  return limit_source->get<std::string>();
}

std::optional<std::string> extract_openrouter_error_type(const Json& body) {
  if (!body.is_object()) return std::nullopt;
  // Containers are searched in the order detail, error, then the body; within each container,
  // metadata comes before the container itself. Example: {"error": {"error_type": "refusal",
  // "metadata": {"error_type": "string_too_long"}}} yields "string_too_long".
  const Json* containers[] = {member(body, "detail"), member(body, "error"), &body};
  for (const Json* container : containers) {
    if (!container || !container->is_object()) continue;
    const Json* sources[] = {member(*container, "metadata"), container};
    for (const Json* source : sources) {
      if (!source) continue;
      const Json* error_type = member(*source, "error_type");
      if (error_type && error_type->is_string()) return error_type->get<std::string>();
    }
  }
  // Reached only when no text error_type exists anywhere. Reasons are checked before patterns, so
  // metadata holding both truthy values gives "moderation".
  const Json* metadata = member(error_payload(body), "metadata");
  if (!metadata || !metadata->is_object()) return std::nullopt;
  if (const Json* reasons = member(*metadata, "reasons"); reasons && exceptions::detail::truthy(*reasons)) {
    return std::string(OPENROUTER_MODERATION_ERROR_TYPE);
  }
  if (const Json* patterns = member(*metadata, "patterns"); patterns && exceptions::detail::truthy(*patterns)) {
    return std::string(OPENROUTER_GUARDRAIL_ERROR_TYPE);
  }
  return std::nullopt;
}

const ErrorMapping& OpenRouterOpenAIExtractionStrategy::response_detail_mapping() const {
  // Built once by appending rows to a copy of the OpenAI table, not by merging.
  static const ErrorMapping table = [] {
    ErrorMapping out = OPENAI_RESPONSE_DETAIL_MAPPING();
    for (const auto& row : OPENROUTER_RESPONSE_DETAIL_MAPPING()) out.push_back(row);
    return out;
  }();
  return table;
}

const ErrorMapping& OpenRouterOpenAIExtractionStrategy::status_code_mapping() const {
  // Example: 402, an auth error in the base table, comes out as ProviderBillingError; 408, which
  // the base table lacks, is added.
  static const ErrorMapping table = detail::merged(HTTP_STATUS_TO_EXCEPTION_MAP(), OPENROUTER_STATUS_CODE_MAPPING());
  return table;
}

std::optional<std::string> OpenRouterOpenAIExtractionStrategy::_extract_response_detail(
    const std::exception_ptr& error) const {
  // When neither the attribute nor a reply body exists, the body is a null Json, which
  // extract_openrouter_limit_source rejects as a non-object.
  const Json body = detail::attribute_or_reply(error, "body", detail::ReplyField::BODY).value_or(Json());
  // An empty limit source is ignored and the OpenAI "code" reader decides.
  // "openrouter_in_flight_budget" is returned as is, and the detail table maps it to
  // ProviderRateLimitError.
  if (auto source = extract_openrouter_limit_source(body); source && !source->empty()) return source;
  return OpenAIExtractionStrategy::_extract_response_detail(error);
}

}  // namespace tazu::inference::exceptions::extractor_strategy
