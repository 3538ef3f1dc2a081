// Runs a body, then always awaits an asynchronous exit step given the body's
// failure (or null), and rethrows that failure: the async form of a scope guard.
//   co_return co_await core::with_scope(
//       [&] { return session.run(); },
//       [&](std::exception_ptr error) { return session.close(error); });
#pragma once
#include <exception>
#include <type_traits>
#include <utility>

#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/this_coro.hpp>

#include "tazu/core/awaitable.hpp"
#include "tazu/core/detail/awaitable_traits.hpp"

namespace tazu::core {

// Awaits `body()`, then `exit(error)` where `error` is the body's failure or
// null, and returns the body's result or rethrows its failure. When the body
// was cancelled, the exit step still runs to completion (it is not cut short
// by the same cancellation) and the cancellation is rethrown afterwards. A
// failure of the exit step replaces the body's. Thread safety: as safe as
// `body` and `exit`; both are kept in this coroutine's frame.
template <typename Body, typename Exit>
  requires detail::AwaitableFactory<Body> && std::invocable<Exit&, std::exception_ptr>
std::invoke_result_t<Body&> with_scope(Body body, Exit exit) {
  namespace asio = boost::asio;
  using T = detail::awaitable_value_t<std::invoke_result_t<Body&>>;
  std::exception_ptr error;
  detail::Boxed<T> result{};
  try {
    if constexpr (std::is_void_v<T>) {
      co_await body();
    } else {
      result = detail::Boxed<T>(co_await body());
    }
  } catch (...) {
    error = std::current_exception();
  }
  auto state = co_await asio::this_coro::cancellation_state;
  const bool cancelled = state.cancelled() != asio::cancellation_type::none;
  bool throw_if_cancelled = co_await asio::this_coro::throw_if_cancelled();
  if (cancelled) co_await asio::this_coro::throw_if_cancelled(false);
  std::exception_ptr exit_error;
  try {
    co_await exit(error);
  } catch (...) {
    exit_error = std::current_exception();
  }
  if (cancelled) co_await asio::this_coro::throw_if_cancelled(throw_if_cancelled);
  if (exit_error) std::rethrow_exception(exit_error);
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<T>) co_return std::move(*result);
}

}  // namespace tazu::core
