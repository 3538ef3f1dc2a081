/*
 * Builds and checks the thinking settings record. The constructor holds the rules: an effort that
 * is given must be non-empty, and kwargs must be a JSON object. from_json only maps keys onto
 * Params and then calls that constructor, so both routes enforce the same rules.
 */
#include "tazu/inference/schema/thinking_config.hpp"

#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema {

ThinkingConfig::ThinkingConfig(Params p)
    : enabled(p.enabled), effort(std::move(p.effort)), kwargs(std::move(p.kwargs)) {
  if (effort && effort->empty()) {
    throw ValidationError("ThinkingConfig", "effort", "String should have at least 1 character");
  }
  if (!kwargs.is_object()) {
    throw ValidationError("ThinkingConfig", "kwargs", "Input should be a valid dictionary");
  }
}

ThinkingConfig ThinkingConfig::from_json(const Json& data) {
  if (!data.is_object()) throw ValidationError("ThinkingConfig", "", "Input should be a valid dictionary");
  Params p;
  // Unknown keys raise at once, in iteration order. An absent key keeps its Params default, so {}
  // gives enabled true, no effort and empty kwargs.
  for (const auto& [key, value] : data.items()) {
    if (key == "enabled") {
      if (!value.is_boolean()) throw ValidationError("ThinkingConfig", key, "Input should be a valid boolean");
      p.enabled = value.get<bool>();
    } else if (key == "effort") {
      if (value.is_null()) {
        p.effort.reset();
      } else if (value.is_string()) {
        p.effort = value.get<std::string>();
      } else {
        throw ValidationError("ThinkingConfig", key, "Input should be a valid string");
      }
    } else if (key == "kwargs") {
      // Taken as is; a kwargs that is not an object is rejected by the constructor, not here.
      p.kwargs = value;
    } else {
      throw ValidationError("ThinkingConfig", key, "Extra inputs are not permitted");
    }
  }
  return ThinkingConfig(std::move(p));
}

Json ThinkingConfig::to_json() const {
  return Json{{"enabled", enabled}, {"effort", effort ? Json(*effort) : Json()}, {"kwargs", kwargs}};
}

}  // namespace tazu::inference::schema
