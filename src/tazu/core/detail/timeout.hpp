// Internal: runs one awaitable under a time-out; when the time-out fires first
// the operation is cancelled and TimeoutError is raised.
#pragma once
#include <chrono>
#include <exception>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>

#include "tazu/core/awaitable.hpp"
#include "tazu/core/detail/awaitable_traits.hpp"
#include "tazu/core/exceptions.hpp"

namespace tazu::core::detail {

// The message of the time-out error: "Operation timed out after 2.5 seconds".
std::string timeout_message(double seconds);

// Awaits `operation`, cancelling it and raising TimeoutError after `seconds`.
// The operation must honour cancellation for the time-out to end it. When the
// caller is cancelled, the cancellation is raised (never a TimeoutError).
template <typename T>
Awaitable<T> run_with_timeout(Awaitable<T> operation, double seconds) {
  namespace asio = boost::asio;
  auto executor = co_await asio::this_coro::executor;
  asio::steady_timer timer(executor, std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                         std::chrono::duration<double>(seconds)));
  auto [order, error, result, timer_error] =
      co_await asio::experimental::make_parallel_group(
          asio::co_spawn(executor, boxed(std::move(operation)), asio::deferred),
          timer.async_wait(asio::deferred))
          .async_wait(asio::experimental::wait_for_one(), asio::deferred);
  if (order[0] == 0) {
    if (error) std::rethrow_exception(error);
    co_return unbox<T>(std::move(result));
  }
  if (timer_error) throw boost::system::system_error(timer_error);
  throw TimeoutError(timeout_message(seconds));
}

}  // namespace tazu::core::detail
