/*
 * Turns a JSON mapping into a RetryConfig and checks its ranges. model_validate and model_copy
 * both feed the mapping through apply, which converts each known key with a parser for its kind
 * (number, non-negative number, count, boolean) and raises ValueError naming the field for
 * anything else; validate then checks the finished record. The with_* methods only replace or
 * extend the translator list on a copy and do not validate.
 */
#include "tazu/core/retry_config.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "tazu/core/exceptions.hpp"

namespace tazu::core {
namespace {

[[noreturn]] void invalid(const std::string& field, const std::string& what) {
  // For field "timeout" and what "must be a number" the message reads: Invalid retry
  // configuration: 'timeout' must be a number.
  throw ValueError("Invalid retry configuration: '" + field + "' " + what);
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string trimmed(const std::string& text) {
  auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  auto end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

// A finite number from a JSON number or numeric text.
double to_number(const std::string& field, const Json& value) {
  double out = 0;
  if (value.is_number()) {
    out = value.get<double>();
  } else if (value.is_string()) {
    std::string text = trimmed(value.get<std::string>());
    const char* first = text.data();
    const char* last = first + text.size();
    // std::from_chars rejects a leading '+', so one is skipped here: " +2.5 " trims to "+2.5" and
    // parses as 2.5.
    if (!text.empty() && *first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, last, out);
    // The whole text must be consumed, so "3s" stops at 's' and is rejected; text that is empty
    // after trimming is rejected too.
    if (text.empty() || ec != std::errc() || ptr != last) invalid(field, "must be a number");
  } else {
    invalid(field, "must be a number");
  }
  // Checked for JSON numbers as well as text, since from_chars also accepts "inf" and "nan".
  if (!std::isfinite(out)) invalid(field, "must be a finite number");
  return out;
}

double to_non_negative(const std::string& field, const Json& value) {
  double out = to_number(field, value);
  if (out < 0) invalid(field, "must be greater than or equal to 0");
  return out;
}

int to_count(const std::string& field, const Json& value) {
  double number = 0;
  // JSON integers are read as integers rather than through double; the unsigned branch covers
  // values above the int64 range, and 3000000000 fails as too large.
  if (value.is_number_integer()) {
    if (value.is_number_unsigned()) {
      auto u = value.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) invalid(field, "is too large");
      return static_cast<int>(u);
    }
    auto i = value.get<std::int64_t>();
    if (i < 0) invalid(field, "must be greater than or equal to 0");
    if (i > std::numeric_limits<int>::max()) invalid(field, "is too large");
    return static_cast<int>(i);
  }
  // Floats and numeric text come through here: 2.0 and "3" give 2 and 3, while 2.5 is rejected as
  // not whole.
  number = to_number(field, value);
  if (number != std::floor(number)) invalid(field, "must be a whole number");
  if (number < 0) invalid(field, "must be greater than or equal to 0");
  if (number > std::numeric_limits<int>::max()) invalid(field, "is too large");
  return static_cast<int>(number);
}

bool to_bool(const std::string& field, const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_integer()) {
    auto i = value.get<std::int64_t>();
    // Only 0 and 1 are accepted; any other integer falls through to the error below.
    if (i == 0 || i == 1) return i == 1;
  } else if (value.is_string()) {
    std::string text = lower(trimmed(value.get<std::string>()));
    if (text == "true" || text == "1" || text == "yes" || text == "on") return true;
    if (text == "false" || text == "0" || text == "no" || text == "off") return false;
  }
  // Reached for other integers, unrecognised text and every other JSON type.
  invalid(field, "must be a boolean");
}

void apply(RetryConfig& config, const Json& data) {
  if (!data.is_object()) {
    throw ValueError("Invalid retry configuration: expected a mapping, got " + std::string(data.type_name()));
  }
  // A failing key leaves earlier keys already applied; model_copy applies them to a copy, so the
  // original stays unchanged.
  for (const auto& [key, value] : data.items()) {
    if (key == "timeout") {
      // null removes the time-out, so attempts are not timed out.
      config.timeout = value.is_null() ? std::nullopt : std::optional<double>(to_non_negative(key, value));
    } else if (key == "max_retries") {
      config.max_retries = to_count(key, value);
    } else if (key == "base_delay") {
      config.base_delay = to_non_negative(key, value);
    } else if (key == "max_delay") {
      config.max_delay = to_non_negative(key, value);
    } else if (key == "jitter") {
      config.jitter = to_bool(key, value);
    } else if (key == "error_translators") {
      // Only null or an empty list is accepted, and both clear the list, so model_copy with this
      // key drops translators the source configuration held.
      if (!(value.is_null() || (value.is_array() && value.empty()))) {
        invalid(key, "must be given as callables, not as data");
      }
      config.error_translators.clear();
    } else {
      invalid(key, "is not a retry setting");
    }
  }
}

}  // namespace

RetryConfig RetryConfig::model_validate(const Json& data) {
  RetryConfig config;
  apply(config, data);
  // Also covers fields that apply did not touch.
  config.validate();
  return config;
}

RetryConfig RetryConfig::model_copy(const Json& update) const {
  RetryConfig copy = *this;
  apply(copy, update);
  copy.validate();
  return copy;
}

// Not validated, since only the translator list changes.
RetryConfig RetryConfig::with_error_translators(std::vector<ErrorTranslator> translators) const {
  RetryConfig copy = *this;
  copy.error_translators = std::move(translators);
  return copy;
}

RetryConfig RetryConfig::with_appended_error_translator(ErrorTranslator translator) const {
  RetryConfig copy = *this;
  copy.error_translators.push_back(std::move(translator));
  return copy;
}

void RetryConfig::validate() const {
  // isfinite is checked first because NaN < 0 is false and NaN would otherwise pass.
  auto check = [](const char* field, double value) {
    if (!std::isfinite(value)) invalid(field, "must be a finite number");
    if (value < 0) invalid(field, "must be greater than or equal to 0");
  };
  if (timeout) check("timeout", *timeout);
  check("base_delay", base_delay);
  check("max_delay", max_delay);
  if (max_retries < 0) invalid("max_retries", "must be greater than or equal to 0");
}

}  // namespace tazu::core
