// The bounded pool of keep-alive connections of one HTTP client. A request
// takes an idle connection of its origin (on its own executor) or a free slot
// to open one; when every slot is taken it waits, up to its pool deadline.
//   auto conn = co_await pool.acquire(key, deadline);  // null: open a new one
//   pool.release(std::move(conn), /*reusable=*/parser.keep_alive());
#pragma once
#include <boost/asio/steady_timer.hpp>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "tazu/net/detail/connection.hpp"

namespace tazu::net::detail {

class ConnectionPool : public std::enable_shared_from_this<ConnectionPool> {
 public:
  ConnectionPool(std::size_t max_connections, std::size_t max_idle, Clock::duration keepalive);
  ~ConnectionPool();

  // An idle connection for `key` on the caller's executor (reused == true), or
  // null after reserving a slot for a new connection. Raises PoolTimeout.
  core::Awaitable<std::unique_ptr<Connection>> acquire(const std::string& key,
                                                       Clock::time_point deadline);
  // Gives a connection back: kept idle when reusable, closed otherwise.
  void release(std::unique_ptr<Connection> conn, bool reusable) noexcept;
  // Frees a slot reserved by acquire() whose connection was never opened.
  void release_slot() noexcept;
  // Closes every idle connection; later releases close theirs.
  void close() noexcept;
  // Closes the idle connections of an io_context that is shutting down.
  void drop_context(std::uint64_t context_id) noexcept;

  std::size_t open_count() const;
  std::size_t idle_count() const;

 private:
  struct Waiter {
    explicit Waiter(const core::Executor& ex) : timer(ex) {}
    boost::asio::steady_timer timer;
    bool notified = false;
  };
  void notify_one_locked();

  const std::size_t max_connections_;
  const std::size_t max_idle_;
  const Clock::duration keepalive_;
  mutable std::mutex mutex_;
  std::list<std::unique_ptr<Connection>> idle_;  // oldest first
  std::deque<std::shared_ptr<Waiter>> waiters_;
  std::size_t open_ = 0;
  bool closed_ = false;
};

}  // namespace tazu::net::detail
