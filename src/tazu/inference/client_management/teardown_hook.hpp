// Teardown hooks: how one kind of provider client is closed. The four standard
// hooks cover an `aclose`, an asynchronous `close`, a blocking `close` (run on a
// worker thread) and no close at all; the resolver picks one from the client:
//   HookedClient<OpenAIClient> wrapped(raw, async_aclose_hook);
//   TeardownHook<MyClient> hook = resolve_default_teardown_hook<MyClient>(client);
#pragma once
#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>

#include "tazu/core/awaitable.hpp"
#include "tazu/core/exceptions.hpp"
#include "tazu/inference/client_management/detail/client_traits.hpp"
#include "tazu/core/concurrency.hpp"

namespace tazu::inference::client_management {

// Calls the client's `aclose`; awaits its result when that is awaitable.
struct AsyncAcloseHook {
  template <detail::HasAclose C>
  core::Awaitable<void> operator()(C& client) const {
    co_await detail::call_and_await([&client] { return client.aclose(); });
  }
};

// Calls the client's `close`; awaits its result when that is awaitable.
struct AsyncCloseHook {
  template <detail::HasClose C>
  core::Awaitable<void> operator()(C& client) const {
    co_await detail::call_and_await([&client] { return client.close(); });
  }
};

// Runs the client's blocking `close` on a worker thread; an awaitable it returns
// (a not-yet-started operation) is then awaited back on the event loop.
struct SyncCloseHook {
  template <detail::HasClose C>
  core::Awaitable<void> operator()(C& client) const {
    using R = decltype(client.close());
    if constexpr (std::is_void_v<R>) {
      co_await core::asyncify([&client] { client.close(); });
    } else {
      co_await detail::await_if_awaitable(co_await core::asyncify([&client] { return client.close(); }));
    }
  }
};

// Does nothing: for caller-owned or stateless clients and clients without a close.
struct NoopHook {
  template <typename C>
  void operator()(C&) const {}
};

inline constexpr AsyncAcloseHook async_aclose_hook{};
inline constexpr AsyncCloseHook async_close_hook{};
inline constexpr SyncCloseHook sync_close_hook{};
inline constexpr NoopHook noop_hook{};

// A hook for clients of type T: any callable taking the raw client that returns
// nothing, an awaitable (awaited), or another value (ignored). Empty means "no
// hook given". Copyable; calling it does not change it.
template <typename T>
class TeardownHook {
 public:
  TeardownHook() = default;
  TeardownHook(std::nullptr_t) {}
  template <typename F>
    requires(!std::same_as<std::remove_cvref_t<F>, TeardownHook> &&
             !std::same_as<std::remove_cvref_t<F>, std::nullptr_t> && std::invocable<const F&, T&>)
  TeardownHook(F hook)
      : fn_([hook = std::move(hook)](T& client) { return run(hook, client); }) {}

  explicit operator bool() const noexcept { return static_cast<bool>(fn_); }
  core::Awaitable<void> operator()(T& client) const { return fn_(client); }

 private:
  // The hook is copied into the frame, so the coroutine never refers to a
  // function object that may go away.
  template <typename F>
  static core::Awaitable<void> run(F hook, T& client) {
    co_await detail::call_and_await([&] { return hook(client); });
  }

  std::function<core::Awaitable<void>(T&)> fn_;
};

// The standard hook that fits the client, by its close API: a callable `aclose`
// first, then an asynchronous `close`, then a blocking `close`. Raises
// core::ValueError when the client has none (noop_hook is never picked).
template <typename T>
TeardownHook<T> resolve_default_teardown_hook(const T& client) {
  if constexpr (detail::HasAclose<T>) {
    return async_aclose_hook;
  } else if constexpr (detail::HasAsyncClose<T>) {
    return async_close_hook;
  } else if constexpr (detail::HasClose<T>) {
    return sync_close_hook;
  } else {
    throw core::ValueError("Client of type '" + detail::client_type_name(client) +
                           "' does not expose a standard close method (aclose, coroutine close, or sync "
                           "close). Provide an explicit teardown hook or pass noop_hook for unmanaged clients.");
  }
}

}  // namespace tazu::inference::client_management
