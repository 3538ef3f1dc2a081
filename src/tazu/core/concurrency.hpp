// Bridges between blocking code and coroutines, and concurrent awaiting.
// asyncify runs blocking work on the shared worker pool, syncify runs an
// awaitable to completion from blocking code, parallel_gather awaits several at once:
//   std::string text = co_await core::asyncify([&] { return read_file(path); });
//   auto [a, b] = co_await core::parallel_gather(fetch(x), fetch(y));
//   Json out = core::syncify(invoker.invoke(prompt));
#pragma once
#include <array>
#include <cstddef>
#include <exception>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "tazu/core/awaitable.hpp"
#include "tazu/core/detail/awaitable_traits.hpp"

namespace tazu::core {

// The process-wide worker pool behind asyncify (at least two threads; one per
// hardware thread). Thread-safe; lives until the program exits.
boost::asio::thread_pool& worker_pool();

// Runs `fn(args...)` on the worker pool, off the caller's event loop, and
// resumes the caller on its own executor with the result, or raises what `fn`
// raised. A cancelled caller still waits for `fn` to return: blocking code
// cannot be interrupted. Safe to call from any number of coroutines at once.
namespace detail {
template <typename R, typename Work>
Awaitable<R> run_on_worker_pool(Work work) {
  auto result = co_await boost::asio::co_spawn(worker_pool().get_executor(), std::move(work),
                                               boost::asio::use_awaitable);
  if constexpr (std::is_void_v<R>) {
    co_return;
  } else {
    co_return std::move(*result);
  }
}
}  // namespace detail

template <typename F, typename... Args>
  requires std::invocable<F&, Args&...>
Awaitable<std::decay_t<std::invoke_result_t<F&, Args&...>>> asyncify(F fn, Args... args) {
  using R = std::decay_t<std::invoke_result_t<F&, Args&...>>;
  // The work and its arguments travel in the closure that runs on the pool.
  auto work = [fn = std::move(fn), ... args = std::move(args)]() mutable -> Awaitable<detail::Boxed<R>> {
    if constexpr (std::is_void_v<R>) {
      std::invoke(fn, args...);
      co_return std::monostate{};
    } else {
      co_return detail::Boxed<R>(std::invoke(fn, args...));
    }
  };
  return detail::run_on_worker_pool<R>(std::move(work));
}

// Runs `operation` to completion on a private io_context in the calling
// thread and returns its result or raises its failure. For blocking callers
// only: calling it from a coroutine blocks that coroutine's thread, and an
// operation that needs that thread's event loop would never finish.
template <typename T>
T syncify(Awaitable<T> operation) {
  boost::asio::io_context context;
  // Keeps run() going while the operation waits on other executors (asyncify).
  auto guard = boost::asio::make_work_guard(context);
  std::exception_ptr error;
  detail::Boxed<T> result{};
  boost::asio::co_spawn(context, detail::boxed(std::move(operation)),
                        [&](std::exception_ptr e, detail::Boxed<T> value) {
                          error = e;
                          result = std::move(value);
                          guard.reset();
                        });
  context.run();
  if (error) std::rethrow_exception(error);
  return detail::unbox<T>(std::move(result));
}

// As above, with a callable that makes the awaitable.
template <typename F>
  requires detail::AwaitableFactory<F>
auto syncify(F make) {
  return syncify(make());
}

// The element parallel_gather gives for an Awaitable<T>: T, or std::monostate for void.
template <typename T>
using GatherValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

namespace detail {
template <typename T>
GatherValue<T> gather_value(Boxed<T>&& box) {
  if constexpr (std::is_void_v<T>) {
    return std::monostate{};
  } else {
    return std::move(*box);
  }
}

template <typename Result, std::size_t... I>
std::exception_ptr first_gather_failure(Result& result, std::index_sequence<I...>) {
  std::array<std::exception_ptr, sizeof...(I)> errors = {std::get<1 + 2 * I>(result)...};
  for (std::size_t index : std::get<0>(result)) {
    if (errors[index]) return errors[index];
  }
  return nullptr;
}

template <typename... T, typename Result, std::size_t... I>
std::tuple<GatherValue<T>...> gather_values(Result& result, std::index_sequence<I...>) {
  return std::tuple<GatherValue<T>...>(gather_value<T>(std::move(std::get<2 + 2 * I>(result)))...);
}
}  // namespace detail

// Awaits every operation concurrently on the caller's executor and returns
// their results in argument order. The first failure (in completion order)
// cancels the others, which are awaited, and is raised. Cancelling the caller
// cancels every operation.
template <typename... T>
Awaitable<std::tuple<GatherValue<T>...>> parallel_gather(Awaitable<T>... operations) {
  namespace asio = boost::asio;
  if constexpr (sizeof...(T) == 0) {
    co_return std::tuple<>{};
  } else {
    auto executor = co_await asio::this_coro::executor;
    auto result = co_await asio::experimental::make_parallel_group(
                      asio::co_spawn(executor, detail::boxed(std::move(operations)), asio::deferred)...)
                      .async_wait(asio::experimental::wait_for_one_error(), asio::deferred);
    if (auto failure = detail::first_gather_failure(result, std::index_sequence_for<T...>{})) {
      std::rethrow_exception(failure);
    }
    co_return detail::gather_values<T...>(result, std::index_sequence_for<T...>{});
  }
}

// The ranged form: results in the order of `operations`; same failure and
// cancellation rules. Awaitable<void> elements give std::monostate results.
template <typename T>
Awaitable<std::vector<GatherValue<T>>> parallel_gather(std::vector<Awaitable<T>> operations) {
  namespace asio = boost::asio;
  std::vector<GatherValue<T>> values;
  if (operations.empty()) co_return values;
  auto executor = co_await asio::this_coro::executor;
  using Operation = decltype(asio::co_spawn(executor, detail::boxed(std::declval<Awaitable<T>>()), asio::deferred));
  std::vector<Operation> spawned;
  spawned.reserve(operations.size());
  for (auto& operation : operations) {
    spawned.push_back(asio::co_spawn(executor, detail::boxed(std::move(operation)), asio::deferred));
  }
  auto [order, errors, results] = co_await asio::experimental::make_parallel_group(std::move(spawned))
                                      .async_wait(asio::experimental::wait_for_one_error(), asio::deferred);
  for (std::size_t index : order) {
    if (errors[index]) std::rethrow_exception(errors[index]);
  }
  values.reserve(results.size());
  for (auto& box : results) values.push_back(detail::gather_value<T>(std::move(box)));
  co_return values;
}

}  // namespace tazu::core
