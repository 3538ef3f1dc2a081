// Compile-time tests of what a provider client offers: its close operations,
// its closed test and its own asynchronous scope. Used by the teardown hooks,
// HookedClient and ManagedClient to pick behaviour per client type.
//   co_await detail::call_and_await([&] { return client.aclose(); });
#pragma once
#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>

#include <boost/core/demangle.hpp>

#include "tazu/core/awaitable.hpp"

namespace tazu::inference::client_management::detail {

template <typename R>
struct IsAwaitableT : std::false_type {};
template <typename T, typename E>
struct IsAwaitableT<boost::asio::awaitable<T, E>> : std::true_type {};
template <typename R>
inline constexpr bool is_awaitable_v = IsAwaitableT<std::remove_cvref_t<R>>::value;

template <typename R>
struct AwaitableValue {};
template <typename T, typename E>
struct AwaitableValue<boost::asio::awaitable<T, E>> {
  using type = T;
};

template <typename C>
concept HasAclose = requires(C& c) { c.aclose(); };
template <typename C>
concept HasClose = requires(C& c) { c.close(); };
template <typename C>
concept HasAsyncClose = HasClose<C> && is_awaitable_v<decltype(std::declval<C&>().close())>;

// `is_closed` kept as a boolean data member.
template <typename C>
concept HasClosedFlag = requires { requires std::is_member_object_pointer_v<decltype(&C::is_closed)>; } &&
                        std::is_same_v<std::remove_cvref_t<decltype(std::declval<C&>().is_closed)>, bool>;
// `is_closed` as an operation called without arguments.
template <typename C>
concept HasClosedQuery = !HasClosedFlag<C> && requires(C& c) { c.is_closed(); };

// The client's own asynchronous scope: `aenter()` and `aexit(std::exception_ptr)`,
// both returning awaitables.
template <typename C>
concept HasAenter = requires(C& c) {
  { c.aenter() };
  requires is_awaitable_v<decltype(c.aenter())>;
};
template <typename C>
concept HasAexit = requires(C& c, std::exception_ptr error) {
  { c.aexit(error) };
  requires is_awaitable_v<decltype(c.aexit(error))>;
};

template <typename C>
concept HasClassName = requires(const C& c) {
  { c.class_name() } -> std::convertible_to<std::string>;
};

// The client's type name for messages: its class_name() when it has one.
template <typename C>
std::string client_type_name(const C& client) {
  if constexpr (HasClassName<C>) {
    return std::string(client.class_name());
  } else {
    (void)client;
    return boost::core::demangle(typeid(C).name());
  }
}

// Awaits `value` when it is an awaitable; any other value is ignored.
template <typename R>
core::Awaitable<void> await_if_awaitable(R value) {
  if constexpr (is_awaitable_v<R>) {
    co_await std::move(value);
  } else {
    (void)value;
  }
  co_return;
}

// Calls `fn`; awaits what it returns when that is awaitable, ignores anything else.
template <typename F>
core::Awaitable<void> call_and_await(F fn) {
  using R = std::invoke_result_t<F&>;
  if constexpr (std::is_void_v<R>) {
    fn();
  } else if constexpr (is_awaitable_v<R>) {
    co_await fn();
  } else {
    (void)fn();
  }
  co_return;
}

// The answer of a scope exit as "nothing", true or false.
template <typename R>
std::optional<bool> exit_answer(const R& answer) {
  if constexpr (std::is_same_v<R, std::optional<bool>>) {
    return answer;
  } else if constexpr (std::is_constructible_v<bool, const R&>) {
    return static_cast<bool>(answer);
  } else {
    static_assert(std::is_constructible_v<bool, const R&>, "a scope exit answers nothing or a truth value");
    return std::nullopt;
  }
}

}  // namespace tazu::inference::client_management::detail
