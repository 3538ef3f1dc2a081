/*
 * Tests a manager that hands out one shared client per config object and provider, using a fake
 * client whose close can be made to fail a set number of times. The fixture's factory records
 * every client it makes in `built`, so tests count builds and closes by index. Clients are
 * requested through get_or_create, which returns the client and whether the manager tracks it.
 * release_resources is a coroutine driven to completion on the fixture's io_context by `run`. The
 * tests cover sharing, identity clashes, rebuilding closed clients, the untracked fallback once
 * the manager is closed or closing, and how failed closes are reported and retried.
 */
#include "tazu/inference/client_management/client_manager.hpp"

#include <stdexcept>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "tazu/core/logger_manager.hpp"

namespace tazu::inference::client_management {
namespace {

namespace asio = boost::asio;
using core::Awaitable;
using schema::ClientConfig;
using schema::ClientLifecycle;

// Spawns the task, runs the loop until no work is left, then returns the result or rethrows the
// task's exception through the future. The restart call is needed because an io_context that ran
// out of work stays stopped, so a second `run` in the same test would otherwise return at once.
template <typename T>
T run(asio::io_context& io, Awaitable<T> task) {
  auto future = asio::co_spawn(io, std::move(task), asio::use_future);
  io.restart();
  io.run();
  return future.get();
}

// Posts a completion to the current executor and awaits it, so the coroutine suspends and other
// queued work on the loop runs before it resumes.
Awaitable<void> yield() { co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable); }

// close yields to the loop first, then throws while failures_left is above zero, taking one off
// each time. Only a successful close counts in `closes` and sets `closed`. Tests can also set
// `closed` directly to stand for a client closed elsewhere.
struct FakeClient {
  int closes = 0;
  int failures_left = 0;
  bool closed = false;
  Awaitable<void> close() {
    co_await yield();
    if (failures_left > 0) {
      --failures_left;
      throw std::runtime_error("close failed");
    }
    ++closes;
    closed = true;
  }
  bool is_closed() const { return closed; }
};

class ClientManagerTest : public ::testing::Test {
 protected:
  // Every test's default config points at this manager, so each get through it is tracked unless
  // the manager is closed or closing.
  std::shared_ptr<ClientManager> manager = std::make_shared<ClientManager>();
  schema::ClientConfigPtr config =
      ClientConfig::create({.lifecycle = ClientLifecycle::PERSISTENT, .manager = manager});
  // Holds each factory result in creation order, so built[i] is the i-th client the manager asked
  // for.
  std::vector<std::shared_ptr<FakeClient>> built;
  asio::io_context io;

  // Appends a fresh FakeClient and wraps that same shared pointer, so the test keeps a handle on
  // every client the manager holds.
  ClientManager::Factory factory() {
    return [this] {
      built.push_back(std::make_shared<FakeClient>());
      return ManagedClient(built.back());
    };
  }
  // With the default log identifier and no explicit provider, the provider is derived from the log
  // text, which gives "openai" here.
  std::pair<ManagedClient, bool> get(const schema::ClientConfigPtr& cfg, const Json& identity,
                                     std::string_view log = "openai/gpt-4.1",
                                     std::optional<std::string> provider = std::nullopt) {
    return manager->get_or_create(cfg, factory(), identity, log, std::move(provider));
  }
};

// The identity Json is compared by value, so key order does not matter. The sharing key is the
// config object plus the provider: a different provider, or a second config with equal contents,
// each gets its own client, which makes three builds.
TEST_F(ClientManagerTest, SharesOneClientPerConfigObjectAndProvider) {
  auto [first, tracked1] = get(config, {{"api_key", "k"}, {"base_url", "u"}});
  auto [second, tracked2] = get(config, {{"base_url", "u"}, {"api_key", "k"}});  // equal by value
  EXPECT_TRUE(tracked1 && tracked2);
  EXPECT_EQ(first, second);
  EXPECT_EQ(built.size(), 1u);

  auto [other_provider, _] = get(config, {{"api_key", "k"}, {"base_url", "u"}}, "anthropic/claude");
  EXPECT_FALSE(other_provider == first);

  auto twin = ClientConfig::create({.lifecycle = ClientLifecycle::PERSISTENT, .manager = manager});
  auto [twin_client, __] = get(twin, {{"api_key", "k"}, {"base_url", "u"}});
  EXPECT_FALSE(twin_client == first);  // equal contents, distinct objects
  EXPECT_EQ(built.size(), 3u);
  EXPECT_EQ(manager->tracked_count(), 3u);
}

// A second identity on the same config raises ValueError. This holds even after the tracked client
// is closed, and the failed attempt leaves the single tracked entry in place.
TEST_F(ClientManagerTest, DifferentIdentityForTheSameConfigFails) {
  get(config, {{"api_key", "k1"}});
  const std::string message =
      "ClientConfig reused across invokers with different connection identity. Build one ClientConfig per "
      "distinct api_key/base_url.";
  try {
    get(config, {{"api_key", "k2"}});
    FAIL();
  } catch (const core::ValueError& e) {
    EXPECT_EQ(e.what(), message);
  }
  built.front()->closed = true;  // also when the tracked client is closed
  EXPECT_THROW(get(config, {{"api_key", "k2"}}), core::ValueError);
  EXPECT_EQ(manager->tracked_count(), 1u);
}

// Each case uses a fresh config so no entries are shared between cases. The second call passes the
// expected provider explicitly with log "x", so both calls reach the same client only if deriving
// from c.log gives c.provider.
TEST_F(ClientManagerTest, ProviderDerivedFromTheLogIdentifier) {
  struct Case {
    std::string log;
    std::optional<std::string> provider;
  };
  const Case cases[] = {
      {"openai/https://h:1/v1:gpt", "openai"},
      {"vllm:model", "vllm"},
      {"a:b/c", "a:b"},  // "/" is tested first, wherever a ":" stands
      {"plain", std::nullopt},
  };
  for (const auto& c : cases) {
    auto cfg = ClientConfig::create({.lifecycle = ClientLifecycle::PERSISTENT, .manager = manager});
    auto [derived, _] = get(cfg, Json::object(), c.log);
    auto [explicit_client, __] = get(cfg, Json::object(), "x", c.provider);
    EXPECT_EQ(derived, explicit_client) << c.log;
  }
}

// A tracked client found closed is replaced by a new tracked client, with a debug message. The
// level is raised to Debug so the capture sees it, and restored at the end. The replaced client
// leaves tracking, so release closes only the replacement.
TEST_F(ClientManagerTest, ClosedTrackedClientIsReplaced) {
  core::LogCapture capture;
  core::LoggerManager::set_level(core::LogLevel::Debug);
  auto [first, _] = get(config, Json::object());
  built.front()->closed = true;
  auto [second, tracked] = get(config, Json::object());
  EXPECT_TRUE(tracked);
  EXPECT_FALSE(first == second);
  EXPECT_TRUE(capture.contains("Rebuilding closed manager-tracked client for openai/gpt-4.1."));
  run(io, manager->release_resources());
  EXPECT_EQ(built[0]->closes, 0);  // the removed client is not closed again
  EXPECT_EQ(built[1]->closes, 1);
  core::LoggerManager::set_level(core::LogLevel::Info);
}

// Resetting the test's handle on the config does not lose the entry: release still closes the
// client, and with nothing left the manager ends closed.
TEST_F(ClientManagerTest, DestroyedConfigEntryIsSkippedButStillClosed) {
  auto temporary = ClientConfig::create({.lifecycle = ClientLifecycle::PERSISTENT, .manager = manager});
  get(temporary, Json::object());
  temporary.reset();
  run(io, manager->release_resources());
  EXPECT_EQ(built.front()->closes, 1);
  EXPECT_TRUE(manager->is_closed());
}

// After a release with nothing tracked, the manager is closed at once. A later get returns a
// working client that is not tracked and logs a warning. A second release closes nothing, since
// that client was never tracked.
TEST_F(ClientManagerTest, ClosedManagerHandsOutUntrackedClients) {
  run(io, manager->release_resources());  // nothing tracked: closes at once
  EXPECT_TRUE(manager->is_closed());
  core::LogCapture capture;
  auto [client, tracked] = get(config, Json::object());
  EXPECT_FALSE(tracked);
  EXPECT_TRUE(client);
  EXPECT_EQ(manager->tracked_count(), 0u);
  EXPECT_TRUE(capture.contains(
      "ClientManager is closed or closing; falling back to unmanaged client for openai/gpt-4.1. This client will "
      "not be tracked; call release_resources() on its invoker directly."));
  run(io, manager->release_resources());  // second release: nothing happens
  EXPECT_EQ(built.front()->closes, 0);
}

// Three clients are built under three providers, and the second fails its first close. Release
// still closes the other two and rethrows the one error. Only the failed client stays tracked, and
// the manager is left neither closed nor closing, so a second release closes it without closing
// built[0] again.
TEST_F(ClientManagerTest, FailedClosesStayTrackedForTheNextRelease) {
  get(config, Json::object(), "openai/a");
  get(config, Json::object(), "anthropic/b");
  get(config, Json::object(), "google/c");
  built[1]->failures_left = 1;
  core::LogCapture capture;
  try {
    run(io, manager->release_resources());
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "close failed");  // the very error, not wrapped
  }
  EXPECT_TRUE(capture.contains("Failed to close a client tracked by ClientManager ("));
  EXPECT_EQ(built[0]->closes, 1);
  EXPECT_EQ(built[2]->closes, 1);
  EXPECT_FALSE(manager->is_closed());
  EXPECT_FALSE(manager->is_closing());
  EXPECT_EQ(manager->tracked_count(), 1u);
  run(io, manager->release_resources());
  EXPECT_EQ(built[0]->closes, 1);
  EXPECT_EQ(built[1]->closes, 1);
  EXPECT_TRUE(manager->is_closed());
}

// When more than one close fails, the errors are collected into one ErrorGroup holding both,
// instead of one being rethrown.
TEST_F(ClientManagerTest, SeveralFailuresRaiseAnErrorGroup) {
  get(config, Json::object(), "openai/a");
  get(config, Json::object(), "anthropic/b");
  built[0]->failures_left = built[1]->failures_left = 1;
  try {
    run(io, manager->release_resources());
    FAIL();
  } catch (const core::ErrorGroup& group) {
    EXPECT_STREQ(group.what(), "Failed to close one or more managed clients");
    EXPECT_EQ(group.errors().size(), 2u);
  }
}

// Both releases are spawned before the loop runs, and a get is posted after them. Because
// FakeClient::close yields, the get runs while release is under way. Each client is still closed
// exactly once across the two releases.
TEST_F(ClientManagerTest, ConcurrentReleasesCloseEachClientOnce) {
  get(config, Json::object(), "openai/a");
  get(config, Json::object(), "anthropic/b");
  std::vector<std::pair<ManagedClient, bool>> during_release;
  auto f1 = asio::co_spawn(io, manager->release_resources(), asio::use_future);
  auto f2 = asio::co_spawn(io, manager->release_resources(), asio::use_future);
  asio::post(io, [&] { during_release.push_back(get(config, Json::object(), "openai/a")); });
  io.run();
  f1.get();
  f2.get();
  EXPECT_EQ(built[0]->closes, 1);
  EXPECT_EQ(built[1]->closes, 1);
  ASSERT_EQ(during_release.size(), 1u);
  EXPECT_FALSE(during_release[0].second);  // closing: the fallback, untracked
  EXPECT_TRUE(manager->is_closed());
}

// aenter and aexit form an async scope, and leaving it with an error from the body still closes
// the tracked client. The manager is taken as a by-value parameter, which the language copies into
// the coroutine frame, so it outlives the lambda object.
TEST_F(ClientManagerTest, ScopeExitReleases) {
  get(config, Json::object());
  run(io, [](std::shared_ptr<ClientManager> m) -> Awaitable<void> {
    co_await m->aenter();
    co_await m->aexit(std::make_exception_ptr(std::runtime_error("body")));
  }(manager));
  EXPECT_EQ(built.front()->closes, 1);
}

}  // namespace
}  // namespace tazu::inference::client_management
