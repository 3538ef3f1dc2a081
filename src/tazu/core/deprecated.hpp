// Deprecation notices: a deprecated function or parameter keeps working and
// logs one warning, the first time each name is used in the process, naming
// the version that removes it. Put [[deprecated]] on it too where the compiler can help.
//   core::warn_deprecated("from_config", {.deprecated_in = "0.5", .removed_in = "0.7",
//                                         .details = "Use from_params instead."});
//   auto old_api = core::deprecated({.deprecated_in = "0.5", .removed_in = "0.7"}, "old_api", new_api);
#pragma once
#include <string>
#include <string_view>
#include <utility>

namespace tazu::core {

struct DeprecationInfo {
  std::string_view deprecated_in;  // version that deprecated it, e.g. "0.5"
  std::string_view removed_in;     // version that removes it, e.g. "0.7"
  std::string_view details;        // what to use instead; may be empty
};

// The warning text: "'<name>' is deprecated since version <deprecated_in> and
// will be removed in version <removed_in>. <details>" (parts whose value is
// empty are left out).
std::string deprecation_message(std::string_view name, const DeprecationInfo& info);

// Logs the warning on the "tazu.deprecation" logger the first time `name` is
// passed in this process; later calls do nothing and return false.
// Thread-safe.
bool warn_deprecated(std::string_view name, const DeprecationInfo& info);

// Wraps `fn` so that every call first runs warn_deprecated(name, info), then
// forwards its arguments and result unchanged.
template <typename Fn>
auto deprecated(DeprecationInfo info, std::string name, Fn fn) {
  return [info, name = std::move(name), fn = std::move(fn)](auto&&... args) -> decltype(auto) {
    warn_deprecated(name, info);
    return fn(std::forward<decltype(args)>(args)...);
  };
}

}  // namespace tazu::core
