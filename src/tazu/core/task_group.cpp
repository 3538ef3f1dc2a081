/*
 * Runs child coroutines on one executor and lets one caller await them all. A shared State, held
 * by the group, by each child's completion handler and by the waiter, counts the pending children;
 * the first child failure that is not a cancellation cancels every other child. wait() suspends
 * until the count reaches zero, then rethrows a single error alone or several as an ErrorGroup,
 * and resets the state so the group can be used again. Destroying the group with children still
 * running cancels them without waiting.
 */
#include "tazu/core/task_group.hpp"

#include <list>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include "tazu/core/exceptions.hpp"

namespace tazu::core {

struct TaskGroup::State {
  struct Child {
    // Bound as the child's cancellation slot; emitting terminal cancellation on it cancels that
    // child.
    boost::asio::cancellation_signal signal;
    bool done = false;
  };
  using WaitHandler = boost::asio::any_completion_handler<void()>;

  explicit State(Executor ex) : executor(std::move(ex)) {}

  Executor executor;
  // Finished children stay until wait() returns: Asio may still be unwinding
  // a child's frame when its completion runs, and that frame refers to the signal.
  std::list<Child> children;
  std::size_t pending = 0;
  // Set by cancel_all and cleared only by wait(), so children spawned in between are cancelled at
  // once.
  bool cancelling = false;
  std::vector<std::exception_ptr> errors;
  std::optional<WaitHandler> waiter;
  Executor waiter_executor;

  void cancel_all() {
    cancelling = true;
    for (auto& child : children) {
      if (!child.done) child.signal.emit(boost::asio::cancellation_type::terminal);
    }
  }

  void finished(Child& child, std::exception_ptr error) {
    child.done = true;
    --pending;
    if (error && !is_cancellation(error)) {
      errors.push_back(std::move(error));
      // Only the first real error triggers cancel_all; later errors are just collected.
      if (!cancelling) cancel_all();
    }
    if (pending == 0) wake();
  }

  void wake() {
    if (!waiter) return;
    // The handler is moved out and the waiter cleared before posting, so a second wake finds
    // nothing to resume.
    auto handler = std::make_shared<WaitHandler>(std::move(*waiter));
    waiter.reset();
    boost::asio::post(waiter_executor, [handler]() {
      auto slot = boost::asio::get_associated_cancellation_slot(*handler);
      // Drops the cancellation handler installed by wait(), which holds a reference to the state,
      // before resuming the caller.
      if (slot.is_connected()) slot.clear();
      std::move (*handler)();
    });
  }

  void forget_finished() {
    // Running children keep their records because their handlers refer to them.
    children.remove_if([](const Child& c) { return c.done; });
  }
};

TaskGroup::TaskGroup(Executor executor) : state_(std::make_shared<State>(std::move(executor))) {}

TaskGroup::~TaskGroup() {
  // Does not wait; running children keep the state alive through the shared pointer their handlers
  // hold.
  if (state_->pending > 0) state_->cancel_all();
}

void TaskGroup::spawn(Awaitable<void> child) {
  // A std::list keeps this record at a fixed address as more children are added, which the
  // handler's captured reference needs.
  auto& record = state_->children.emplace_back();
  ++state_->pending;
  boost::asio::co_spawn(state_->executor, std::move(child),
                        boost::asio::bind_cancellation_slot(
                            record.signal.slot(), [state = state_, &record](std::exception_ptr error) {
                              state->finished(record, std::move(error));
                            }));
  // Emitted after co_spawn so that the slot is already bound to the child.
  if (state_->cancelling) record.signal.emit(boost::asio::cancellation_type::terminal);
}

void TaskGroup::cancel() { state_->cancel_all(); }

std::size_t TaskGroup::running() const { return state_->pending; }

Awaitable<void> TaskGroup::wait() {
  namespace asio = boost::asio;
  auto state = state_;
  auto cancelled = [](const asio::cancellation_state& s) { return s.cancelled() != asio::cancellation_type::none; };
  // A caller cancelled on entry still waits, but cancels the children first.
  bool caller_cancelled = cancelled(co_await asio::this_coro::cancellation_state);
  if (caller_cancelled) state->cancel_all();
  if (state->pending > 0) {
    // Waiting for the children is cleanup too: it must run even when the
    // caller has been cancelled already.
    bool throw_if_cancelled = co_await asio::this_coro::throw_if_cancelled();
    // Switched off so the awaits below do not throw for the caller's cancellation; restored after
    // the children finish.
    co_await asio::this_coro::throw_if_cancelled(false);
    // Named, not a temporary inside the co_await: g++ 12 destroys such a
    // closure twice, which would release `state` once too often.
    auto register_waiter = [state](auto handler) {
          state->waiter_executor = asio::get_associated_executor(handler);
          state->waiter.emplace(std::move(handler));
          // The slot of the type-erased handler: erasure puts its own
          // cancellation state on the original slot.
          auto slot = asio::get_associated_cancellation_slot(*state->waiter);
          if (slot.is_connected()) {
            // Cancelling the caller during the wait cancels the children; the caller still resumes
            // only when the pending count reaches zero.
            slot.assign([state](asio::cancellation_type type) {
              if (type != asio::cancellation_type::none) state->cancel_all();
            });
          }
          // Covers the count reaching zero before this handler was stored.
          if (state->pending == 0) state->wake();
    };
    co_await asio::async_initiate<const asio::use_awaitable_t<>, void()>(std::move(register_waiter),
                                                                         asio::use_awaitable);
    co_await asio::this_coro::throw_if_cancelled(throw_if_cancelled);
    caller_cancelled = caller_cancelled || cancelled(co_await asio::this_coro::cancellation_state);
  }
  state->forget_finished();
  // The errors are moved out and the flags reset so that a later round of spawn and wait starts
  // clean.
  std::vector<std::exception_ptr> errors = std::move(state->errors);
  state->errors.clear();
  state->cancelling = false;
  if (errors.size() == 1) std::rethrow_exception(errors.front());
  if (errors.size() > 1) {
    throw ErrorGroup("unhandled errors in a TaskGroup (" + std::to_string(errors.size()) + " sub-exceptions)",
                     std::move(errors));
  }
  // Child errors take precedence; without any, a cancelled caller sees operation_aborted.
  if (caller_cancelled) throw boost::system::system_error(asio::error::operation_aborted);
}

}  // namespace tazu::core
