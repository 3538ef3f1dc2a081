// A mutual-exclusion lock for coroutines: waiting suspends instead of blocking
// the thread, waiters get the lock in arrival order, and a cancelled waiter
// leaves the queue without ever owning the lock.
//   core::AsyncMutex mutex;
//   auto guard = co_await mutex.scoped_lock();  // released when guard goes away
#pragma once
#include <list>
#include <memory>
#include <mutex>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/system/error_code.hpp>

#include "tazu/core/awaitable.hpp"

namespace tazu::core {

class AsyncMutex;

// Owns a locked AsyncMutex and unlocks it when destroyed. Move-only; not
// thread-safe itself (one coroutine owns it).
class AsyncLockGuard {
 public:
  AsyncLockGuard() = default;
  explicit AsyncLockGuard(AsyncMutex& mutex) noexcept : mutex_(&mutex) {}
  AsyncLockGuard(AsyncLockGuard&& other) noexcept : mutex_(other.mutex_) { other.mutex_ = nullptr; }
  AsyncLockGuard& operator=(AsyncLockGuard&& other) noexcept;
  AsyncLockGuard(const AsyncLockGuard&) = delete;
  AsyncLockGuard& operator=(const AsyncLockGuard&) = delete;
  ~AsyncLockGuard() { unlock(); }

  bool owns_lock() const noexcept { return mutex_ != nullptr; }
  // Unlocks now (once); the destructor then does nothing.
  void unlock() noexcept;

 private:
  AsyncMutex* mutex_ = nullptr;
};

// Thread-safe: coroutines on any executors may lock and unlock it. A waiter is
// resumed on its own executor. Cancellation (terminal, partial or total) of a
// waiting coroutine removes it from the queue and raises operation_aborted;
// as Asio requires, the cancellation must be emitted on the waiter's executor.
// The mutex must outlive every owner and waiter.
class AsyncMutex {
 public:
  AsyncMutex() = default;
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  // Waits for the lock, first come first served. The caller must unlock().
  Awaitable<void> lock();
  // Waits for the lock and returns the guard that releases it.
  Awaitable<AsyncLockGuard> scoped_lock();
  // Takes the lock when it is free and nobody waits; never suspends.
  bool try_lock();
  // Releases the lock, handing it to the longest waiter if there is one.
  void unlock();
  bool is_locked() const;

 private:
  struct Waiter;
  using Handler = boost::asio::any_completion_handler<void(boost::system::error_code)>;
  void enqueue(Handler handler, Executor executor);
  static void complete(const std::shared_ptr<Waiter>& waiter, boost::system::error_code ec);

  mutable std::mutex mutex_;
  bool locked_ = false;
  std::list<std::shared_ptr<Waiter>> waiters_;
};

}  // namespace tazu::core
