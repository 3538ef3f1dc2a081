/*
 * Keeps a process-wide, mutex-guarded registry of content-capture domains and builds immutable
 * CaptureScope values from capture entries. capture_content() checks each entry's domain name
 * against CaptureDomain, converts a JSON setting through the domain's registered reader, and
 * layers the result onto the outer scope with with(), which copies the entries into a fresh shared
 * vector. Scopes share storage and are never changed in place.
 */
#include "tazu/core/content_capture.hpp"

#include <map>

#include "tazu/core/text_forms.hpp"

namespace tazu::core {

namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, detail::CaptureDomainInfo, std::less<>> domains;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

std::optional<detail::CaptureDomainInfo> registered(std::string_view domain) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  const auto it = r.domains.find(domain);
  if (it == r.domains.end()) return std::nullopt;
  // Returns a copy, so the caller uses the info after the registry lock is released.
  return it->second;
}

std::string known_domains() {
  std::vector<std::string> names;
  for (const auto& member : enum_members<CaptureDomain>()) names.emplace_back(member.text);
  return py::list_repr(names);
}

}  // namespace

void detail::register_capture_domain(CaptureDomain domain, CaptureDomainInfo info) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // Registering a domain again replaces its earlier info.
  r.domains.insert_or_assign(std::string(to_string(domain)), std::move(info));
}

void read_content_capture_base(const Json& settings, ContentCaptureConfig& config) {
  if (!settings.is_object() || !settings.contains("max_attribute_bytes")) return;
  const Json& value = settings.at("max_attribute_bytes");
  // Null clears the limit; unsigned and non-negative signed integers set it; -1, 1.5 or text raise
  // ValueError.
  if (value.is_null()) {
    config.max_attribute_bytes = std::nullopt;
  } else if (value.is_number_unsigned()) {
    config.max_attribute_bytes = value.get<std::size_t>();
  } else if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    config.max_attribute_bytes = static_cast<std::size_t>(value.get<std::int64_t>());
  } else {
    throw ValueError("max_attribute_bytes must be a non-negative integer or None, got " +
                     py::repr(value) + ".");
  }
}

CaptureSetting::CaptureSetting(Json settings) {
  if (settings.is_null()) return;
  if (!settings.is_object()) {
    throw ValueError("Content capture settings must be a mapping, got " + py::repr(settings) + ".");
  }
  value_ = std::move(settings);
}

const std::any* CaptureScope::find(std::string_view domain) const noexcept {
  if (!entries_) return nullptr;
  for (const auto& [name, value] : *entries_) {
    if (name == domain) return &value;
  }
  return nullptr;
}

CaptureScope CaptureScope::with(std::string_view domain, std::any value) const {
  auto entries = std::make_shared<std::vector<std::pair<std::string, std::any>>>();
  if (entries_) {
    for (const auto& entry : *entries_) {
      // Drops any earlier value for the domain and appends the new one, so with("a", 2) on [a=1,
      // b] gives [b, a=2].
      if (entry.first != domain) entries->push_back(entry);
    }
  }
  entries->emplace_back(std::string(domain), std::move(value));
  CaptureScope scope;
  scope.entries_ = std::move(entries);
  return scope;
}

CaptureScope capture_content(const CaptureEntries& entries, const CaptureScope& outer) {
  CaptureScope scope = outer;
  for (const auto& entry : entries) {
    CaptureDomain domain{};
    if (!try_from_string(entry.domain, domain)) {
      throw ValueError("Unknown content capture domain " + py::repr(entry.domain) +
                       "; known domains: " + known_domains() + ".");
    }
    const std::any& value = entry.setting.value();
    // An entry whose setting holds nothing leaves the outer scope's value for that domain in
    // place.
    if (!value.has_value()) continue;
    std::any stored = value;
    if (const auto info = registered(entry.domain)) {
      // JSON settings of a registered domain pass through its read function; a non-JSON value must
      // already be of the domain's registered type; unregistered domains store the value as given.
      if (const auto* settings = std::any_cast<Json>(&value)) {
        stored = info->read(*settings);
      } else if (std::type_index(value.type()) != info->type) {
        throw TypeError("Content capture domain " + py::repr(entry.domain) +
                        " got a configuration of another type.");
      }
    }
    scope = scope.with(entry.domain, std::move(stored));
  }
  return scope;
}

}  // namespace tazu::core
