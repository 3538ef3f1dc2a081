// Runs an asynchronous operation under a RetryConfig: a time-out per attempt,
// retries with jittered exponential back-off (or the wait a 429/503 reply asks
// for), and every failure passed through the configuration's translators.
//   core::RetryConfig config{.timeout = 30.0, .max_retries = 2};
//   auto reply = co_await core::retry(send_request, config);  // name braced values first (g++ 12)
#pragma once
#include <type_traits>
#include <utility>

#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "tazu/core/awaitable.hpp"
#include "tazu/core/detail/awaitable_traits.hpp"
#include "tazu/core/detail/retry_policy.hpp"
#include "tazu/core/detail/timeout.hpp"
#include "tazu/core/exceptions.hpp"
#include "tazu/core/retry_config.hpp"

namespace tazu::core {

// Awaits `operation()` (arguments bound by the caller; it is called once per
// attempt, so it must be callable again) at least once and returns the result
// of the first attempt that succeeds.
// - Each attempt is cancelled after `timeout` seconds and fails with TimeoutError.
// - A failed attempt is retried up to `max_retries` times; the wait is the
//   "retry-after-ms"/"Retry-After" of a LibraryError reply with status 429 or
//   503 (capped by the time-out), else jittered exponential back-off.
// - Every failure passes through `error_translators` in list order; when no
//   retry is left, the last translated failure is raised.
// - Cancellation of the caller, or a cancellation raised by the operation, is
//   raised untouched: never translated, never retried.
// Raises ValueError when the configuration is out of range. The configuration
// is copied, so the caller's record may go away while this runs.
// With g++ 12, never write a braced temporary (`RetryConfig{...}`) or a lambda
// with non-trivial captures inside the co_await expression: that compiler
// destroys such temporaries twice. Name them first.
template <typename F>
  requires detail::AwaitableFactory<F>
std::invoke_result_t<F&> retry(F operation, RetryConfig retry_config) {
  namespace asio = boost::asio;
  using T = detail::awaitable_value_t<std::invoke_result_t<F&>>;
  retry_config.validate();
  const bool timed = retry_config.timeout && *retry_config.timeout > 0;
  for (int attempt = 0;; ++attempt) {
    std::exception_ptr failure;
    try {
      if constexpr (std::is_void_v<T>) {
        if (timed) {
          co_await detail::run_with_timeout(operation(), *retry_config.timeout);
        } else {
          co_await operation();
        }
        co_return;
      } else {
        if (timed) co_return co_await detail::run_with_timeout(operation(), *retry_config.timeout);
        co_return co_await operation();
      }
    } catch (...) {
      failure = std::current_exception();
    }
    auto state = co_await asio::this_coro::cancellation_state;
    if (is_cancellation(failure) || state.cancelled() != asio::cancellation_type::none) {
      std::rethrow_exception(failure);
    }
    std::exception_ptr translated = detail::translate_failure(retry_config, failure);
    if (attempt >= retry_config.max_retries) std::rethrow_exception(translated);
    auto delay = detail::retry_delay(retry_config, attempt + 1, failure, translated);
    detail::log_retry(attempt + 1, retry_config.max_retries, translated, delay);
    if (delay.count() > 0) {
      asio::steady_timer timer(co_await asio::this_coro::executor, delay);
      co_await timer.async_wait(asio::use_awaitable);
    }
  }
}

}  // namespace tazu::core
