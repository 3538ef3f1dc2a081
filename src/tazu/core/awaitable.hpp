// The asynchronous operation type of the whole library.
// Every model call is an `Awaitable<T>` that runs on the caller's executor:
//   tazu::core::Awaitable<int> answer() { co_return 42; }
//   int v = co_await answer();
#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/asio/any_io_executor.hpp>

namespace tazu::core {
template <typename T = void>
using Awaitable = boost::asio::awaitable<T>;
using Executor = boost::asio::any_io_executor;
}  // namespace tazu::core
