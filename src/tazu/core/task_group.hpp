// Structured concurrency: child coroutines that a scope starts and awaits
// together. When one child fails the others are cancelled; wait() raises the
// failure (one failure as itself, several as an ErrorGroup).
//   core::TaskGroup group(co_await boost::asio::this_coro::executor);
//   group.spawn(read_audio());  group.spawn(write_audio());
//   co_await group.wait();
#pragma once
#include <cstddef>
#include <memory>

#include "tazu/core/awaitable.hpp"

namespace tazu::core {

// Not thread-safe: use it, and run its children, on one single-threaded
// executor (an io_context run by one thread, or a strand). Destroying the
// group cancels the children still running; they finish on their own.
class TaskGroup {
 public:
  // Children run on `executor`.
  explicit TaskGroup(Executor executor);
  ~TaskGroup();
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Starts a child. A child spawned after a failure (before wait() returns) is
  // cancelled at once.
  void spawn(Awaitable<void> child);
  // Cancels every running child (terminal cancellation).
  void cancel();
  // Children spawned and not yet finished.
  std::size_t running() const;

  // Waits until every child has finished, then raises: the single failure of
  // a child as itself, or an ErrorGroup of all failures in the order they
  // happened. Cancellations of children are not failures. When the waiting
  // coroutine is cancelled, the children are cancelled and still awaited, and
  // the cancellation is raised (after any child failure). The group can be
  // reused after wait() returns.
  Awaitable<void> wait();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tazu::core
