#include "tazu/core/async_mutex.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "tazu/core/exceptions.hpp"
#include "async_test_support.hpp"

namespace tazu::core {
namespace {

using testing::pause_ms;

TEST(AsyncMutex, WaitersGetTheLockInArrivalOrder) {
  boost::asio::io_context ctx;
  AsyncMutex mutex;
  std::vector<int> order;
  ASSERT_TRUE(mutex.try_lock());
  for (int i = 0; i < 5; ++i) {
    boost::asio::co_spawn(ctx, [&, i]() -> Awaitable<void> {
      auto guard = co_await mutex.scoped_lock();
      order.push_back(i);
      co_await pause_ms(0);  // let newcomers try to barge in while we hold it
    }, boost::asio::detached);
  }
  ctx.poll();  // all five are now queued
  EXPECT_FALSE(mutex.try_lock());              // nobody barges past the queue
  mutex.unlock();
  ctx.restart();
  ctx.run();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(mutex.is_locked());
}

TEST(AsyncMutex, CancelledWaiterLeavesTheQueueWithoutTheLock) {
  boost::asio::io_context ctx;
  AsyncMutex mutex;
  std::vector<std::string> log;
  ASSERT_TRUE(mutex.try_lock());
  boost::asio::cancellation_signal signal;
  std::exception_ptr cancelled_error;
  boost::asio::co_spawn(ctx, [&]() -> Awaitable<void> {
    auto guard = co_await mutex.scoped_lock();
    log.push_back("cancelled waiter got the lock");
  }, boost::asio::bind_cancellation_slot(signal.slot(), [&](std::exception_ptr e) { cancelled_error = e; }));
  boost::asio::co_spawn(ctx, [&]() -> Awaitable<void> {
    auto guard = co_await mutex.scoped_lock();
    log.push_back("second waiter");
  }, boost::asio::detached);
  ctx.poll();
  signal.emit(boost::asio::cancellation_type::terminal);
  ctx.restart();
  ctx.poll();
  ASSERT_TRUE(cancelled_error);
  EXPECT_TRUE(is_cancellation(cancelled_error));
  EXPECT_TRUE(log.empty());
  mutex.unlock();  // goes to the second waiter, skipping the cancelled one
  ctx.restart();
  ctx.run();
  EXPECT_EQ(log, (std::vector<std::string>{"second waiter"}));
  EXPECT_FALSE(mutex.is_locked());
}

TEST(AsyncMutex, GuardReleasesOnFailureAndCanUnlockEarly) {
  boost::asio::io_context ctx;
  AsyncMutex mutex;
  std::exception_ptr error;
  boost::asio::co_spawn(ctx, [&]() -> Awaitable<void> {
    auto guard = co_await mutex.scoped_lock();
    throw RuntimeError("inside the lock");
  }, [&](std::exception_ptr e) { error = e; });
  ctx.run();
  EXPECT_TRUE(error);
  EXPECT_FALSE(mutex.is_locked());

  ASSERT_TRUE(mutex.try_lock());
  AsyncLockGuard guard(mutex);  // adopts the lock taken above
  AsyncLockGuard moved = std::move(guard);
  EXPECT_FALSE(guard.owns_lock());
  EXPECT_TRUE(mutex.is_locked());
  moved.unlock();
  moved.unlock();  // once only
  EXPECT_FALSE(moved.owns_lock());
  EXPECT_FALSE(mutex.is_locked());
}

TEST(AsyncMutex, SerialisesCoroutinesAcrossThreads) {
  AsyncMutex mutex;
  int counter = 0;
  constexpr int kPerThread = 200;
  auto worker = [&] {
    boost::asio::io_context ctx;
    boost::asio::co_spawn(ctx, [&]() -> Awaitable<void> {
      for (int i = 0; i < kPerThread; ++i) {
        auto guard = co_await mutex.scoped_lock();
        int seen = counter;
        co_await pause_ms(0);
        counter = seen + 1;
      }
    }, boost::asio::detached);
    ctx.run();
  };
  std::thread a(worker), b(worker);
  a.join();
  b.join();
  EXPECT_EQ(counter, 2 * kPerThread);
}

}  // namespace
}  // namespace tazu::core
