// Model identifiers: a provider id, "/" and the model name, where some
// providers also carry a base URL, a class path or a deployment URL.
// Parse caller strings once, keep the record, and log only the short form:
//   auto id = ModelId::from_string("openai/https://host:8443/v1:gpt-4.1");
//   id.to_string();      // "openai/https://host:8443/v1:gpt-4.1"
//   id.to_log_string();  // "openai/gpt-4.1" (the path never reaches a log)
#pragma once
#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tazu/core/json.hpp"
#include "tazu/core/string_enum.hpp"
#include "tazu/inference/schema/enums.hpp"

namespace tazu::inference::schema {

// The provider ids; the key of every per-provider table.
enum class ModelProvider {
  ALIBABA,
  ANTHROPIC,
  AZURE_OPENAI,
  BEDROCK,
  COHERE,
  DATASAUR,
  DEEPINFRA,
  DEEPSEEK,
  GOOGLE,
  GROQ,
  HUGGINGFACE,
  JINA,
  LANGCHAIN,
  LITELLM,
  MOONSHOTAI,
  NOVITAAI,
  OPENAI,
  PORTKEY,
  OPENAI_CHAT_COMPLETIONS,
  OPENROUTER,
  PERPLEXITY,
  SEA_LION,
  SNOWFLAKE,
  TOGETHERAI,
  TWELVELABS,
  TYPESAFE,
  VLLM,
  VOYAGE,
  XAI,
  ZAI
};

}  // namespace tazu::inference::schema

TAZU_STRING_ENUM(tazu::inference::schema::ModelProvider,
                 {tazu::inference::schema::ModelProvider::ALIBABA, "alibaba"},
                 {tazu::inference::schema::ModelProvider::ANTHROPIC, "anthropic"},
                 {tazu::inference::schema::ModelProvider::AZURE_OPENAI, "azure-openai"},
                 {tazu::inference::schema::ModelProvider::BEDROCK, "bedrock"},
                 {tazu::inference::schema::ModelProvider::COHERE, "cohere"},
                 {tazu::inference::schema::ModelProvider::DATASAUR, "datasaur"},
                 {tazu::inference::schema::ModelProvider::DEEPINFRA, "deepinfra"},
                 {tazu::inference::schema::ModelProvider::DEEPSEEK, "deepseek"},
                 {tazu::inference::schema::ModelProvider::GOOGLE, "google"},
                 {tazu::inference::schema::ModelProvider::GROQ, "groq"},
                 {tazu::inference::schema::ModelProvider::HUGGINGFACE, "huggingface"},
                 {tazu::inference::schema::ModelProvider::JINA, "jina"},
                 {tazu::inference::schema::ModelProvider::LANGCHAIN, "langchain"},
                 {tazu::inference::schema::ModelProvider::LITELLM, "litellm"},
                 {tazu::inference::schema::ModelProvider::MOONSHOTAI, "moonshotai"},
                 {tazu::inference::schema::ModelProvider::NOVITAAI, "novitaai"},
                 {tazu::inference::schema::ModelProvider::OPENAI, "openai"},
                 {tazu::inference::schema::ModelProvider::PORTKEY, "portkey"},
                 {tazu::inference::schema::ModelProvider::OPENAI_CHAT_COMPLETIONS,
                  "openai-chat-completions"},
                 {tazu::inference::schema::ModelProvider::OPENROUTER, "openrouter"},
                 {tazu::inference::schema::ModelProvider::PERPLEXITY, "perplexity"},
                 {tazu::inference::schema::ModelProvider::SEA_LION, "sea-lion"},
                 {tazu::inference::schema::ModelProvider::SNOWFLAKE, "snowflake"},
                 {tazu::inference::schema::ModelProvider::TOGETHERAI, "togetherai"},
                 {tazu::inference::schema::ModelProvider::TWELVELABS, "twelvelabs"},
                 {tazu::inference::schema::ModelProvider::TYPESAFE, "typesafe"},
                 {tazu::inference::schema::ModelProvider::VLLM, "vllm"},
                 {tazu::inference::schema::ModelProvider::VOYAGE, "voyage"},
                 {tazu::inference::schema::ModelProvider::XAI, "xai"},
                 {tazu::inference::schema::ModelProvider::ZAI, "zai"});

namespace tazu::inference::schema {

inline constexpr std::string_view PROVIDER_SEPARATOR = "/";
inline constexpr std::string_view PATH_SEPARATOR = ":";
// A base URL, ":" and a model name; group 1 is the base URL, group 2 the name.
inline constexpr std::string_view URL_NAME_REGEX_PATTERN =
    R"(^(https?://[^:\s/]+(?::\d+)?(?:/[^:\s/]*)*/?):(.+)$)";

// Providers whose identifier may carry a base URL.
inline constexpr std::array<ModelProvider, 6> PROVIDERS_OPTIONAL_PATH = {
    ModelProvider::COHERE, ModelProvider::JINA,      ModelProvider::OPENAI,
    ModelProvider::OPENAI_CHAT_COMPLETIONS, ModelProvider::SNOWFLAKE, ModelProvider::VLLM};
// Providers whose text after "/" goes through path parsing.
inline constexpr std::array<ModelProvider, 8> PROVIDERS_SUPPORT_PATH = {
    ModelProvider::AZURE_OPENAI, ModelProvider::LANGCHAIN, ModelProvider::SNOWFLAKE,
    ModelProvider::COHERE,       ModelProvider::JINA,      ModelProvider::OPENAI,
    ModelProvider::OPENAI_CHAT_COMPLETIONS, ModelProvider::VLLM};

// A provider given either as a member or as its text (not yet validated).
struct ProviderKey {
  std::string text;
  ProviderKey(ModelProvider provider) : text(core::to_string(provider)) {}
  ProviderKey(std::string_view provider) : text(provider) {}
  ProviderKey(const char* provider) : text(provider) {}
  ProviderKey(std::string provider) : text(std::move(provider)) {}
};

// Allowed model names per provider, in the caller's order; providers that are
// not listed are not restricted.
using ModelNameValidationMap = std::vector<std::pair<ProviderKey, std::set<std::string>>>;

// A provider, a model name and an optional path (base URL, class path or
// deployment URL). Any combination of name and path may be built directly;
// from_string yields only the forms of the provider's path rule.
struct ModelId {
  ModelProvider provider;
  std::optional<std::string> name;
  std::optional<std::string> path;

  // Parses "provider/rest". Raises core::ValueError for a malformed identifier,
  // a name outside the allow-list, or a provider text (in `model_id` or among
  // the map's keys, which are checked first) that is no provider id.
  static ModelId from_string(std::string_view model_id,
                             const ModelNameValidationMap& validation_map = {});

  // Splits the text after the provider separator into (path, name): as base
  // URL ":" name when `validate_url`, else at the first ":". When that fails,
  // yields (none, model_name) if `optional_path`, else raises core::ValueError.
  static std::pair<std::optional<std::string>, std::string> _parse_path(
      std::string_view model_name, bool optional_path, bool validate_url);

  // provider "/" [path] [":"] [name]; empty components are left out.
  std::string to_string() const;
  // provider "/" name, or the provider alone without a name; never the path.
  std::string to_log_string() const;

  // Validated construction from {"provider", "name", "path"}; raises
  // ValidationError naming the field.
  static ModelId from_json(const Json& value);
  Json to_json() const;

  bool operator==(const ModelId&) const = default;
};

}  // namespace tazu::inference::schema
