/*
 * Tests the concurrency helpers. parallel_gather takes fixed arguments or a vector and returns
 * results in argument order; on the first failure it cancels the rest and rethrows that failure,
 * and a cancelled caller cancels every operation. asyncify runs a callable on another thread and
 * resumes on the caller's. syncify drives an awaitable from blocking code. Short timers force the
 * completion orders, so the tests do not depend on luck.
 */
#include "tazu/core/concurrency.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tazu/core/exceptions.hpp"
#include "async_test_support.hpp"

namespace tazu::core {
namespace {

using testing::hang;
using testing::pause_ms;
using testing::run_async;
using testing::run_cancelled_after;

// Yields value after ms milliseconds, so a larger ms finishes later.
Awaitable<int> value_after(int value, int ms) {
  co_await pause_ms(ms);
  co_return value;
}

Awaitable<void> fail_after(int ms, std::string message) {
  co_await pause_ms(ms);
  throw RuntimeError(message);
}

TEST(ParallelGather, ResultsFollowArgumentOrderNotCompletionOrder) {
  // value_after(1, 6) finishes last and value_after(3, 1) first, yet the tuple still reads 1,
  // "two", 3.
  auto [a, b, c] = run_async([] {
    return parallel_gather(value_after(1, 6), []() -> Awaitable<std::string> { co_return "two"; }(),
                           value_after(3, 1));
  });
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, "two");
  EXPECT_EQ(c, 3);

  auto ranged = run_async([] {
    std::vector<Awaitable<int>> ops;
    // Delays run 5, 4, 3, 2, 1 ms, so completion order is the reverse of index order.
    for (int i = 0; i < 5; ++i) ops.push_back(value_after(i, 5 - i));
    return parallel_gather(std::move(ops));
  });
  EXPECT_EQ(ranged, (std::vector<int>{0, 1, 2, 3, 4}));
  // An empty vector completes at once with an empty result.
  EXPECT_TRUE(run_async([] { return parallel_gather(std::vector<Awaitable<int>>{}); }).empty());
}

TEST(ParallelGather, FirstFailurePropagatesAndCancelsTheRest) {
  int cancelled = 0;
  // Counts how many times its hang ended in cancellation, then rethrows so the gather still sees
  // it end.
  auto watched = [&]() -> Awaitable<void> {
    try {
      co_await hang();
    } catch (...) {
      if (is_cancellation(std::current_exception())) ++cancelled;
      throw;
    }
  };
  // Fails only once cancelled: always after "first", whatever the timing.
  auto fails_when_cancelled = []() -> Awaitable<void> {
    try {
      co_await hang();
    } catch (...) {
    }
    throw RuntimeError("second");
  };
  try {
    run_async([&] { return parallel_gather(watched(), fails_when_cancelled(), fail_after(1, "first")); });
    FAIL() << "expected a failure";
  } catch (const RuntimeError& e) {
    EXPECT_STREQ(e.what(), "first");
  }
  // Only watched counts, so 1 shows it was cancelled once rather than left hanging.
  EXPECT_EQ(cancelled, 1);

  cancelled = 0;
  try {
    run_async([&] {
      std::vector<Awaitable<void>> ops;
      ops.push_back(watched());
      ops.push_back(fail_after(1, "ranged"));
      return parallel_gather(std::move(ops));
    });
    FAIL() << "expected a failure";
  } catch (const RuntimeError& e) {
    EXPECT_STREQ(e.what(), "ranged");
  }
  EXPECT_EQ(cancelled, 1);
}

TEST(ParallelGather, CancellingTheCallerCancelsEveryOperation) {
  // Each hang waits a day unless cancelled, so this returning at all shows the 1 ms signal reached
  // both operations.
  auto error = run_cancelled_after([] { return parallel_gather(hang(), hang()); }, 1);
  ASSERT_TRUE(error);
  EXPECT_TRUE(is_cancellation(error));
}

TEST(Asyncify, RunsOffTheCallersThreadAndResumesOnIt) {
  auto caller = std::this_thread::get_id();
  std::thread::id worker;
  auto [value, resumed] = run_async([&]() -> Awaitable<std::pair<int, std::thread::id>> {
    auto twice = [&](int x) { worker = std::this_thread::get_id(); return x * 2; };
    int v = co_await asyncify(twice, 21);
    co_return std::pair{v, std::this_thread::get_id()};
  });
  EXPECT_EQ(value, 42);
  EXPECT_NE(worker, caller);
  EXPECT_EQ(resumed, caller);
  EXPECT_THROW(run_async([] { return asyncify([] { throw KeyError("missing"); }); }), KeyError);
}

TEST(Syncify, RunsAnAwaitableToCompletionFromBlockingCode) {
  EXPECT_EQ(syncify(value_after(5, 1)), 5);
  // Waiting on the worker pool keeps the private loop alive.
  EXPECT_EQ(syncify([]() -> Awaitable<int> { co_return co_await asyncify([] { return 9; }); }), 9);
  EXPECT_THROW(syncify(fail_after(0, "bad")), RuntimeError);
}

}  // namespace
}  // namespace tazu::core
