/*
 * Tests TaskGroup, whose wait() returns only after every spawned coroutine ends. One failure
 * cancels the siblings and is rethrown as itself; several become an ErrorGroup; cancelling the
 * waiter reaches the children; an explicit cancel() is not a failure and leaves the group
 * reusable.
 */
#include "tazu/core/task_group.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/asio/this_coro.hpp>

#include "tazu/core/exceptions.hpp"
#include "async_test_support.hpp"

namespace tazu::core {
namespace {

using testing::hang;
using testing::pause_ms;
using testing::run_async;
using testing::run_cancelled_after;

// Throws only after its timer, so sibling coroutines are already suspended when the failure
// arrives.
Awaitable<void> fail_after(int ms, std::string message) {
  co_await pause_ms(ms);
  throw RuntimeError(message);
}

TEST(TaskGroup, WaitsForEveryChild) {
  std::vector<int> done;
  run_async([&]() -> Awaitable<void> {
    TaskGroup group(co_await boost::asio::this_coro::executor);
    for (int i = 0; i < 3; ++i) {
      group.spawn([](std::vector<int>& out, int i) -> Awaitable<void> {
        // Child i sleeps 3 - i ms, so completion order is not spawn order, which is why the
        // results are sorted below.
        co_await pause_ms(3 - i);
        out.push_back(i);
      }(done, i));
    }
    EXPECT_EQ(group.running(), 3u);
    co_await group.wait();
    EXPECT_EQ(group.running(), 0u);
  });
  // Every child finished before wait() returned; their order depends on timers.
  std::sort(done.begin(), done.end());
  EXPECT_EQ(done, (std::vector<int>{0, 1, 2}));
}

TEST(TaskGroup, OneFailureCancelsTheOthersAndIsRaisedAsItself) {
  int cancelled = 0;
  auto watched = [&]() -> Awaitable<void> {
    try {
      co_await hang();
    } catch (...) {
      // Counts only cancellations, then rethrows so the group still sees how the child ended.
      if (is_cancellation(std::current_exception())) ++cancelled;
      throw;
    }
  };
  try {
    run_async([&]() -> Awaitable<void> {
      TaskGroup group(co_await boost::asio::this_coro::executor);
      group.spawn(watched());
      group.spawn(watched());
      group.spawn(fail_after(1, "broken"));
      co_await group.wait();
    });
    FAIL() << "expected a failure";
  } catch (const RuntimeError& e) {
    EXPECT_STREQ(e.what(), "broken");
  }
  // Both hanging siblings received a cancellation, yet only the real failure escaped.
  EXPECT_EQ(cancelled, 2);
}

TEST(TaskGroup, SeveralFailuresAreRaisedAsAnErrorGroupInOrder) {
  // A child that fails while being cancelled adds its own failure.
  auto fails_on_cancel = []() -> Awaitable<void> {
    std::exception_ptr e;
    try {
      co_await hang();
    } catch (...) {
      e = std::current_exception();
    }
    // Always throws once the hang ends, so the group's cancellation is turned into a second
    // failure.
    throw ValueError("cleanup failed");
  };
  try {
    run_async([&]() -> Awaitable<void> {
      TaskGroup group(co_await boost::asio::this_coro::executor);
      group.spawn(fails_on_cancel());
      group.spawn(fail_after(1, "first"));
      co_await group.wait();
    });
    FAIL() << "expected a failure";
  } catch (const ErrorGroup& group) {
    ASSERT_EQ(group.errors().size(), 2u);
    // The failure that triggered the cancellation is first, the cleanup failure second.
    EXPECT_EQ(exception_message(group.errors()[0]), "first");
    EXPECT_EQ(exception_message(group.errors()[1]), "cleanup failed");
  }
}

TEST(TaskGroup, CancellingTheWaiterCancelsAndAwaitsTheChildren) {
  bool child_finished = false;
  auto error = run_cancelled_after(
      [&]() -> Awaitable<void> {
        TaskGroup group(co_await boost::asio::this_coro::executor);
        group.spawn([](bool& finished) -> Awaitable<void> {
          try {
            co_await hang();
          } catch (...) {
            finished = true;
            throw;
          }
        }(child_finished));
        co_await group.wait();
      },
      1);
  // The waiter ends with a cancellation, and child_finished shows the child ran its catch block,
  // so wait() still awaited it.
  ASSERT_TRUE(error);
  EXPECT_TRUE(is_cancellation(error));
  EXPECT_TRUE(child_finished);
}

TEST(TaskGroup, ExplicitCancelIsNotAFailureAndTheGroupIsReusable) {
  run_async([&]() -> Awaitable<void> {
    TaskGroup group(co_await boost::asio::this_coro::executor);
    group.spawn(hang());
    group.cancel();
    co_await group.wait();  // cancellations of children are not failures
    int ran = 0;
    // The same group accepts and runs a new child after the cancelled round.
    group.spawn([](int& ran) -> Awaitable<void> { ++ran; co_return; }(ran));
    co_await group.wait();
    EXPECT_EQ(ran, 1);
  });
}

}  // namespace
}  // namespace tazu::core
