// Ties pooled connections to the lifetime of the execution context (the
// io_context) whose reactor they use: each context gets a unique id, and when
// it shuts down every pool drops its idle connections of that context, so a
// pool never reuses or touches a socket of a destroyed io_context.
//   auto& svc = detail::ContextService::of(executor);
//   svc.watch(pool); conn->context_id = svc.context_id();
#pragma once
#include <boost/asio/execution_context.hpp>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "tazu/core/awaitable.hpp"

namespace tazu::net::detail {

class ConnectionPool;

class ContextService : public boost::asio::execution_context::service {
 public:
  static boost::asio::execution_context::id id;

  explicit ContextService(boost::asio::execution_context& ctx);
  static ContextService& of(const core::Executor& ex);

  std::uint64_t context_id() const noexcept { return context_id_; }
  // The pool is told when this context shuts down (held weakly).
  void watch(const std::shared_ptr<ConnectionPool>& pool);

 private:
  void shutdown() override;

  const std::uint64_t context_id_;
  std::mutex mutex_;
  std::vector<std::weak_ptr<ConnectionPool>> pools_;
};

}  // namespace tazu::net::detail
