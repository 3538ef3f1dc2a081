/*
 * Counts in open_ every connection the pool has handed out, reserved or keeps idle, all under one
 * mutex, against max_connections_. acquire first reuses an idle connection of the same key and
 * io_context. Failing that, it reserves a slot, evicting another key's idle connection when full,
 * or else queues a Waiter whose timer runs to the deadline. release, release_slot and close wake
 * waiters by cancelling that timer. A caller that got null must later call release with its new
 * connection, or release_slot if opening failed.
 */
#include "tazu/net/detail/connection_pool.hpp"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <vector>

#include "tazu/net/detail/context_service.hpp"
#include "tazu/net/transport_error.hpp"

namespace tazu::net::detail {

namespace asio = boost::asio;

ConnectionPool::ConnectionPool(std::size_t max_connections, std::size_t max_idle,
                               Clock::duration keepalive)
    : max_connections_(max_connections == 0 ? 1 : max_connections),
      max_idle_(max_idle),
      keepalive_(keepalive) {}

ConnectionPool::~ConnectionPool() { close(); }

core::Awaitable<std::unique_ptr<Connection>> ConnectionPool::acquire(const std::string& key,
                                                                     Clock::time_point deadline) {
  auto ex = co_await asio::this_coro::executor;
  auto& context = ContextService::of(ex);
  // shared_from_this requires the pool to be owned by a shared_ptr.
  context.watch(shared_from_this());
  const std::uint64_t context_id = context.context_id();
  for (;;) {
    // Expired or evicted connections are gathered here and closed once the mutex is released.
    std::vector<std::unique_ptr<Connection>> stale;
    std::unique_ptr<Connection> found;
    std::shared_ptr<Waiter> waiter;
    {
      std::lock_guard lock(mutex_);
      auto now = Clock::now();
      for (auto it = idle_.begin(); it != idle_.end();) {
        // Expiry is checked for every key on each acquire, and each expired connection gives back
        // its slot.
        if (now - (*it)->idle_since > keepalive_) {
          stale.push_back(std::move(*it));
          it = idle_.erase(it);
          --open_;
        } else {
          ++it;
        }
      }
      // Newest first: the most recently used connection is the likeliest alive.
      for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
        // Matching context_id hands out only connections opened on the caller's io_context.
        if ((*it)->pool_key == key && (*it)->context_id == context_id) {
          found = std::move(*it);
          // std::next(it).base() is the forward iterator to the element the reverse iterator
          // points at.
          idle_.erase(std::next(it).base());
          break;
        }
      }
      if (!found) {
        // The slot is taken under the lock, so concurrent callers cannot both exceed
        // max_connections_.
        if (open_ < max_connections_) {
          ++open_;
          // Closed here because co_return leaves before the close after the locked block.
          for (auto& c : stale) c->close();
          co_return nullptr;
        }
        if (!idle_.empty()) {
          // Full, but an idle connection of another origin can make room.
          stale.push_back(std::move(idle_.front()));
          idle_.pop_front();
          for (auto& c : stale) c->close();
          co_return nullptr;
        }
        // Shared between this coroutine and waiters_, so a notifier can still reach the Waiter
        // after it is dequeued.
        waiter = std::make_shared<Waiter>(ex);
        waiters_.push_back(waiter);
      }
    }
    for (auto& c : stale) c->close();
    if (found) {
      if (found->probe_idle()) {
        found->reused = true;
        co_return found;
      }
      // A dead or dirty connection keeps its slot until release_slot frees it and wakes a waiter;
      // the loop then searches again.
      found->close();
      release_slot();
      continue;
    }
    // The timer is only a wake-up: notify_one_locked cancels it early, otherwise it fires at the
    // deadline.
    waiter->timer.expires_at(deadline);
    auto [ec] = co_await waiter->timer.async_wait(asio::as_tuple(asio::use_awaitable));
    bool notified;
    {
      std::lock_guard lock(mutex_);
      // notified tells a wake-up from a deadline or cancellation. An unnotified waiter removes
      // itself, since nobody else will.
      notified = waiter->notified;
      if (!notified) {
        auto it = std::find(waiters_.begin(), waiters_.end(), waiter);
        if (it != waiters_.end()) waiters_.erase(it);
      }
    }
    auto cs = co_await asio::this_coro::cancellation_state;
    // A cancelled waiter that was also notified passes the wake-up on, so the freed slot or
    // connection is not left unclaimed.
    if (cs.cancelled() != asio::cancellation_type::none) {
      if (notified) {
        std::lock_guard lock(mutex_);
        notify_one_locked();
      }
      throw boost::system::system_error(asio::error::operation_aborted);
    }
    // Woken by a release or close: search again. Another caller may win the freed slot, and then
    // this one queues again with the same deadline.
    if (notified) continue;
    // An aborted wait that was neither notified nor cancelled is reported as aborted, not as a
    // pool timeout.
    if (ec == asio::error::operation_aborted) {
      throw boost::system::system_error(ec);
    }
    throw TransportError(TransportErrorKind::PoolTimeout,
                         "Timed out waiting for a free connection in the pool.");
  }
}

// Needs mutex_ held. The timer is cancelled on the waiter's own executor, which may differ from
// the caller's, and the lambda's shared_ptr keeps the Waiter alive until then.
void ConnectionPool::notify_one_locked() {
  if (waiters_.empty()) return;
  auto w = waiters_.front();
  waiters_.pop_front();
  w->notified = true;
  asio::post(w->timer.get_executor(), [w] { w->timer.cancel(); });
}

void ConnectionPool::release(std::unique_ptr<Connection> conn, bool reusable) noexcept {
  if (!conn) return;
  std::unique_ptr<Connection> evicted;
  {
    std::lock_guard lock(mutex_);
    // A closed pool, or max_idle_ of zero, keeps nothing idle: the slot is freed and the
    // connection closed below.
    if (reusable && !closed_ && max_idle_ > 0) {
      // Idle connections hold no read-buffer memory.
      conn->buffer.clear();
      conn->buffer.shrink_to_fit();
      conn->idle_since = Clock::now();
      // With max_idle_ 2 and idle {A, B}, releasing C closes A and leaves {B, C}.
      if (idle_.size() >= max_idle_) {
        evicted = std::move(idle_.front());
        idle_.pop_front();
        --open_;
      }
      idle_.push_back(std::move(conn));
    } else {
      --open_;
    }
    // Each release frees a slot or an idle connection, so one waiter is woken to retry.
    notify_one_locked();
  }
  if (evicted) evicted->close();
  // conn is still set only when it was not moved into idle_.
  if (conn) conn->close();
}

void ConnectionPool::release_slot() noexcept {
  std::lock_guard lock(mutex_);
  --open_;
  notify_one_locked();
}

void ConnectionPool::close() noexcept {
  std::list<std::unique_ptr<Connection>> idle;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // Only idle connections leave the count here; connections in use are subtracted as they are
    // released.
    open_ -= idle_.size();
    idle.swap(idle_);
    while (!waiters_.empty()) notify_one_locked();
  }
  for (auto& c : idle) c->close();
}

// Removes the idle connections tagged with this context_id and frees their slots. Connections in
// use and waiters are left alone.
void ConnectionPool::drop_context(std::uint64_t context_id) noexcept {
  std::vector<std::unique_ptr<Connection>> dropped;
  {
    std::lock_guard lock(mutex_);
    for (auto it = idle_.begin(); it != idle_.end();) {
      if ((*it)->context_id == context_id) {
        dropped.push_back(std::move(*it));
        it = idle_.erase(it);
        --open_;
      } else {
        ++it;
      }
    }
  }
  for (auto& c : dropped) c->close();
}

std::size_t ConnectionPool::open_count() const {
  std::lock_guard lock(mutex_);
  return open_;
}

std::size_t ConnectionPool::idle_count() const {
  std::lock_guard lock(mutex_);
  return idle_.size();
}

}  // namespace tazu::net::detail
