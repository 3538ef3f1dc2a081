// Internal: the non-template steps of the retry helper: translating a failure,
// reading a server's Retry-After hint, and choosing the wait before a retry.
#pragma once
#include <chrono>
#include <exception>
#include <optional>
#include <string_view>

#include "tazu/core/retry_config.hpp"

namespace tazu::core::detail {

// `failure` passed through every translator in order. A translator that
// throws gives its exception as its result; one that returns null keeps its input.
std::exception_ptr translate_failure(const RetryConfig& config, std::exception_ptr failure);

// Seconds a Retry-After header value asks for: delta seconds or an HTTP date
// (relative to `now`); nothing when unparsable.
std::optional<double> parse_retry_after(std::string_view value,
                                        std::chrono::system_clock::time_point now);

// The wait a 429 or 503 reply asks for ("retry-after-ms" first, then
// "retry-after"), searched in the failure and its chain of causes.
std::optional<double> retry_after_hint(const std::exception_ptr& failure);

// Wait before retry number `retry_number` (1 for the first retry): the server's
// hint capped by the time-out (or max_delay when there is none), else jittered
// exponential back-off.
std::chrono::steady_clock::duration retry_delay(const RetryConfig& config, int retry_number,
                                                const std::exception_ptr& failure,
                                                const std::exception_ptr& translated);

// One debug line naming the failure kind and the wait.
void log_retry(int retry_number, int max_retries, const std::exception_ptr& failure,
               std::chrono::steady_clock::duration delay);

}  // namespace tazu::core::detail
