/*
 * Validates and normalizes the record that picks a prompt builder by model id, by provider or by
 * default. Every name, whether it comes from Params or from a JSON mapping, passes through
 * normalize_prompt_builder_name, which strips surrounding blanks and raises a ValidationError
 * naming the field path when nothing is left. from_json checks the shape of each field, turns
 * provider key texts into ModelProvider values and then hands a Params to the constructor, so JSON
 * names are stripped twice with the same result. to_json writes all three fields back, with
 * provider keys as their id texts and the default as null when it is absent.
 */
#include "tazu/inference/schema/prompt_selection_config.hpp"

#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema {
namespace {

constexpr std::string_view kRecord = "PromptSelectionConfig";

// These are the six ASCII white-space characters; any other byte, including a non-ASCII space,
// counts as part of the name.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A value that is not a string, such as 5, raises "valid string" rather than being converted to
// text.
std::string read_name(const Json& value, const std::string& field) {
  if (!value.is_string()) throw ValidationError(kRecord, field, "Input should be a valid string");
  return normalize_prompt_builder_name(value.get<std::string>(), field);
}

// An absent mapping reads as empty, so from_json({}) gives empty maps; a mapping that is present
// but null is not an object, so it raises.
Json read_mapping(const Json& data, const char* field) {
  auto it = data.find(field);
  if (it == data.end()) return Json::object();
  if (!it->is_object()) throw ValidationError(kRecord, field, "Input should be a valid dictionary");
  return *it;
}

}  // namespace

// For "  gpt\n", begin moves to 2 and end to 5, giving "gpt"; for "\t \n" the two meet, and the
// error is raised with `field` as its path.
PromptBuilderName normalize_prompt_builder_name(std::string_view name, std::string_view field) {
  std::size_t begin = 0, end = name.size();
  while (begin < end && is_blank(name[begin])) ++begin;
  while (end > begin && is_blank(name[end - 1])) --end;
  if (begin == end) throw ValidationError(kRecord, field, "String should have at least 1 character");
  return std::string(name.substr(begin, end - begin));
}

// Each name is checked under a path such as "model_id_prompt_names.gpt-4o", so the error points at
// the entry at fault; the model id keys are stored as given.
PromptSelectionConfig::PromptSelectionConfig(Params p) {
  for (auto& [key, name] : p.model_id_prompt_names) {
    model_id_prompt_names.emplace(key, normalize_prompt_builder_name(name, "model_id_prompt_names." + key));
  }
  for (auto& [provider, name] : p.provider_prompt_names) {
    const std::string key(core::to_string(provider));
    // A provider whose id text is empty would leave the error path without a key and would be
    // written under "" by to_json, so it is rejected.
    if (key.empty()) throw ValidationError(kRecord, "provider_prompt_names", "Input should be a ModelProvider");
    provider_prompt_names.emplace(provider, normalize_prompt_builder_name(name, "provider_prompt_names." + key));
  }
  if (p.default_prompt_name) {
    default_prompt_name = normalize_prompt_builder_name(*p.default_prompt_name, "default_prompt_name");
  }
}

PromptSelectionConfig PromptSelectionConfig::from_json(const Json& data) {
  // A list or null at the root fails here, with an empty field path.
  if (!data.is_object()) throw ValidationError(kRecord, "", "Input should be a valid dictionary");
  Params p;
  // Both mappings are shape-checked before any entry is read, so a bad provider mapping is
  // reported before a bad model entry.
  const Json by_model = read_mapping(data, "model_id_prompt_names");
  const Json by_provider = read_mapping(data, "provider_prompt_names");
  for (const auto& [key, value] : by_model.items()) {
    p.model_id_prompt_names[key] = read_name(value, "model_id_prompt_names." + key);
  }
  for (const auto& [key, value] : by_provider.items()) {
    ModelProvider provider{};
    // An unknown provider text fails with its key in the path, e.g. "provider_prompt_names.foo".
    if (!core::try_from_string(key, provider)) {
      throw ValidationError(kRecord, "provider_prompt_names." + key, "Input should be a valid ModelProvider");
    }
    p.provider_prompt_names[provider] = read_name(value, "provider_prompt_names." + key);
  }
  // A null default is treated the same as a missing one.
  if (auto it = data.find("default_prompt_name"); it != data.end() && !it->is_null()) {
    p.default_prompt_name = read_name(*it, "default_prompt_name");
  }
  return PromptSelectionConfig(std::move(p));
}

Json PromptSelectionConfig::to_json() const {
  Json by_model = Json::object(), by_provider = Json::object();
  for (const auto& [k, v] : model_id_prompt_names) by_model[k] = v;
  // Provider keys are written as their id texts, which is the form from_json reads back.
  for (const auto& [k, v] : provider_prompt_names) by_provider[std::string(core::to_string(k))] = v;
  return Json{{"model_id_prompt_names", by_model},
              {"provider_prompt_names", by_provider},
              {"default_prompt_name", default_prompt_name ? Json(*default_prompt_name) : Json()}};
}

}  // namespace tazu::inference::schema
