// A provider client wrapped with its teardown hook: one asynchronous close that
// runs the hook at most once, a synchronous closed test and the client's own
// scope, with the client's operations reachable through `->`:
//   auto client = std::make_shared<HookedClient<OpenAIClient>>(raw, async_aclose_hook);
//   co_await (*client)->responses_create(request);
//   co_await client->close();   // concurrent closes run the hook once
#pragma once
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "tazu/core/awaitable.hpp"
#include "tazu/core/exceptions.hpp"
#include "tazu/inference/client_management/detail/client_traits.hpp"
#include "tazu/core/async_mutex.hpp"
#include "tazu/inference/client_management/teardown_hook.hpp"

namespace tazu::inference::client_management {

// Thread safety: serves one event loop; close and the scope exit are serialised
// by an event-loop lock, so they may be called from concurrent coroutines of
// that loop. Keep the wrapper alive (it is normally held by shared_ptr) until
// any close it started has completed.
template <typename T>
class HookedClient {
 public:
  using RawClient = T;

  // Without a hook, the hook is resolved from the client's close API; raises
  // core::ValueError when it has none.
  explicit HookedClient(std::shared_ptr<T> raw_client, TeardownHook<T> teardown = {})
      : raw_client(std::move(raw_client)) {
    if (!this->raw_client) throw core::ValueError("HookedClient needs a client.");
    _teardown = teardown ? std::move(teardown) : resolve_default_teardown_hook<T>(*this->raw_client);
  }
  HookedClient(const HookedClient&) = delete;
  HookedClient& operator=(const HookedClient&) = delete;

  // The wrapped provider client; never replaced or reopened.
  const std::shared_ptr<T> raw_client;

  // Runs the hook once. After a failure (cancellation included) the wrapper
  // stays open and the next close runs the hook again.
  core::Awaitable<void> close() {
    if (_closed) co_return;
    auto guard = co_await _close_lock.scoped_lock();
    if (_closed) co_return;
    co_await _teardown(*raw_client);
    _closed = true;
  }

  // True once closed through the wrapper, else what the raw client reports:
  // a boolean `is_closed` member, or a synchronous `is_closed()` that returns a
  // bool (an error or any other result counts as open). An asynchronous
  // `is_closed()` is never called.
  bool is_closed() const {
    if (_closed) return true;
    if constexpr (detail::HasClosedFlag<T>) {
      return raw_client->is_closed;
    } else if constexpr (detail::HasClosedQuery<T>) {
      using R = decltype(raw_client->is_closed());
      if constexpr (detail::is_awaitable_v<R>) {
        return false;
      } else {
        try {
          if constexpr (std::is_same_v<std::remove_cvref_t<R>, bool>) {
            return raw_client->is_closed();
          } else {
            (void)raw_client->is_closed();
            return false;
          }
        } catch (const std::exception&) {
          if (core::is_cancellation(std::current_exception())) throw;
          return false;
        }
      }
    } else {
      return false;
    }
  }

  // Enters the raw client's own scope when it has one; the entered object is
  // the wrapper itself.
  core::Awaitable<void> aenter() {
    if constexpr (detail::HasAenter<T>) {
      co_await detail::call_and_await([this] { return raw_client->aenter(); });
    }
    co_return;
  }

  // Leaves the scope. A raw client with its own exit has that exit stand for
  // its close (once, under the close lock; the hook is not run); its answer is
  // returned (true suppresses `error`). Otherwise the hook runs through close()
  // and the answer is nothing.
  core::Awaitable<std::optional<bool>> aexit(std::exception_ptr error) {
    if constexpr (detail::HasAexit<T>) {
      auto guard = co_await _close_lock.scoped_lock();
      if (_closed) co_return std::nullopt;
      using R = typename detail::AwaitableValue<std::remove_cvref_t<decltype(raw_client->aexit(error))>>::type;
      std::optional<bool> answer;
      if constexpr (std::is_void_v<R>) {
        co_await raw_client->aexit(error);
      } else {
        answer = detail::exit_answer(co_await raw_client->aexit(error));
      }
      _closed = true;
      co_return answer;
    } else {
      (void)error;
      co_await close();
      co_return std::nullopt;
    }
  }

  // Delegation: the raw client's operations, used as if it were unwrapped.
  T* operator->() const noexcept { return raw_client.get(); }
  T& operator*() const noexcept { return *raw_client; }

 private:
  TeardownHook<T> _teardown;
  bool _closed = false;
  core::AsyncMutex _close_lock;
};

template <typename C>
struct IsHookedClient : std::false_type {};
template <typename T>
struct IsHookedClient<HookedClient<T>> : std::true_type {};
template <typename C>
inline constexpr bool is_hooked_client_v = IsHookedClient<std::remove_cvref_t<C>>::value;

}  // namespace tazu::inference::client_management
