// Internal: the value type of an awaitable, and a default-constructible box
// for it (monostate for void) so that Asio's parallel groups can carry it.
#pragma once
#include <concepts>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "tazu/core/awaitable.hpp"

namespace tazu::core::detail {

template <typename A>
struct awaitable_value;
template <typename T, typename E>
struct awaitable_value<boost::asio::awaitable<T, E>> {
  using type = T;
};

template <typename A>
using awaitable_value_t = typename awaitable_value<std::remove_cvref_t<A>>::type;

// A callable that takes no arguments and returns an Awaitable<T>.
template <typename F>
concept AwaitableFactory = std::invocable<F&> && requires {
  typename awaitable_value<std::remove_cvref_t<std::invoke_result_t<F&>>>::type;
};

template <typename T>
using Boxed = std::conditional_t<std::is_void_v<T>, std::monostate, std::optional<T>>;

template <typename T>
Awaitable<Boxed<T>> boxed(Awaitable<T> operation) {
  if constexpr (std::is_void_v<T>) {
    co_await std::move(operation);
    co_return std::monostate{};
  } else {
    co_return Boxed<T>(co_await std::move(operation));
  }
}

template <typename T>
T unbox(Boxed<T>&& box) {
  if constexpr (!std::is_void_v<T>) return std::move(*box);
}

}  // namespace tazu::core::detail
