/*
 * Gives each execution context one service with a process-unique id and a weakly held list of
 * connection pools. When the context shuts down, each pool on the list that still exists gets
 * drop_context with that id.
 */
#include "tazu/net/detail/context_service.hpp"

#include <atomic>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/query.hpp>

#include "tazu/net/detail/connection_pool.hpp"

namespace tazu::net::detail {

namespace {
std::atomic<std::uint64_t> next_context_id{1};
}

boost::asio::execution_context::id ContextService::id;

ContextService::ContextService(boost::asio::execution_context& ctx)
    : boost::asio::execution_context::service(ctx), context_id_(next_context_id++) {}

ContextService& ContextService::of(const core::Executor& ex) {
  auto& ctx = boost::asio::query(ex, boost::asio::execution::context);
  return boost::asio::use_service<ContextService>(ctx);
}

void ContextService::watch(const std::shared_ptr<ConnectionPool>& pool) {
  std::lock_guard lock(mutex_);
  // The scan prunes pools that have expired and stops early on a duplicate, so each live pool is
  // listed once.
  for (auto it = pools_.begin(); it != pools_.end();) {
    auto p = it->lock();
    if (!p) {
      it = pools_.erase(it);
      continue;
    }
    if (p == pool) return;
    ++it;
  }
  pools_.push_back(pool);
}

void ContextService::shutdown() {
  std::vector<std::weak_ptr<ConnectionPool>> pools;
  {
    std::lock_guard lock(mutex_);
    // The list is swapped out under the lock, and the pools are called only after the lock is
    // released.
    pools.swap(pools_);
  }
  for (auto& w : pools) {
    if (auto p = w.lock()) p->drop_context(context_id_);
  }
}

}  // namespace tazu::net::detail
