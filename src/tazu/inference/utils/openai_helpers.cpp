/*
 * Normalizes loosely typed fields from OpenAI-compatible and OpenRouter replies. It covers status
 * codes arriving as numbers or digit strings, errors embedded in otherwise normal responses, base
 * URLs that differ from the default endpoint, and provider preferences.
 */
#include "tazu/inference/utils/openai_helpers.hpp"

#include <limits>

#include "tazu/inference/constants.hpp"

namespace tazu::inference::utils {

std::optional<std::int64_t> coerce_openai_status_code(const Json& value) {
  // true and false never count as a status code.
  if (value.is_boolean()) return std::nullopt;
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    // Unsigned values above INT64_MAX, such as 2^63, cannot be represented and give nullopt.
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  if (text.empty()) return std::nullopt;
  std::int64_t out = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // The overflow test runs before multiplying, since out*10+digit stays within INT64_MAX only
    // while out <= (max-digit)/10. Traced: "9223372036854775807" is accepted, while
    // "9223372036854775808" fails because 922337203685477580 > 922337203685477579.
    if (out > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return std::nullopt;
    out = out * 10 + digit;
  }
  return out;
}

clients::ProviderError build_openai_embedded_error(const Json& message, const Json& code,
                                                   const Json& status_code, const Json& body) {
  std::string text = "The model provider reported an error in the response.";
  if (message.is_string() && !message.get_ref<const std::string&>().empty()) text = message.get<std::string>();
  Json status = nullptr;
  // A status_code of 0, or one that cannot be coerced, falls back to `code`. For example,
  // status_code 0 with code "429" gives 429.
  if (auto coerced = coerce_openai_status_code(status_code); coerced && *coerced != 0) {
    status = *coerced;
  } else if (auto from_code = coerce_openai_status_code(code)) {
    status = *from_code;
  }
  return clients::ProviderError(std::move(text), {"builtins.Exception"}, std::nullopt,
                                Json{{"code", code}, {"status_code", status}, {"body", body}});
}

std::optional<std::string> get_openai_model_id_path(std::string_view base_url) {
  std::string_view trimmed = base_url;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  // Trailing slashes are removed only for this comparison; the returned path keeps them.
  if (trimmed == OPENAI_DEFAULT_URL) return std::nullopt;
  return std::string(base_url);
}

Json build_openrouter_provider_config(const Json& provider) {
  // A single provider name is wrapped in a one-element order list.
  if (provider.is_string()) return Json{{"order", Json::array({provider})}};
  if (provider.is_array()) return Json{{"order", provider}};
  return provider;
}

}  // namespace tazu::inference::utils
