/*
 * Implements the coroutine mutex: a std::mutex guards the locked flag and a FIFO list of waiters,
 * each holding a suspended coroutine's handler and executor. lock() tries the flag first,
 * otherwise enqueue() parks the handler; unlock() either clears the flag or hands ownership to the
 * front waiter. A per-waiter state lets cancellation, registration and hand-off race while exactly
 * one path completes the waiter, always by posting through complete().
 */
#include "tazu/core/async_mutex.hpp"

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tazu::core {

struct AsyncMutex::Waiter {
  // Registering until enqueue takes the mutex, Queued while listed in waiters_, Cancelled if
  // cancellation came during registration, Done once some path has claimed the waiter; only the
  // path that sets Done calls complete().
  enum class State { Registering, Queued, Cancelled, Done };
  // Built by move construction only: this Asio version's move assignment of
  // any_completion_handler recurses without end.
  Waiter(Handler h, Executor ex) : handler(std::move(h)), executor(std::move(ex)) {}
  Handler handler;
  Executor executor;
  State state = State::Registering;
  // Valid only while the state is Queued, so cancellation can erase the waiter from the list in
  // constant time.
  std::list<std::shared_ptr<Waiter>>::iterator position;
};

AsyncLockGuard& AsyncLockGuard::operator=(AsyncLockGuard&& other) noexcept {
  if (this != &other) {
    unlock();
    mutex_ = other.mutex_;
    other.mutex_ = nullptr;
  }
  return *this;
}

void AsyncLockGuard::unlock() noexcept {
  if (mutex_) {
    mutex_->unlock();
    mutex_ = nullptr;
  }
}

bool AsyncMutex::try_lock() {
  std::lock_guard lock(mutex_);
  if (locked_) return false;
  locked_ = true;
  return true;
}

bool AsyncMutex::is_locked() const {
  std::lock_guard lock(mutex_);
  return locked_;
}

Awaitable<void> AsyncMutex::lock() {
  if (try_lock()) co_return;
  co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>, void(boost::system::error_code)>(
      [this](auto handler) {
        Executor executor = boost::asio::get_associated_executor(handler);
        enqueue(Handler(std::move(handler)), std::move(executor));
      },
      boost::asio::use_awaitable);
}

Awaitable<AsyncLockGuard> AsyncMutex::scoped_lock() {
  co_await lock();
  co_return AsyncLockGuard(*this);
}

void AsyncMutex::complete(const std::shared_ptr<Waiter>& waiter, boost::system::error_code ec) {
  // Always through the waiter's executor, never inline: the caller of
  // unlock() keeps running and a long queue cannot deepen the stack.
  boost::asio::post(waiter->executor, [waiter, ec]() mutable {
    // Detaches the cancellation handler so a later cancellation signal does nothing for a waiter
    // that is already completed.
    auto slot = boost::asio::get_associated_cancellation_slot(waiter->handler);
    if (slot.is_connected()) slot.clear();
    std::move(waiter->handler)(ec);
  });
}

void AsyncMutex::enqueue(Handler handler, Executor executor) {
  auto waiter = std::make_shared<Waiter>(std::move(handler), std::move(executor));

  auto slot = boost::asio::get_associated_cancellation_slot(waiter->handler);
  if (slot.is_connected()) {
    // The handler holds only a weak pointer, so it does not keep a finished waiter alive; it may
    // fire before enqueue reaches the queue, hence the Registering case that only marks the
    // waiter.
    slot.assign([this, weak = std::weak_ptr<Waiter>(waiter)](boost::asio::cancellation_type type) {
      if (type == boost::asio::cancellation_type::none) return;
      auto w = weak.lock();
      if (!w) return;
      std::unique_lock lock(mutex_);
      if (w->state == Waiter::State::Queued) {
        waiters_.erase(w->position);
        w->state = Waiter::State::Done;
        lock.unlock();
        complete(w, boost::asio::error::operation_aborted);
      } else if (w->state == Waiter::State::Registering) {
        w->state = Waiter::State::Cancelled;
      }
    });
  }

  std::unique_lock lock(mutex_);
  // A cancellation that arrived while the slot was being assigned is honoured here, under the
  // lock, before the waiter can be queued.
  if (waiter->state == Waiter::State::Cancelled) {
    waiter->state = Waiter::State::Done;
    lock.unlock();
    complete(waiter, boost::asio::error::operation_aborted);
    return;
  }
  if (!locked_) {
    // Released between the fast path and here.
    locked_ = true;
    waiter->state = Waiter::State::Done;
    lock.unlock();
    complete(waiter, {});
    return;
  }
  waiter->state = Waiter::State::Queued;
  waiters_.push_back(waiter);
  waiter->position = std::prev(waiters_.end());
}

void AsyncMutex::unlock() {
  std::shared_ptr<Waiter> next;
  {
    std::lock_guard lock(mutex_);
    if (waiters_.empty()) {
      locked_ = false;
      return;
    }
    // Hand the lock over directly: it stays locked, so nobody can barge in.
    next = std::move(waiters_.front());
    waiters_.pop_front();
    next->state = Waiter::State::Done;
  }
  complete(next, {});
}

}  // namespace tazu::core
