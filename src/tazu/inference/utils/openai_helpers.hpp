// Helpers of the invokers that speak OpenAI-compatible APIs and OpenRouter:
// a status code read from a provider value, the error a provider embeds in a
// normal reply, the model-id path of a base URL and OpenRouter's provider
// preferences.
//   throw utils::build_openai_embedded_error(error["message"], error["code"], error["status"], error);
//   auto path = utils::get_openai_model_id_path(base_url);  // nullopt for OpenAI itself
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tazu/clients/provider_error.hpp"
#include "tazu/core/json.hpp"

namespace tazu::inference::utils {

// An integer stays itself (no range check); a non-empty text of ASCII digits
// gives the number it spells (leading zeros allowed; one too large for 64
// bits gives nullopt); booleans and everything else give nullopt.
std::optional<std::int64_t> coerce_openai_status_code(const Json& value);

// The error to raise for a failure a provider reports inside a normal reply: a
// plain provider error (type "builtins.Exception", not an invoker error) with
// the attributes "code" (unchanged), "status_code" (the coerced status, else
// the coerced code; 0 counts as missing; null when neither gives one) and
// "body" (unchanged). An absent or empty message gives "The model provider
// reported an error in the response.". Returned, not thrown.
// `message` is a text, or null (or any other value) for none.
clients::ProviderError build_openai_embedded_error(const Json& message, const Json& code,
                                                   const Json& status_code = nullptr, const Json& body = nullptr);

// nullopt when `base_url` without its trailing "/" is exactly
// OPENAI_DEFAULT_URL; otherwise `base_url` unchanged.
std::optional<std::string> get_openai_model_id_path(std::string_view base_url);

// A provider name gives {"order": [name]}, a list gives {"order": list};
// anything else (null, a mapping of preferences) comes back unchanged.
Json build_openrouter_provider_config(const Json& provider);

}  // namespace tazu::inference::utils
