/*
 * Tests retry, which reruns an awaitable-returning callable under a RetryConfig, and the delay
 * helpers behind it. Each failure passes through the error translators in list order and is
 * retried after a delay until max_retries runs out; the last translated failure is then thrown.
 * The time-out can cut off an attempt. Cancellation, whether from the caller or raised by the
 * operation, ends the retry at once without translation. On 429 and 503 responses, retry_delay
 * prefers the server's retry-after hint to exponential back-off.
 */
#include "tazu/core/retry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tazu/core/detail/retry_policy.hpp"
#include "tazu/core/library_error.hpp"
#include "async_test_support.hpp"

namespace tazu::core {
namespace {

using testing::hang;
using testing::run_async;
using testing::run_cancelled_after;

// Fast back-off so that retries take microseconds.
RetryConfig fast(int max_retries, std::optional<double> timeout = std::nullopt) {
  // Delays start at 0.1 ms and rise to at most 1 ms, so back-off stays short.
  return RetryConfig{.timeout = timeout, .max_retries = max_retries, .base_delay = 0.0001, .max_delay = 0.001};
}

std::string message_of(const std::exception_ptr& e) { return exception_message(e); }

TEST(Retry, RetriesFailedAttemptsUntilOneSucceeds) {
  int calls = 0;
  auto result = run_async([&] {
    return retry(
        [&]() -> Awaitable<int> {
          // Attempts 1 and 2 throw and the third returns, so fast(3) leaves one retry unused.
          if (++calls < 3) throw RuntimeError("flaky " + std::to_string(calls));
          co_return 42;
        },
        fast(3));
  });
  EXPECT_EQ(result, 42);
  EXPECT_EQ(calls, 3);
}

TEST(Retry, DefaultConfigurationMakesOneAttemptAndRaisesItsFailure) {
  int calls = 0;
  auto op = [&]() -> Awaitable<void> {
    ++calls;
    throw ValueError("bad");
    // The unreachable co_return makes the lambda a coroutine, so the throw happens while an
    // attempt runs, not when the callable is called.
    co_return;
  };
  EXPECT_THROW(run_async([&] { return retry(op, RetryConfig{.timeout = 30.0}); }), ValueError);
  EXPECT_EQ(calls, 1);
}

TEST(Retry, RaisesTheLastTranslatedFailureWhenRetriesRunOut) {
  int calls = 0;
  std::vector<std::string> seen;
  // The translator sees each raw failure and swaps it for a KeyError; only the last one reaches
  // the caller.
  RetryConfig cfg = fast(2).with_appended_error_translator([&](std::exception_ptr e) {
    seen.push_back(message_of(e));
    return std::make_exception_ptr(KeyError("translated " + message_of(e)));
  });
  try {
    run_async([&] {
      return retry([&]() -> Awaitable<int> { throw RuntimeError("fail " + std::to_string(++calls)); co_return 0; },
                   cfg);
    });
    FAIL() << "expected a failure";
  } catch (const KeyError& e) {
    EXPECT_STREQ(e.what(), "translated fail 3");
  }
  EXPECT_EQ(calls, 3);
  // fast(2) allows three attempts, and each attempt's failure is translated, not only the last.
  EXPECT_EQ(seen, (std::vector<std::string>{"fail 1", "fail 2", "fail 3"}));
}

TEST(Retry, TranslatorsApplyInListOrder) {
  auto prefix = [](std::string tag) -> ErrorTranslator {
    return [tag](std::exception_ptr e) {
      return std::make_exception_ptr(RuntimeError(tag + "(" + exception_message(e) + ")"));
    };
  };
  // A translator that throws gives its exception; one returning null keeps its input.
  ErrorTranslator throwing = [](std::exception_ptr e) -> std::exception_ptr {
    throw ValueError("thrown(" + exception_message(e) + ")");
  };
  ErrorTranslator null_result = [](std::exception_ptr) -> std::exception_ptr { return nullptr; };
  RetryConfig cfg = RetryConfig{}.with_error_translators({prefix("a"), null_result, throwing, prefix("b")});
  try {
    run_async([&] {
      return retry([]() -> Awaitable<void> { throw RuntimeError("boom"); co_return; }, cfg);
    });
    FAIL() << "expected a failure";
  } catch (const RuntimeError& e) {
    // boom goes through a, the null result keeps a's output, throwing wraps that, and b wraps the
    // thrown error.
    EXPECT_STREQ(e.what(), "b(thrown(a(boom)))");
  }
}

TEST(Retry, TimeoutCancelsAHungAttempt) {
  int calls = 0;
  int cancelled = 0;
  auto op = [&]() -> Awaitable<void> {
    ++calls;
    try {
      co_await hang();
    } catch (...) {
      if (is_cancellation(std::current_exception())) ++cancelled;
      throw;
    }
  };
  // Two attempts are allowed, and each hangs until the 5 ms time-out cancels it; the caller then
  // gets TimeoutError, not the cancellation.
  EXPECT_THROW(run_async([&] { return retry(op, fast(1, 0.005)); }), TimeoutError);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(cancelled, 2);
}

TEST(Retry, AttemptFinishingInTimeIsNotAffectedByTheTimeout) {
  auto value = run_async([] {
    return retry([]() -> Awaitable<std::string> { co_return "ok"; }, RetryConfig{.timeout = 5.0});
  });
  EXPECT_EQ(value, "ok");
}

TEST(Retry, CancellationOfTheCallerPassesThroughUntouched) {
  int calls = 0;
  int translated = 0;
  RetryConfig cfg = fast(5, 10.0).with_appended_error_translator([&](std::exception_ptr e) {
    ++translated;
    return e;
  });
  // The caller is cancelled 2 ms in, while the first attempt hangs well inside its 10 s time-out.
  auto error = run_cancelled_after(
      [&] {
        return retry(
            [&]() -> Awaitable<void> {
              ++calls;
              co_await hang();
            },
            cfg);
      },
      2);
  ASSERT_TRUE(error);
  EXPECT_TRUE(is_cancellation(error));
  // One call and no translation show the caller's cancellation was neither retried nor passed to
  // the translators.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(translated, 0);
}

TEST(Retry, CancellationRaisedByTheOperationIsNeitherRetriedNorTranslated) {
  int calls = 0;
  int translated = 0;
  RetryConfig cfg = fast(5).with_appended_error_translator([&](std::exception_ptr) {
    ++translated;
    return std::make_exception_ptr(RuntimeError("translated"));
  });
  EXPECT_THROW(run_async([&] {
                 return retry([&]() -> Awaitable<void> { ++calls; throw CancelledError("stop"); co_return; }, cfg);
               }),
               CancelledError);
  // Five retries are allowed, yet a CancelledError from the operation stops everything after the
  // first call.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(translated, 0);
}

TEST(Retry, InvalidConfigurationIsRejectedBeforeAnyAttempt) {
  int calls = 0;
  auto op = [&]() -> Awaitable<void> { ++calls; co_return; };
  // A negative timeout or max_retries fails validation before the callable runs, as calls staying
  // 0 shows.
  EXPECT_THROW(run_async([&] { return retry(op, RetryConfig{.timeout = -1.0}); }), ValueError);
  EXPECT_THROW(run_async([&] { return retry(op, RetryConfig{.max_retries = -2}); }), ValueError);
  EXPECT_EQ(calls, 0);
}

// Builds a LibraryError carrying an HTTP status and response headers, from which retry_delay reads
// its hint.
LibraryError rate_limited(int status, std::vector<std::pair<std::string, std::string>> headers) {
  return LibraryError("Too many requests", {"openai.RateLimitError", "openai.APIStatusError"},
                      ErrorResponse{.status_code = status, .body = Json::object(), .headers = std::move(headers)});
}

TEST(RetryDelay, HonoursRetryAfterOf429And503CappedByTheTimeout) {
  using std::chrono::milliseconds;
  auto ms = [](std::chrono::steady_clock::duration d) {
    return std::chrono::duration_cast<milliseconds>(d).count();
  };
  // With jitter off and base_delay 0, back-off adds nothing, so each expected value comes from the
  // hint alone; the 0.5 s time-out caps hints at 500 ms.
  RetryConfig cfg{.timeout = 0.5, .max_retries = 3, .base_delay = 0.0, .max_delay = 0.2, .jitter = false};
  struct Case {
    int status;
    std::vector<std::pair<std::string, std::string>> headers;
    long long expected_ms;
  };
  // retry-after-ms is read in milliseconds and retry-after in seconds, a capitalised header name
  // is found too, and a 120 s hint is cut to the 500 ms time-out.
  const std::vector<Case> cases = {
      {429, {{"retry-after-ms", "30"}}, 30},
      {503, {{"retry-after", "0.25"}}, 250},
      {429, {{"retry-after-ms", "40"}, {"retry-after", "9"}}, 40},  // milliseconds win
      {429, {{"Retry-After", "120"}}, 500},                         // capped by the time-out
      {500, {{"retry-after", "0.25"}}, 0},                          // other statuses: back-off
      {429, {{"retry-after", "soon"}}, 0},                          // unparsable: back-off
  };
  for (const auto& c : cases) {
    auto failure = std::make_exception_ptr(rate_limited(c.status, c.headers));
    EXPECT_EQ(ms(detail::retry_delay(cfg, 1, failure, failure)), c.expected_ms) << c.status;
  }
  // Without a time-out the hint is capped by max_delay.
  auto failure = std::make_exception_ptr(rate_limited(429, {{"retry-after", "120"}}));
  EXPECT_EQ(ms(detail::retry_delay(RetryConfig{.max_delay = 0.2}, 1, failure, failure)), 200);
  // A hint kept as the cause of a translated failure is found too.
  auto wrapped = std::make_exception_ptr(RuntimeError("translated", failure));
  auto other = std::make_exception_ptr(RuntimeError("plain"));
  // The hint is found in the cause of the fourth argument, although the third carries none.
  EXPECT_EQ(ms(detail::retry_delay(RetryConfig{.max_delay = 0.2}, 1, other, wrapped)), 200);
}

TEST(RetryDelay, BackOffDoublesUpToMaxDelayWithJitterInTheUpperHalf) {
  // With a 1 s base, attempt n waits 2^(n-1) s capped at 5 s: 1, 2, 4, then 5 from attempt 4 on,
  // including attempt 1000.
  RetryConfig cfg{.base_delay = 1.0, .max_delay = 5.0, .jitter = false};
  auto none = std::make_exception_ptr(RuntimeError("x"));
  auto secs = [&](const RetryConfig& c, int n) {
    return std::chrono::duration<double>(detail::retry_delay(c, n, none, none)).count();
  };
  EXPECT_DOUBLE_EQ(secs(cfg, 1), 1.0);
  EXPECT_DOUBLE_EQ(secs(cfg, 2), 2.0);
  EXPECT_DOUBLE_EQ(secs(cfg, 3), 4.0);
  EXPECT_DOUBLE_EQ(secs(cfg, 4), 5.0);
  EXPECT_DOUBLE_EQ(secs(cfg, 1000), 5.0);
  cfg.jitter = true;
  // With jitter, the 2 s delay of attempt 2 is drawn from its upper half, between 1 and 2 s.
  for (int i = 0; i < 50; ++i) {
    double s = secs(cfg, 2);
    EXPECT_GE(s, 1.0);
    EXPECT_LE(s, 2.0);
  }
}

TEST(RetryDelay, ParsesRetryAfterSecondsAndHttpDates) {
  auto now = std::chrono::system_clock::from_time_t(1445412480);  // Wed, 21 Oct 2015 07:28:00 GMT
  EXPECT_EQ(detail::parse_retry_after("5", now), 5.0);
  EXPECT_EQ(detail::parse_retry_after(" 1.5 ", now), 1.5);
  // An HTTP date thirty seconds after now gives 30 seconds.
  EXPECT_EQ(detail::parse_retry_after("Wed, 21 Oct 2015 07:28:30 GMT", now), 30.0);
  EXPECT_EQ(detail::parse_retry_after("Wed, 21 Oct 2015 07:27:00 GMT", now), 0.0);  // past: no wait
  EXPECT_EQ(detail::parse_retry_after("-3", now), std::nullopt);
  EXPECT_EQ(detail::parse_retry_after("", now), std::nullopt);
  EXPECT_EQ(detail::parse_retry_after("tomorrow", now), std::nullopt);
}

TEST(Retry, RetriesARateLimitedCallAfterTheServersWait) {
  int calls = 0;
  RetryConfig cfg{.timeout = 1.0, .max_retries = 1, .base_delay = 10.0, .max_delay = 10.0};
  auto value = run_async([&] {
    return retry(
        [&]() -> Awaitable<int> {
          // The first call throws a 429 with a 1 ms hint, and the single retry succeeds.
          if (++calls == 1) throw rate_limited(429, {{"retry-after-ms", "1"}});
          co_return 7;
        },
        cfg);
  });
  // The 10-second back-off would have made this test hang; the 1 ms hint was used.
  EXPECT_EQ(value, 7);
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace tazu::core
