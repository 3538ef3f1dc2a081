/*
 * Parses "provider/rest" identifiers into ModelId records and turns them back into text, JSON and
 * a path-free log form. from_string first validates the map's keys and the provider, then routes
 * the rest by provider. Providers in PROVIDERS_SUPPORT_PATH go through _parse_path, DATASAUR puts
 * the whole rest into path, and every other provider takes it as the name. It then checks the name
 * against the caller's allow-list. to_json writes the same three fields that from_json reads, with
 * null for an absent name or path.
 */
#include "tazu/inference/schema/model_id.hpp"

#include <algorithm>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/regex.hpp"
#include "tazu/core/text_forms.hpp"
#include "tazu/inference/schema/detail/quote.hpp"
#include "tazu/inference/schema/detail/record_reader.hpp"
#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema {

namespace {

// Compares by text form, so a provider text taken from the identifier can be tested against the
// member tables without converting it first.
template <std::size_t N>
bool contains(const std::array<ModelProvider, N>& set, std::string_view provider) {
  return std::any_of(set.begin(), set.end(),
                     [&](ModelProvider p) { return core::to_string(p) == provider; });
}

// Compiled once, on first use, and reused; C++ makes the initialization of a static local
// thread-safe.
const core::Regex& url_name_regex() {
  static const core::Regex regex(URL_NAME_REGEX_PATTERN);
  return regex;
}

}  // namespace

std::pair<std::optional<std::string>, std::string> ModelId::_parse_path(
    std::string_view model_name, bool optional_path, bool validate_url) {
  std::exception_ptr cause;
  try {
    if (validate_url) {
      if (auto m = url_name_regex().match_at_start(model_name)) {
        return {m->group(1), m->group(2).value_or("")};
      }
      throw core::ValueError("The text does not match " + std::string(URL_NAME_REGEX_PATTERN));
    }
    // Without URL validation the split is at the first ':', so "my.module:Cls:x" gives path
    // "my.module" and name "Cls:x".
    auto pos = model_name.find(PATH_SEPARATOR);
    if (pos == std::string_view::npos) {
      throw core::ValueError("The text holds no '" + std::string(PATH_SEPARATOR) + "'");
    }
    return {std::string(model_name.substr(0, pos)),
            std::string(model_name.substr(pos + PATH_SEPARATOR.size()))};
  } catch (const core::CancelledError&) {
    throw;
  } catch (const std::exception&) {
    cause = std::current_exception();
  }
  // For openai, "gpt-4.1" yields no path and the whole text as the name; azure-openai has no
  // optional path, so the same text raises "Expected 'base-url:name'".
  if (optional_path) return {std::nullopt, std::string(model_name)};
  std::string expected = validate_url ? "base-url:name" : "path:name";
  throw core::ValueError("Invalid format: " + core::py::repr(model_name) + ". Expected " +
                             core::py::repr(expected) + ".",
                         cause);
}

ModelId ModelId::from_string(std::string_view model_id,
                             const ModelNameValidationMap& validation_map) {
  // Every key is validated before the identifier is parsed, so a bad key raises even when the
  // identifier itself is malformed.
  for (const auto& [key, allowed] : validation_map) {
    (void)allowed;
    core::validate_enum<ModelProvider>(std::string_view(key.text));
  }
  auto sep = model_id.find(PROVIDER_SEPARATOR);
  if (sep == std::string_view::npos) {
    throw core::ValueError("Invalid format: " + core::py::repr(model_id) +
                           ". Expected 'provider/model-name'.");
  }
  std::string_view provider_text = model_id.substr(0, sep);
  std::string_view rest = model_id.substr(sep + PROVIDER_SEPARATOR.size());
  ModelProvider provider = core::validate_enum<ModelProvider>(provider_text);

  std::optional<std::string> path;
  std::optional<std::string> name = std::string(rest);
  if (contains(PROVIDERS_SUPPORT_PATH, provider_text)) {
    bool optional_path = contains(PROVIDERS_OPTIONAL_PATH, provider_text);
    // langchain paths are split plainly at ':' instead of being matched as URLs.
    bool validate_url = provider != ModelProvider::LANGCHAIN;
    auto [p, n] = _parse_path(rest, optional_path, validate_url);
    path = std::move(p);
    name = std::move(n);
  } else if (provider == ModelProvider::DATASAUR) {
    path = std::string(rest);
    name = std::nullopt;
  }

  // Every entry whose key equals the provider text is checked, so duplicate keys must all allow
  // the name; a DATASAUR entry always rejects, because its name is absent.
  for (const auto& [key, allowed] : validation_map) {
    if (key.text != provider_text) continue;
    if (!name || allowed.find(*name) == allowed.end()) {
      throw core::ValueError("Invalid " + core::py::repr(provider_text) +
                             " model: " + detail::quote(name) +
                             ". Valid model names: " + core::py::set_repr(allowed) + ".");
    }
  }
  return ModelId{provider, std::move(name), std::move(path)};
}

std::string ModelId::to_string() const {
  std::string joined;
  // An empty path or name counts as absent: {openai, "gpt-4.1", ""} gives "openai/gpt-4.1", and
  // with both absent the result is "openai/".
  bool has_path = path && !path->empty();
  bool has_name = name && !name->empty();
  if (has_path) joined += *path;
  if (has_path && has_name) joined += PATH_SEPARATOR;
  if (has_name) joined += *name;
  return std::string(core::to_string(provider)) + std::string(PROVIDER_SEPARATOR) + joined;
}

std::string ModelId::to_log_string() const {
  std::string out(core::to_string(provider));
  if (name && !name->empty()) {
    out += PROVIDER_SEPARATOR;
    out += *name;
  }
  return out;
}

ModelId ModelId::from_json(const Json& value) {
  detail::RecordReader in("ModelId", value);
  std::string provider_text = in.required_string("provider");
  ModelProvider provider{};
  // The provider text is checked without raising, so the failure is reported against the
  // "provider" field through the reader.
  if (!core::try_from_string(provider_text, provider)) {
    in.fail("provider", "Input should be a valid ModelProvider, got " +
                            core::py::repr(provider_text));
  }
  return ModelId{provider, in.optional_string("name"), in.optional_string("path")};
}

Json ModelId::to_json() const {
  Json out = Json::object();
  out["provider"] = core::to_string(provider);
  // Absent values are written as null rather than left out, so the object always has all three
  // keys.
  out["name"] = name ? Json(*name) : Json(nullptr);
  out["path"] = path ? Json(*path) : Json(nullptr);
  return out;
}

}  // namespace tazu::inference::schema
