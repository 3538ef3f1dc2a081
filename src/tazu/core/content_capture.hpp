// Content-capture registry: which content (prompts, outputs, ...) a tracing
// domain may copy onto spans, set for the whole process, or scoped to one call.
// A scope is a value that travels with the call (coroutines interleave on one
// thread, so nothing is kept in thread-local state):
//   static const auto [configure, get_config] = core::build_content_capture_accessors(MyConfig{}, core::CaptureDomain::LM_TRACE_CONTENT, read_my_config);
//   core::CaptureScope scope = core::capture_content({{"lm_trace_content", Json{{"output_text", true}}}});
//   MyConfig in_force = get_config(scope);   // the scoped one, else the process-wide one
#pragma once
#include <any>
#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/json.hpp"
#include "tazu/core/string_enum.hpp"

namespace tazu::core {

// The capture domains; a member's text is the key of a `trace_config` entry.
enum class CaptureDomain { LM_TRACE_CONTENT };

}  // namespace tazu::core

TAZU_STRING_ENUM(tazu::core::CaptureDomain,
                 {tazu::core::CaptureDomain::LM_TRACE_CONTENT, "lm_trace_content"});

namespace tazu::core {

// Default cap on the UTF-8 size of one captured attribute: 64 KiB.
inline constexpr std::size_t DEFAULT_MAX_ATTRIBUTE_BYTES = 64 * 1024;

// Base of every domain's configuration record (an aggregate: derive and add fields).
struct ContentCaptureConfig {
  // Largest UTF-8 size in bytes of one captured attribute. nullopt means no
  // limit, which only an explicit setting gives.
  std::optional<std::size_t> max_attribute_bytes = DEFAULT_MAX_ATTRIBUTE_BYTES;
};

// Reads "max_attribute_bytes" (a non-negative integer, or null for no limit)
// from `settings` into `config`; ValueError for a bad value. Other keys are
// left to the caller. Domain readers call it for the base field.
void read_content_capture_base(const Json& settings, ContentCaptureConfig& config);

// The per-call configurations of some domains. Immutable and cheap to copy;
// share it freely across coroutines and threads.
class CaptureScope {
 public:
  CaptureScope() = default;
  // The domain's scoped value (a config record, or a Json settings mapping
  // whose domain was not registered yet), or nullptr when not scoped.
  const std::any* find(std::string_view domain) const noexcept;
  bool empty() const noexcept { return !entries_ || entries_->empty(); }
  // A new scope equal to this one with `domain` set to `value`.
  CaptureScope with(std::string_view domain, std::any value) const;

 private:
  std::shared_ptr<const std::vector<std::pair<std::string, std::any>>> entries_;
};

// One domain's setting in a capture call: its config record, a mapping of
// settings, or none (the domain is then not scoped).
class CaptureSetting {
 public:
  CaptureSetting(std::nullptr_t) {}
  CaptureSetting(Json settings);
  template <typename Config>
    requires std::derived_from<Config, ContentCaptureConfig>
  CaptureSetting(Config config) : value_(std::move(config)) {}

  // Empty for none; else a Config or a Json mapping.
  const std::any& value() const noexcept { return value_; }

 private:
  std::any value_;
};

struct CaptureEntry {
  CaptureEntry(std::string_view domain, CaptureSetting setting)
      : domain(domain), setting(std::move(setting)) {}
  CaptureEntry(CaptureDomain domain, CaptureSetting setting)
      : domain(to_string(domain)), setting(std::move(setting)) {}
  std::string domain;
  CaptureSetting setting;
};
using CaptureEntries = std::vector<CaptureEntry>;

// The scope of one call: `outer` with each entry's domain set to its setting
// (later entries win; none leaves a domain as `outer` has it). Settings of a
// registered domain are checked now. Raises ValueError for a domain name that
// is no CaptureDomain or a bad setting, TypeError for a record of the wrong type.
CaptureScope capture_content(const CaptureEntries& entries, const CaptureScope& outer = {});

namespace detail {
// What the registry knows of a domain: its config type and settings reader.
struct CaptureDomainInfo {
  std::type_index type = typeid(void);
  std::function<std::any(const Json&)> read;  // Json mapping -> Config
};
void register_capture_domain(CaptureDomain domain, CaptureDomainInfo info);
}  // namespace detail

// Turns a settings mapping into a domain's config record; raises ValueError.
template <typename Config>
using CaptureSettingsReader = std::function<Config(const Json&)>;

template <typename Config>
struct ContentCaptureState {
  CaptureDomain domain;
  CaptureSettingsReader<Config> read;
  mutable std::mutex mutex;
  Config current;
};

// Sets a domain's process-wide configuration. Thread-safe.
template <typename Config>
class ContentCaptureSetter {
 public:
  explicit ContentCaptureSetter(std::shared_ptr<ContentCaptureState<Config>> state)
      : state_(std::move(state)) {}
  void operator()(Config config) const {
    std::lock_guard lock(state_->mutex);
    state_->current = std::move(config);
  }
  // From a settings mapping, read on top of a default-constructed record.
  void operator()(const Json& settings) const { (*this)(state_->read(settings)); }

 private:
  std::shared_ptr<ContentCaptureState<Config>> state_;
};

// Reads the configuration in force, and scopes an override. Thread-safe.
template <typename Config>
class ContentCaptureGetter {
 public:
  explicit ContentCaptureGetter(std::shared_ptr<ContentCaptureState<Config>> state)
      : state_(std::move(state)) {}

  // The scope's configuration of this domain when it has one, else the
  // process-wide one.
  Config operator()(const CaptureScope& scope = {}) const {
    if (const std::any* value = scope.find(to_string(state_->domain))) {
      if (const auto* config = std::any_cast<Config>(value)) return *config;
      if (const auto* settings = std::any_cast<Json>(value)) return state_->read(*settings);
      throw TypeError("Content capture domain '" + std::string(to_string(state_->domain)) +
                      "' holds a configuration of another type.");
    }
    std::lock_guard lock(state_->mutex);
    return state_->current;
  }

  // `outer` with this domain's configuration replaced by `config`: pass the
  // result along with the calls that should see it.
  CaptureScope override(Config config, const CaptureScope& outer = {}) const {
    return outer.with(to_string(state_->domain), std::any(std::move(config)));
  }
  CaptureScope override(const Json& settings, const CaptureScope& outer = {}) const {
    return override(state_->read(settings), outer);
  }

  CaptureDomain domain() const noexcept { return state_->domain; }

 private:
  std::shared_ptr<ContentCaptureState<Config>> state_;
};

// Reads only the base field and refuses any other key: the reader used when a
// domain registers none.
template <typename Config>
Config read_base_settings_only(const Json& settings) {
  Config config{};
  if (settings.is_null()) return config;
  if (!settings.is_object()) throw ValueError("Content capture settings must be a mapping.");
  for (auto it = settings.begin(); it != settings.end(); ++it) {
    if (it.key() != "max_attribute_bytes") {
      throw ValueError("Unknown content capture setting '" + it.key() + "'.");
    }
  }
  read_content_capture_base(settings, config);
  return config;
}

// Registers `name` with `default_config` as its process-wide configuration and
// returns (setter, getter). `read` turns a settings mapping into a record; by
// default only "max_attribute_bytes" is accepted. Building the accessors of a
// domain again registers the new ones in place of the old.
template <typename Config>
  requires std::derived_from<Config, ContentCaptureConfig>
std::pair<ContentCaptureSetter<Config>, ContentCaptureGetter<Config>> build_content_capture_accessors(
    Config default_config, CaptureDomain name,
    std::type_identity_t<CaptureSettingsReader<Config>> read = {}) {
  if (!read) read = &read_base_settings_only<Config>;
  auto state = std::make_shared<ContentCaptureState<Config>>();
  state->domain = name;
  state->read = read;
  state->current = std::move(default_config);
  detail::register_capture_domain(
      name, {typeid(Config), [read](const Json& settings) { return std::any(read(settings)); }});
  return {ContentCaptureSetter<Config>(state), ContentCaptureGetter<Config>(state)};
}

}  // namespace tazu::core
