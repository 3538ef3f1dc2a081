/*
 * Checks with_scope, which runs a body coroutine and then an exit coroutine given the body's
 * exception or null: the body's result or failure passes through, a failing exit replaces it, and
 * after cancellation the exit still runs to the end.
 */
#include "tazu/core/with_scope.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tazu/core/exceptions.hpp"
#include "async_test_support.hpp"

namespace tazu::core {
namespace {

using testing::hang;
using testing::pause_ms;
using testing::run_async;
using testing::run_cancelled_after;

TEST(WithScope, ExitSeesTheBodysOutcomeAndTheFailureIsRethrown) {
  std::string seen;
  auto exit = [&](std::exception_ptr e) -> Awaitable<void> {
    // Records the message of whatever the body threw, or none when it succeeded.
    seen = e ? exception_message(e) : "none";
    co_return;
  };
  EXPECT_EQ(run_async([&] { return with_scope([]() -> Awaitable<int> { co_return 4; }, exit); }), 4);
  EXPECT_EQ(seen, "none");
  EXPECT_THROW(run_async([&] {
                 return with_scope([]() -> Awaitable<void> { throw KeyError("body"); co_return; }, exit);
               }),
               KeyError);
  EXPECT_EQ(seen, "body");
  // A failing exit step replaces the body's failure.
  EXPECT_THROW(run_async([&] {
                 return with_scope([]() -> Awaitable<void> { throw KeyError("body"); co_return; },
                                   [](std::exception_ptr) -> Awaitable<void> { throw ValueError("exit"); co_return; });
               }),
               ValueError);
}

TEST(WithScope, ExitStillRunsToCompletionAfterCancellation) {
  bool exit_finished = false;
  auto error = run_cancelled_after(
      [&] {
        return with_scope([]() -> Awaitable<void> { co_await hang(); },
                          [&](std::exception_ptr e) -> Awaitable<void> {
                            // The exit step receives the cancellation that stopped the body.
                            EXPECT_TRUE(is_cancellation(e));
                            co_await pause_ms(1);  // would throw if the cancellation still applied
                            exit_finished = true;
                          });
      },
      1);
  // The cancellation is still what run_cancelled_after sees, after the exit finished.
  EXPECT_TRUE(is_cancellation(error));
  EXPECT_TRUE(exit_finished);
}

}  // namespace
}  // namespace tazu::core
