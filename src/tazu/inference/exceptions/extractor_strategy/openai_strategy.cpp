/*
 * Supplies the OpenAI strategy's three lookup tables (exception name, provider error code and
 * message pattern) and the readers that take a code and an HTTP status off the raw error. The
 * detail reader returns the "code" attribute only when it is a text that does not coerce to a
 * status. It holds back "insufficient_quota" when the message matches a transient throttle
 * pattern, so that error does not become a billing error here. The status reader prefers the
 * coerced "status_code" or reply status and falls back to a coerced "code". Every table is a
 * function-local static built on first use.
 */
#include "tazu/inference/exceptions/extractor_strategy/openai_strategy.hpp"

#include "tazu/core/exceptions.hpp"
#include "tazu/core/regex.hpp"
#include "tazu/inference/exceptions/error_catalogue.hpp"
#include "tazu/inference/exceptions/extractor_strategy/detail/error_attributes.hpp"
#include "tazu/inference/utils/openai_helpers.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

namespace {

// A missing value, or one that coerce_openai_status_code rejects, gives nullopt. An accepted value
// is wrapped back into Json so that detail::as_int does the final conversion.
std::optional<int> coerced_status(const std::optional<Json>& value) {
  if (!value) return std::nullopt;
  auto status = utils::coerce_openai_status_code(*value);
  if (!status) return std::nullopt;
  return detail::as_int(Json(*status));
}

}  // namespace

const ErrorMapping& OPENAI_EXCEPTION_MAPPING() {
  // ConflictError maps to ProviderOverloadedError, and PermissionDeniedError counts as an auth
  // error. Timeouts and connection failures keep classes of their own.
  static const ErrorMapping table = {
      {"openai.AuthenticationError", error_class<ProviderAuthError>()},
      {"openai.BadRequestError", error_class<ProviderInvalidArgsError>()},
      {"openai.ConflictError", error_class<ProviderOverloadedError>()},
      {"openai.ContentFilterFinishReasonError", error_class<ProviderInvalidArgsError>()},
      {"openai.InternalServerError", error_class<ProviderInternalError>()},
      {"openai.NotFoundError", error_class<ModelNotFoundError>()},
      {"openai.PermissionDeniedError", error_class<ProviderAuthError>()},
      {"openai.RateLimitError", error_class<ProviderRateLimitError>()},
      {"openai.UnprocessableEntityError", error_class<ProviderInvalidArgsError>()},
      {"openai.APITimeoutError", error_class<APITimeoutError>()},
      {"openai.APIConnectionError", error_class<APIConnectionError>()},
  };
  return table;
}

const ErrorMapping& OPENAI_RESPONSE_DETAIL_MAPPING() {
  // "no_organization" maps to the named factory ProviderAuthError::no_organization rather than to
  // the plain class.
  static const ErrorMapping table = {
      {"context_length_exceeded", error_class<ContextOverflowError>()},
      {"insufficient_quota", error_class<ProviderBillingError>()},
      {"model_not_found", error_class<ModelNotFoundError>()},
      {"no_organization", error_factory("ProviderAuthError.no_organization", &ProviderAuthError::no_organization)},
      {"rate_limit_exceeded", error_class<ProviderRateLimitError>()},
  };
  return table;
}

const ErrorMapping& OPENAI_MESSAGE_PATTERN_MAPPING() {
  // Row order decides the result. "rate limit not set" fails row 12, which needs reached, exceeded
  // or limited, and lands on row 13 as ProviderInvalidArgsError before the general rate-limit row
  // 16 can take it. "You exceeded your current quota, please check your plan and billing details"
  // hits billing row 7 before rate-limit row 14.
  static const ErrorMapping table = {
      {R"((?i).*(invalid|incorrect|missing|expired|revoked).*api[\s_-]*key.*)", error_class<ProviderAuthError>()},
      {R"((?i).*(unauthorized|unauthenticated|could\s*not\s*authenticate|authentication\s*(fail(ed|ure)?|required)).*)",
       error_class<ProviderAuthError>()},
      {R"((?i).*access\s*token.*(missing|invalid|expired|incorrect\s*audience).*)", error_class<ProviderAuthError>()},
      {R"((?i).*maximum\s+context\s+length\s+is\s+\d+\s+tokens.*)", error_class<ContextOverflowError>()},
      {R"((?i).*maximum\s+context\s+length.*requested.*tokens.*)", error_class<ContextOverflowError>()},
      {R"((?i).*billing hard limit has been reached.*)", error_class<ProviderBillingError>()},
      {R"((?i).*exceeded your current quota.*plan and billing details.*)", error_class<ProviderBillingError>()},
      {R"((?i).*\benforced spend limit\b.*)", error_class<ProviderBillingError>()},
      {R"((?i).*\bspend (?:limit|cap)\b.*\b(?:reached|exceeded)\b.*)", error_class<ProviderBillingError>()},
      {R"((?i).*\binsufficient balance\b.*)", error_class<ProviderBillingError>()},
      {R"((?i).*\binsufficient credits\b.*)", error_class<ProviderBillingError>()},
      {R"((?i)(?=.*rate\s*limit)(?=.*\b(reached|exceeded|limited)\b).*)", error_class<ProviderRateLimitError>()},
      {R"((?i).*rate\s*limit.*not\s*set.*)", error_class<ProviderInvalidArgsError>()},
      {R"((?i).*exceeded.*(current )?quota.*)", error_class<ProviderRateLimitError>()},
      {R"((?i)(?=.*\b(?:usage|account)\b)(?=.*\blimit\b)(?=.*\b(?:rate|quota|tier|billing|organization)\b).*)",
       error_class<ProviderRateLimitError>()},
      {R"((?i).*\brate[\s_-]*limit(ed|ing)?\b.*)", error_class<ProviderRateLimitError>()},
      {R"((?i).*token.*(per\s*min(ute)?|tpm)\b.*)", error_class<ProviderRateLimitError>()},
      {R"((?i).*\b(context(?:\s+window)?|input|request|prompt)\b.*\b(exceed(?:s|ed)?|too\s*(?:long|large)|overflow|limit(?:ed)?|reached.*limit)\b.*)",
       error_class<ContextOverflowError>()},
      {R"((?i)(?!.*\b(per\s*minute|tokens\s*per\s*min|tpm)\b).*(Requested\s+(?P<requested>\d+)\s+tokens.*?max\s+(?P<max>\d+)\s+tokens).*)",
       error_class<ContextOverflowError>()},
      {R"((?i).*no\s+healthy\s+upstream.*)", error_class<ProviderInternalError>()},
  };
  return table;
}

const std::vector<std::string>& OPENAI_TRANSIENT_THROTTLE_PROSE_PATTERNS() {
  // Each pattern opens with .*, so matching from the start still finds the phrase anywhere in the
  // message, which may be truncated.
  static const std::vector<std::string> patterns = {
      R"((?i).*exceeded token rate limit.*)",
      R"((?i).*token.*(per\s*min(ute)?|tpm)\b.*)",
  };
  return patterns;
}

const ErrorMapping& OpenAIExtractionStrategy::exception_mapping() const {
  // Each of the three overrides copies its table once into a static of its own and returns a
  // reference valid for the program's life.
  static const ErrorMapping copy = OPENAI_EXCEPTION_MAPPING();
  return copy;
}

const ErrorMapping& OpenAIExtractionStrategy::response_detail_mapping() const {
  static const ErrorMapping copy = OPENAI_RESPONSE_DETAIL_MAPPING();
  return copy;
}

const ErrorMapping& OpenAIExtractionStrategy::message_pattern_mapping() const {
  static const ErrorMapping copy = OPENAI_MESSAGE_PATTERN_MAPPING();
  return copy;
}

std::optional<std::string> OpenAIExtractionStrategy::_extract_response_detail(const std::exception_ptr& error) const {
  const std::optional<Json> code = detail::error_attribute(error, "code");
  if (!code || !code->is_string()) return std::nullopt;  // only a text can match a row
  const auto& text = code->get_ref<const std::string&>();
  // Example: code "insufficient_quota" with the message "exceeded token rate limit ..." returns
  // nullopt. The error is then not a ProviderBillingError here, and other stages, such as the
  // message patterns, can class it as a rate limit.
  if (text == "insufficient_quota" && _matches_transient_throttle_prose(error)) return std::nullopt;
  if (utils::coerce_openai_status_code(*code)) return std::nullopt;  // a status, left to the status stage
  return text;
}

bool OpenAIExtractionStrategy::_matches_transient_throttle_prose(const std::exception_ptr& error) const {
  // Compiled once on first call and then shared by every instance and thread.
  static const std::vector<core::Regex> compiled = [] {
    std::vector<core::Regex> out;
    for (const auto& pattern : OPENAI_TRANSIENT_THROTTLE_PROSE_PATTERNS()) {
      out.emplace_back(pattern, core::RegexFlags{.ignore_case = true});
    }
    return out;
  }();
  std::string message = _extract_message(error);
  // A message over the limit is cut at a character boundary. If byte MAX is a UTF-8 continuation
  // byte (10xxxxxx), end walks back to that character's lead byte, so the whole character is
  // dropped. Example: a three-byte character at MAX-1..MAX+1 gives end = MAX-1. Reading
  // message[MAX] is in range because size > MAX.
  if (message.size() > MAX_PATTERN_MESSAGE_BYTES) {
    std::size_t end = MAX_PATTERN_MESSAGE_BYTES;
    while (end > 0 && (static_cast<unsigned char>(message[end]) & 0xC0) == 0x80) --end;
    message.resize(end);
  }
  for (const auto& regex : compiled) {
    try {
      if (regex.match(message)) return true;
    } catch (const core::RegexLimitError&) {
      // Too much backtracking on this message: no match for this pattern.
    }
  }
  // Also reached when every pattern hit its backtracking limit.
  return false;
}

std::optional<int> OpenAIExtractionStrategy::_extract_status_code(const std::exception_ptr& error) const {
  // attribute_or_reply reads "status_code", or the reply status when that attribute is absent. A
  // coerced 0 counts as no status, so the "code" fallback can still supply one.
  const auto status = coerced_status(detail::attribute_or_reply(error, "status_code", detail::ReplyField::STATUS));
  if (status && *status != 0) return status;
  // A "code" that coerces to a status ends up here; _extract_response_detail refuses those same
  // values as a detail.
  return coerced_status(detail::error_attribute(error, "code"));
}

}  // namespace tazu::inference::exceptions::extractor_strategy
