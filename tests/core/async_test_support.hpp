// Test helpers for coroutines: run one to completion on a fresh io_context,
// or start one with a cancellation signal the test can emit.
#pragma once
#include <exception>
#include <optional>
#include <utility>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "tazu/core/awaitable.hpp"

namespace tazu::core::testing {

// Runs `make()` (a callable returning Awaitable<T>) until it completes and
// returns its result or rethrows its failure.
template <typename F>
auto run_async(F make) {
  using A = decltype(make());
  boost::asio::io_context ctx;
  std::exception_ptr error;
  bool done = false;
  if constexpr (std::is_same_v<A, Awaitable<void>>) {
    boost::asio::co_spawn(ctx, make(), [&](std::exception_ptr e) {
      error = e;
      done = true;
    });
    ctx.run();
    if (error) std::rethrow_exception(error);
  } else {
    std::optional<typename A::value_type> result;
    boost::asio::co_spawn(ctx, make(), [&](std::exception_ptr e, auto value) {
      error = e;
      if (!e) result.emplace(std::move(value));
      done = true;
    });
    ctx.run();
    if (error) std::rethrow_exception(error);
    return std::move(*result);
  }
}

// Suspends for `ms` milliseconds (tiny waits only, to order events).
inline Awaitable<void> pause_ms(int ms) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor,
                                  std::chrono::milliseconds(ms));
  co_await timer.async_wait(boost::asio::use_awaitable);
}

// Suspends until cancelled (a "hung" operation that honours cancellation).
inline Awaitable<void> hang() {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor,
                                  std::chrono::hours(24));
  co_await timer.async_wait(boost::asio::use_awaitable);
}

// Runs `body` with a cancellation signal emitted (terminal) once `cancel_after_ms`
// milliseconds have passed; returns the failure the body ended with (or null).
template <typename F>
std::exception_ptr run_cancelled_after(F make, int cancel_after_ms) {
  boost::asio::io_context ctx;
  boost::asio::cancellation_signal signal;
  boost::asio::steady_timer timer(ctx, std::chrono::milliseconds(cancel_after_ms));
  std::exception_ptr error;
  boost::asio::co_spawn(ctx, make(),
                        boost::asio::bind_cancellation_slot(signal.slot(), [&](std::exception_ptr e, auto&&...) {
                          error = e;
                          timer.cancel();
                        }));
  timer.async_wait([&](boost::system::error_code ec) {
    if (!ec) signal.emit(boost::asio::cancellation_type::terminal);
  });
  ctx.run();
  return error;
}

}  // namespace tazu::core::testing
