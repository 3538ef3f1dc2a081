// Which named prompt builder the invoker catalog attaches to each invoker: by
// exact model id, then by provider, then the default. Names are stored stripped:
//   PromptSelectionConfig select({.provider_prompt_names = {{ModelProvider::OPENAI, "gpt"}},
//                                 .default_prompt_name = "plain"});
//   auto from_mapping = PromptSelectionConfig::from_json({{"default_prompt_name", " plain "}});
#pragma once
#include <map>
#include <optional>
#include <string>

#include "tazu/core/json.hpp"
#include "tazu/inference/schema/model_id.hpp"

namespace tazu::inference::schema {

// A prompt builder name: stripped of surrounding white space, at least 1 character.
using PromptBuilderName = std::string;
// The stripped name; raises ValidationError naming `field` when nothing is left.
PromptBuilderName normalize_prompt_builder_name(std::string_view name, std::string_view field = "");

// Plain value record; copies are independent.
struct PromptSelectionConfig {
  struct Params {
    std::map<std::string, PromptBuilderName> model_id_prompt_names;  // keys kept unchanged
    std::map<ModelProvider, PromptBuilderName> provider_prompt_names;
    std::optional<PromptBuilderName> default_prompt_name;
  };

  PromptSelectionConfig() = default;
  // Strips every name; raises ValidationError for one that is blank.
  explicit PromptSelectionConfig(Params params);
  // Provider keys are provider ids ("openai"); undeclared field names are dropped.
  static PromptSelectionConfig from_json(const Json& data);
  Json to_json() const;

  std::map<std::string, PromptBuilderName> model_id_prompt_names;
  std::map<ModelProvider, PromptBuilderName> provider_prompt_names;
  std::optional<PromptBuilderName> default_prompt_name;

  friend bool operator==(const PromptSelectionConfig&, const PromptSelectionConfig&) = default;
};

}  // namespace tazu::inference::schema
