/*
 * Tests a wrapper that pairs a raw client with a teardown hook and remembers whether it is closed.
 * Without an explicit hook, the wrapper picks one from the raw type's close API: aclose before
 * close, a coroutine close awaited, a blocking close run off the loop thread. A type with none of
 * these must be given a hook. The tests also cover running the hook once under concurrent closes,
 * retrying after a failed hook, how is_closed reads the raw client, how the wrapper's own
 * aenter/aexit use the raw client's scope, and member access forwarded to the raw client.
 */
#include "tazu/inference/client_management/hooked_client.hpp"

#include <stdexcept>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

namespace tazu::inference::client_management {
namespace {

namespace asio = boost::asio;
using core::Awaitable;

// Same loop driver as elsewhere: restart lets each call run a stopped io_context again, and
// future.get rethrows the task's exception.
template <typename T>
T run(asio::io_context& io, Awaitable<T> task) {
  auto future = asio::co_spawn(io, std::move(task), asio::use_future);
  io.restart();
  io.run();
  return future.get();
}

// Lets other coroutines of the loop run.
Awaitable<void> yield() { co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable); }

// Offers both aclose and close, so the counts show which one the resolved hook calls.
struct BothCloses {
  int aclose_calls = 0, close_calls = 0;
  void aclose() { ++aclose_calls; }
  void close() { ++close_calls; }
};

// close yields once before counting, so calls reaches 1 only if the hook awaits the operation to
// its end.
struct AsyncClose {
  int calls = 0;
  Awaitable<void> close() {
    co_await yield();
    ++calls;
  }
};

// Records the thread that ran close, so the test can tell a worker thread from the loop thread.
struct BlockingClose {
  std::thread::id closed_on;
  void close() { closed_on = std::this_thread::get_id(); }
};

// close runs its body at once and returns an operation that has not started yet. The test shows
// the sync hook runs close off the loop but awaits the returned operation back on the loop thread.
struct BlockingCloseReturningOperation {
  std::thread::id closed_on, awaited_on;
  Awaitable<void> finish() {
    awaited_on = std::this_thread::get_id();
    co_return;
  }
  // Not a coroutine itself: it returns a not-yet-started operation.
  Awaitable<void> close() {
    closed_on = std::this_thread::get_id();
    return finish();
  }
};

struct NoClose {
  // Supplies the type name that appears in the resolution error message.
  static constexpr const char* class_name() { return "NoClose"; }
};

TEST(TeardownHooks, ResolutionFollowsTheCloseApi) {
  asio::io_context io;
  auto both = std::make_shared<BothCloses>();
  HookedClient<BothCloses> a(both);
  run(io, a.close());
  EXPECT_EQ(both->aclose_calls, 1);  // aclose wins over close
  EXPECT_EQ(both->close_calls, 0);

  auto async_close = std::make_shared<AsyncClose>();
  HookedClient<AsyncClose> b(async_close);
  run(io, b.close());
  EXPECT_EQ(async_close->calls, 1);

  auto blocking = std::make_shared<BlockingClose>();
  HookedClient<BlockingClose> c(blocking);
  run(io, c.close());
  // A non-default id proves close ran at all.
  EXPECT_NE(blocking->closed_on, std::thread::id());
  EXPECT_NE(blocking->closed_on, std::this_thread::get_id());  // on a worker, not the loop
}

TEST(TeardownHooks, SyncCloseAwaitsReturnedOperationOnTheLoop) {
  asio::io_context io;
  auto client = std::make_shared<BlockingCloseReturningOperation>();
  HookedClient<BlockingCloseReturningOperation> wrapped(client, sync_close_hook);
  run(io, wrapped.close());
  EXPECT_NE(client->closed_on, std::this_thread::get_id());
  EXPECT_EQ(client->awaited_on, std::this_thread::get_id());
}

TEST(TeardownHooks, ClientWithoutCloseNeedsAnExplicitHook) {
  asio::io_context io;
  try {
    HookedClient<NoClose> wrapped(std::make_shared<NoClose>());
    FAIL() << "resolved a hook for a client without close";
  } catch (const core::ValueError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Client of type 'NoClose' does not expose a standard close method (aclose, coroutine close, or sync "
              "close). Provide an explicit teardown hook or pass noop_hook for unmanaged clients.");
  }
  // noop_hook touches nothing on the client, yet once it has run the wrapper reports closed.
  HookedClient<NoClose> noop(std::make_shared<NoClose>(), noop_hook);
  EXPECT_FALSE(noop.is_closed());
  run(io, noop.close());
  EXPECT_TRUE(noop.is_closed());
}

// The hook yields twice, so the second close starts while the first is still inside it. Both
// callers finish without error, and the hook runs only once.
TEST(HookedClient, ConcurrentClosesRunTheHookOnce) {
  asio::io_context io;
  int runs = 0;
  auto hook = [&runs](NoClose&) -> Awaitable<void> {
    co_await yield();
    co_await yield();
    ++runs;
  };
  HookedClient<NoClose> wrapped(std::make_shared<NoClose>(), hook);
  auto f1 = asio::co_spawn(io, wrapped.close(), asio::use_future);
  auto f2 = asio::co_spawn(io, wrapped.close(), asio::use_future);
  io.run();
  EXPECT_NO_THROW(f1.get());
  EXPECT_NO_THROW(f2.get());
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(wrapped.is_closed());
}

// The hook throws only on its first run. A failed run leaves is_closed false, so the next close
// retries. After a success, further closes return without running the hook.
TEST(HookedClient, FailedHookLeavesItOpenForRetry) {
  asio::io_context io;
  int runs = 0;
  auto hook = [&runs](NoClose&) {
    if (++runs == 1) throw std::runtime_error("close failed");
  };
  HookedClient<NoClose> wrapped(std::make_shared<NoClose>(), hook);
  EXPECT_THROW(run(io, wrapped.close()), std::runtime_error);
  EXPECT_FALSE(wrapped.is_closed());
  run(io, wrapped.close());
  EXPECT_TRUE(wrapped.is_closed());
  EXPECT_EQ(runs, 2);
  run(io, wrapped.close());  // closed: the hook does not run again
  EXPECT_EQ(runs, 2);
}

struct FlagTrue { bool is_closed = true; };
struct MethodTrue { bool is_closed() { return true; } };
struct MethodThrows { bool is_closed() { throw std::runtime_error("broken"); } };
struct MethodReturnsOne { int is_closed() { return 1; } };
struct AsyncIsClosed {
  bool called = false;
  Awaitable<bool> is_closed() {
    called = true;  // runs only if the operation were started
    co_return true;
  }
};

// is_closed is true only for a bool field or a bool-returning method that says true. A throwing
// method, a non-bool return, an async method (left unstarted) or a missing member all read as
// false.
TEST(HookedClient, IsClosedAsksTheRawClientSynchronously) {
  EXPECT_TRUE(HookedClient<FlagTrue>(std::make_shared<FlagTrue>(), noop_hook).is_closed());
  EXPECT_TRUE(HookedClient<MethodTrue>(std::make_shared<MethodTrue>(), noop_hook).is_closed());
  EXPECT_FALSE(HookedClient<MethodThrows>(std::make_shared<MethodThrows>(), noop_hook).is_closed());
  EXPECT_FALSE(HookedClient<MethodReturnsOne>(std::make_shared<MethodReturnsOne>(), noop_hook).is_closed());
  auto async_raw = std::make_shared<AsyncIsClosed>();
  EXPECT_FALSE(HookedClient<AsyncIsClosed>(async_raw, noop_hook).is_closed());
  EXPECT_FALSE(async_raw->called);
  EXPECT_FALSE(HookedClient<NoClose>(std::make_shared<NoClose>(), noop_hook).is_closed());
}

// aexit records the error it was given and returns `answer`, so the test controls whether the
// scope exit reports truthy or falsy.
template <typename Answer>
struct ScopedClient {
  int enters = 0, exits = 0, closes = 0;
  std::exception_ptr seen;
  Answer answer{};
  Awaitable<void> aenter() {
    ++enters;
    co_return;
  }
  Awaitable<Answer> aexit(std::exception_ptr error) {
    ++exits;
    seen = error;
    co_return answer;
  }
  void close() { ++closes; }
};

// When the raw client has its own scope, the wrapper forwards aenter and aexit and turns the
// answer into a bool: 2 gives true, the default 0 gives false. After aexit the wrapper counts as
// closed, so a second aexit returns nullopt and close reaches neither aexit nor close again.
TEST(HookedClient, OwnScopeExitStandsForTheClose) {
  asio::io_context io;
  auto raw = std::make_shared<ScopedClient<int>>();
  raw->answer = 2;
  HookedClient<ScopedClient<int>> wrapped(raw);
  run(io, wrapped.aenter());
  EXPECT_EQ(raw->enters, 1);
  auto error = std::make_exception_ptr(std::runtime_error("body failed"));
  EXPECT_EQ(run(io, wrapped.aexit(error)), std::optional<bool>(true));  // truthy answer
  EXPECT_EQ(raw->seen, error);
  EXPECT_TRUE(wrapped.is_closed());
  EXPECT_EQ(run(io, wrapped.aexit(nullptr)), std::nullopt);  // again: nothing is called
  run(io, wrapped.close());
  EXPECT_EQ(raw->exits, 1);
  EXPECT_EQ(raw->closes, 0);

  auto falsy = std::make_shared<ScopedClient<int>>();
  HookedClient<ScopedClient<int>> wrapped_falsy(falsy);
  EXPECT_EQ(run(io, wrapped_falsy.aexit(nullptr)), std::optional<bool>(false));
}

// Without its own scope, aenter does nothing. aexit runs the resolved teardown hook, here the
// blocking close on a worker, then returns nullopt and leaves the wrapper closed.
TEST(HookedClient, ScopeWithoutOwnExitRunsTheHook) {
  asio::io_context io;
  auto raw = std::make_shared<BlockingClose>();
  HookedClient<BlockingClose> wrapped(raw);
  run(io, wrapped.aenter());  // no scope of its own: nothing to await
  EXPECT_FALSE(wrapped.is_closed());
  EXPECT_EQ(run(io, wrapped.aexit(std::make_exception_ptr(std::runtime_error("x")))), std::nullopt);
  EXPECT_TRUE(wrapped.is_closed());
  EXPECT_NE(raw->closed_on, std::thread::id());
}

// Arrow and star reach the raw object itself, so a close called this way skips the hook and leaves
// the wrapper's closed state alone.
TEST(HookedClient, DelegatesToTheRawClient) {
  asio::io_context io;
  auto raw = std::make_shared<BothCloses>();
  HookedClient<BothCloses> wrapped(raw, noop_hook);
  wrapped->close();  // the raw client's own operation, reached through the wrapper
  EXPECT_EQ(raw->close_calls, 1);
  EXPECT_EQ(&*wrapped, raw.get());
}

}  // namespace
}  // namespace tazu::inference::client_management
