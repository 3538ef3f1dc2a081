// Defines skill-related schemas for LM invokers: a skill as a provider stores
// it after upload, ready for the skill native tool. Skill operations return it:
//   Skill s{.id = "skill_01", .provider = "anthropic", .skill_type = "custom"};
//   Skill t = Skill::from_json(reply);  // requires id, provider, skill_type
#pragma once
#include <optional>
#include <string>

#include "tazu/core/json.hpp"

namespace tazu::inference::schema {

// Represents a skill in the language model provider.
struct Skill {
  std::string id;
  std::optional<std::string> name;
  // A provider id text such as "anthropic" (not checked).
  std::string provider;
  std::string skill_type;
  std::optional<std::string> version;
  // A JSON object; each record gets its own.
  Json metadata = Json::object();

  static Skill from_json(const Json& value);
  Json to_json() const;

  bool operator==(const Skill&) const = default;
};

}  // namespace tazu::inference::schema
