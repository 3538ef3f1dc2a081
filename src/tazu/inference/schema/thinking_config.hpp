// Whether a language model thinks, a portable effort level and extra provider
// arguments. Each provider's invoker validates the effort text it receives:
//   ThinkingConfig thinking({.effort = "high", .kwargs = {{"budget_tokens", 2048}}});
//   auto from_mapping = ThinkingConfig::from_json({{"enabled", false}});
#pragma once
#include <optional>
#include <string>

#include "tazu/core/json.hpp"

namespace tazu::inference::schema {

// Plain value record; copies are independent.
struct ThinkingConfig {
  struct Params {
    bool enabled = true;
    std::optional<std::string> effort;  // at least 1 character when given; not stripped
    Json kwargs = Json::object();
  };

  ThinkingConfig() = default;
  // Raises ValidationError for an empty effort or a kwargs that is no mapping.
  explicit ThinkingConfig(Params params);
  // Undeclared field names are rejected.
  static ThinkingConfig from_json(const Json& data);
  Json to_json() const;

  bool enabled = true;
  std::optional<std::string> effort;
  Json kwargs = Json::object();

  friend bool operator==(const ThinkingConfig&, const ThinkingConfig&) = default;
};

}  // namespace tazu::inference::schema
