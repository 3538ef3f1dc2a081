/*
 * Filters caller trace attributes down to scalar values, checks the running OS against a list of
 * prefixes, and forwards the deprecated URL check to the core. Filtering keeps the caller's key
 * order and names each dropped value with Python's type name.
 */
#include "tazu/inference/utils/validation.hpp"

#include <limits>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/text_forms.hpp"
#include "tazu/core/url_validation.hpp"

namespace tazu::inference::utils {

namespace {

const core::Logger& module_logger() {
  static const core::Logger log = core::LoggerManager().get_logger("tazu_inference.utils.validation");
  return log;
}

// Only values that as_trace_value rejects reach this function. Strings, booleans, signed integers
// and floats therefore never need a name, but unsigned numbers beyond the int64 range do.
std::string_view python_type_name(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "NoneType";
    case Json::value_t::array: return "list";
    case Json::value_t::object: return "dict";
    case Json::value_t::binary: return "bytes";
    case Json::value_t::number_unsigned: return "int";
    default: return "object";
  }
}

std::optional<TraceValue> as_trace_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string: return TraceValue(value.get<std::string>());
    case Json::value_t::boolean: return TraceValue(value.get<bool>());
    case Json::value_t::number_integer: return TraceValue(value.get<std::int64_t>());
    // Unsigned JSON numbers are narrowed to int64. Values above INT64_MAX, such as
    // 18446744073709551615, are rejected rather than wrapped.
    case Json::value_t::number_unsigned: {
      const auto v = value.get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
      return TraceValue(static_cast<std::int64_t>(v));
    }
    case Json::value_t::number_float: return TraceValue(value.get<double>());
    default: return std::nullopt;
  }
}

}  // namespace

TraceAttributes validate_trace_attributes(const std::optional<Json>& trace_attributes, const core::Logger& logger) {
  TraceAttributes result;
  // An absent value, or any non-object such as an array, yields an empty list with no warning.
  if (!trace_attributes || !trace_attributes->is_object()) return result;
  for (const auto& [key, value] : trace_attributes->items()) {
    if (auto scalar = as_trace_value(value)) {
      result.emplace_back(key, std::move(*scalar));
      continue;
    }
    logger.warning("Skipping trace attribute " + core::py::repr(key) + " with unsupported value type " +
                   core::py::repr(python_type_name(value)) + ".");
  }
  return result;
}

// The identifier is chosen at compile time from the target's predefined macros, and the first
// matching branch wins.
std::string_view platform_identifier() noexcept {
#if defined(_WIN32)
  return "win32";
#elif defined(__APPLE__)
  return "darwin";
#elif defined(__linux__)
  return "linux";
#elif defined(__FreeBSD__)
  return "freebsd";
#else
  return "unknown";
#endif
}

void validate_os(const std::vector<std::string>& supported_os, std::string_view module_name) {
  const std::string quoted = core::py::repr(module_name);
  // An empty list is checked first so that it gets its own message rather than an empty list of
  // systems.
  if (supported_os.empty()) {
    throw core::OSError("The " + quoted + " is not supported on any operating system.");
  }
  const std::string_view platform = platform_identifier();
  std::string joined;
  for (const auto& os : supported_os) {
    // rfind(os, 0) == 0 is a prefix test, so the entry "lin" also accepts "linux".
    if (platform.rfind(os, 0) == 0) return;
    if (!joined.empty()) joined += ", ";
    joined += os;
  }
  throw core::OSError("The " + quoted + " is only supported on the following systems: " + joined + ".");
}

void validate_os(std::string_view supported_os, std::string_view module_name) {
  // A single name is wrapped in a one-item list, so both overloads share the same check and
  // messages.
  validate_os(std::vector<std::string>{std::string(supported_os)}, module_name);
}

bool is_valid_url(std::string_view text) {
  module_logger().warning(
      "Importing 'is_valid_url' from 'tazu_inference.utils.validation' is deprecated. Please use 'from "
      "tazu_core.utils import is_valid_url' instead. This import path will be removed in v0.7.0.");
  return core::is_valid_url(text);
}

}  // namespace tazu::inference::utils
