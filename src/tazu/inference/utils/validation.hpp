// Checks that invokers and platform-bound components run before they work:
// caller trace attributes reduced to span-safe scalars, the operating system,
// and the deprecated URL check alias.
//   auto attrs = utils::validate_trace_attributes(caller_attributes, logger);
//   utils::validate_os("linux", "LinuxMicInputStreamer");  // throws core::OSError elsewhere
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tazu/core/json.hpp"
#include "tazu/core/logger_manager.hpp"

namespace tazu::inference::utils {

// A validated trace attribute value: text, boolean, integer or float.
using TraceValue = std::variant<std::string, bool, std::int64_t, double>;
// Validated trace attributes, in the caller's order.
using TraceAttributes = std::vector<std::pair<std::string, TraceValue>>;

// The entries of `trace_attributes` (a JSON object, or absent / null) whose
// values are text, booleans, integers or floats, unchanged and in order. Each
// other entry is skipped with one warning on `logger`:
// "Skipping trace attribute '<key>' with unsupported value type '<type>'."
// (type: NoneType, list, dict, bytes; an integer beyond the 64-bit range is
// skipped as 'int'). Never fails because of a value; pure otherwise.
TraceAttributes validate_trace_attributes(const std::optional<Json>& trace_attributes, const core::Logger& logger);

// The running system's platform identifier: "linux", "win32", "darwin", ...
std::string_view platform_identifier() noexcept;

// Returns when the platform identifier begins with one of `supported_os`;
// otherwise raises core::OSError naming `module_name` and the identifiers.
// An empty collection fails on every system; an empty identifier passes on all.
void validate_os(const std::vector<std::string>& supported_os, std::string_view module_name);
void validate_os(std::string_view supported_os, std::string_view module_name);
inline void validate_os(const char* supported_os, std::string_view module_name) {
  validate_os(std::string_view(supported_os), module_name);
}

// Deprecated alias of core::is_valid_url: logs a deprecation warning on every
// call, then returns the core check's result.
bool is_valid_url(std::string_view text);

}  // namespace tazu::inference::utils
