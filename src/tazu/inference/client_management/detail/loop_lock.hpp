// An event-loop lock for coroutines: waiting for it suspends the coroutine, not
// the thread; waiters are served first come, first served. Used on one loop:
//   auto guard = co_await lock.lock();   // released when `guard` goes away
#pragma once
#include <chrono>
#include <deque>
#include <memory>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "tazu/core/awaitable.hpp"

namespace tazu::inference::client_management::detail {

// Not thread-safe: every user runs on the same event loop.
class LoopLock {
 public:
  class Guard {
   public:
    Guard() = default;
    explicit Guard(LoopLock* lock) : lock_(lock) {}
    Guard(Guard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    Guard& operator=(Guard&& other) noexcept {
      if (this != &other) {
        release();
        lock_ = std::exchange(other.lock_, nullptr);
      }
      return *this;
    }
    ~Guard() { release(); }
    void release() {
      if (lock_) std::exchange(lock_, nullptr)->unlock();
    }

   private:
    LoopLock* lock_ = nullptr;
  };

  LoopLock() = default;
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

  bool locked() const noexcept { return locked_; }

  // Suspends until the lock is free. Cancellation while waiting leaves the
  // queue and propagates; the lock is then not held.
  core::Awaitable<Guard> lock() {
    if (!locked_) {
      locked_ = true;
      co_return Guard(this);
    }
    auto executor = co_await boost::asio::this_coro::executor;
    auto waiter = std::make_shared<Waiter>(executor);
    waiters_.push_back(waiter);
    waiter->timer.expires_at(std::chrono::steady_clock::time_point::max());
    try {
      co_await waiter->timer.async_wait(boost::asio::use_awaitable);
    } catch (...) {
      if (!waiter->granted) {
        std::erase(waiters_, waiter);
        throw;
      }
    }
    co_return Guard(this);
  }

 private:
  struct Waiter {
    explicit Waiter(const core::Executor& executor) : timer(executor) {}
    boost::asio::steady_timer timer;
    bool granted = false;
  };

  void unlock() {
    if (waiters_.empty()) {
      locked_ = false;
      return;
    }
    auto next = waiters_.front();
    waiters_.pop_front();
    next->granted = true;  // ownership passes straight to the next waiter
    next->timer.cancel();
  }

  bool locked_ = false;
  std::deque<std::shared_ptr<Waiter>> waiters_;
};

}  // namespace tazu::inference::client_management::detail
