// Runs a blocking call on a shared worker thread and resumes the caller on its
// own executor, so a blocking close never stalls the event loop:
//   auto result = co_await detail::run_blocking([&] { return client.close(); });
#pragma once
#include <type_traits>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "tazu/core/awaitable.hpp"

namespace tazu::inference::client_management::detail {

inline boost::asio::thread_pool& worker_pool() {
  static boost::asio::thread_pool pool(2);
  return pool;
}

template <typename F>
core::Awaitable<std::invoke_result_t<F&>> run_blocking(F fn) {
  using R = std::invoke_result_t<F&>;
  co_return co_await boost::asio::co_spawn(
      worker_pool(), [fn = std::move(fn)]() mutable -> core::Awaitable<R> { co_return fn(); },
      boost::asio::use_awaitable);
}

}  // namespace tazu::inference::client_management::detail
