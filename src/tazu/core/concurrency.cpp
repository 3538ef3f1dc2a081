/*
 * Creates the worker pool on first use; the function-local static makes that creation thread-safe.
 */
#include "tazu/core/concurrency.hpp"

#include <algorithm>
#include <thread>

namespace tazu::core {

boost::asio::thread_pool& worker_pool() {
  static boost::asio::thread_pool pool(
      static_cast<std::size_t>(std::max(2u, std::thread::hardware_concurrency())));
  return pool;
}

}  // namespace tazu::core
