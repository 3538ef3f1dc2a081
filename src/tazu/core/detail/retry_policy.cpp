/*
 * Implements the retry helper's decisions: passing a failure through the error translators,
 * searching a failure's cause chain for a 429 or 503 Retry-After hint, and turning that hint or
 * exponential back-off into a steady-clock wait. retry_delay depends on retry_after_hint, which
 * uses hint_of and parse_retry_after.
 */
#include "tazu/core/detail/retry_policy.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>

#include "tazu/core/detail/timeout.hpp"
#include "tazu/core/exceptions.hpp"
#include "tazu/core/library_error.hpp"
#include "tazu/core/logger_manager.hpp"

namespace tazu::core::detail {
namespace {

// Bounds how many causes retry_after_hint follows, which also stops a cycle of causes from looping
// forever.
constexpr int kMaxCauseDepth = 16;

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

std::optional<double> parse_number(std::string_view text) {
  text = trim(text);
  double out = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The whole trimmed text must be one finite number: "2.5" gives 2.5, while "2s", an empty string
  // or "inf" give nothing.
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(out)) {
    return std::nullopt;
  }
  return out;
}

std::optional<double> hint_of(const ErrorResponse& response) {
  if (response.status_code != 429 && response.status_code != 503) return std::nullopt;
  auto find = [&](std::string_view name) -> std::optional<std::string> {
    for (const auto& [key, value] : response.headers) {
      if (key.size() == name.size() &&
          std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
            // Only the stored key is lower-cased, so the names searched for must be written in
            // lower case; a stored "Retry-After" still matches "retry-after".
            return std::tolower(static_cast<unsigned char>(a)) == b;
          })) {
        return value;
      }
    }
    return std::nullopt;
  };
  if (auto ms = find("retry-after-ms")) {
    // The millisecond header wins when it parses and is non-negative: "1500" gives 1.5 seconds;
    // otherwise retry-after is tried.
    if (auto value = parse_number(*ms); value && *value >= 0) return *value / 1000.0;
  }
  if (auto after = find("retry-after")) {
    if (auto value = parse_retry_after(*after, std::chrono::system_clock::now())) return value;
  }
  return std::nullopt;
}

double uniform(double low, double high) {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  return std::uniform_real_distribution<double>(low, high)(engine);
}

}  // namespace

std::string timeout_message(double seconds) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Operation timed out after %g seconds", seconds);
  return buf;
}

std::exception_ptr translate_failure(const RetryConfig& config, std::exception_ptr failure) {
  for (const auto& translator : config.error_translators) {
    if (!translator) continue;
    std::exception_ptr next;
    try {
      next = translator(failure);
    } catch (...) {
      next = std::current_exception();
    }
    if (next) failure = std::move(next);
  }
  return failure;
}

std::optional<double> parse_retry_after(std::string_view value,
                                        std::chrono::system_clock::time_point now) {
  value = trim(value);
  if (auto seconds = parse_number(value)) {
    // A negative delta such as "-5" is refused outright, not clamped as a past date is below.
    if (*seconds < 0) return std::nullopt;
    return *seconds;
  }
  // HTTP date, IMF-fixdate form: "Wed, 21 Oct 2015 07:28:00 GMT".
  std::string text(value);
  std::tm tm{};
  const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  if (end == nullptr || *end != '\0') return std::nullopt;
  // strptime reads the fields and timegm treats them as UTC, ignoring the local zone; any text
  // after "GMT" makes the value unparsable.
  std::time_t when = timegm(&tm);
  if (when == static_cast<std::time_t>(-1)) return std::nullopt;
  double delta = std::chrono::duration<double>(std::chrono::system_clock::from_time_t(when) - now).count();
  // A date already in the past gives 0, so the retry is immediate.
  return std::max(0.0, delta);
}

std::optional<double> retry_after_hint(const std::exception_ptr& failure) {
  std::exception_ptr current = failure;
  for (int depth = 0; current && depth < kMaxCauseDepth; ++depth) {
    std::exception_ptr next;
    try {
      // Rethrowing classifies the failure: a LibraryError with a hinted 429 or 503 reply returns
      // the hint, otherwise the search moves to the cause, and any non-Exception type ends it.
      std::rethrow_exception(current);
    } catch (const LibraryError& e) {
      if (e.response()) {
        if (auto hint = hint_of(*e.response())) return hint;
      }
      next = e.cause();
    } catch (const Exception& e) {
      next = e.cause();
    } catch (...) {
      return std::nullopt;
    }
    current = next;
  }
  return std::nullopt;
}

std::chrono::steady_clock::duration retry_delay(const RetryConfig& config, int retry_number,
                                                const std::exception_ptr& failure,
                                                const std::exception_ptr& translated) {
  double seconds = 0;
  std::optional<double> hint = retry_after_hint(failure);
  // The translated failure is consulted only when it differs and the original chain gave no hint.
  if (!hint && translated != failure) hint = retry_after_hint(translated);
  if (hint) {
    // A server hint gets no jitter and is capped by a positive time-out, else by max_delay: a hint
    // of 120 with time-out 30 waits 30 seconds.
    double cap = config.timeout && *config.timeout > 0 ? *config.timeout : config.max_delay;
    seconds = std::min(*hint, cap);
  } else {
    // With base_delay 1 and max_delay 10, retries 1 to 5 give 1, 2, 4, 8 and 10 seconds before
    // jitter; the cap of 62 keeps the power bounded for huge retry numbers.
    double exponent = std::min(retry_number - 1, 62);
    seconds = std::min(config.max_delay, config.base_delay * std::pow(2.0, exponent));
    // Jitter draws from the upper half, so an 8-second back-off becomes between 4 and 8 seconds.
    if (config.jitter && seconds > 0) seconds = uniform(seconds / 2, seconds);
  }
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(std::max(0.0, seconds)));
}

void log_retry(int retry_number, int max_retries, const std::exception_ptr& failure,
               std::chrono::steady_clock::duration delay) {
  static const Logger logger = LoggerManager().get_logger("tazu_core.retry");
  char buf[160];
  std::snprintf(buf, sizeof buf, "Attempt failed with %s; retry %d of %d in %.3f seconds",
                exception_type_name(failure).c_str(), retry_number, max_retries,
                std::chrono::duration<double>(delay).count());
  logger.debug(buf);
}

}  // namespace tazu::core::detail
