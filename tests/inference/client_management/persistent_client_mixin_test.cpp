/*
 * Tests a mixin that gives an invoker its provider client: fresh for every call under an ephemeral
 * config, kept across calls under a persistent one, and optionally shared through a ClientManager.
 * The test Invoker supplies client_config, client_kwargs, a model id and _create_client, which
 * records each raw client it builds and can be told to fail once. It re-exports the mixin's
 * protected members so tests can inspect them. Calls go through _get_client().use, which hands the
 * callback a ManagedClient. The tests cover per-call build and close, scope entry and exit,
 * persistent reuse and rebuild, caller-owned transports and clients, and manager sharing with its
 * fallback.
 */
#include "tazu/inference/client_management/persistent_client_mixin.hpp"

#include <stdexcept>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "tazu/core/logger_manager.hpp"
#include "tazu/inference/schema/model_id.hpp"
#include "tazu/net/http_client.hpp"

namespace tazu::inference::client_management {
namespace {

namespace asio = boost::asio;
using core::Awaitable;
using schema::ClientConfig;
using schema::ClientLifecycle;

// Spawns the task, restarts the stopped io_context, runs it dry and returns the result or rethrows
// through the future.
template <typename T>
T run(asio::io_context& io, Awaitable<T> task) {
  auto future = asio::co_spawn(io, std::move(task), asio::use_future);
  io.restart();
  io.run();
  return future.get();
}

Awaitable<void> yield() { co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable); }

// A provider client with its own scope: entering counts, leaving closes.
struct RawClient {
  // aclose counts and marks closed. Tests may also set closed directly to stand for a client
  // closed elsewhere, which is_closed then reports.
  int enters = 0, exits = 0, closes = 0;
  bool closed = false;
  std::exception_ptr exit_error;
  Awaitable<void> aclose() {
    ++closes;
    closed = true;
    co_return;
  }
  bool is_closed() const { return closed; }
};

// The default kwargs carry api_key "k", and the model id gives the "openai/gpt-4.1" identifier
// seen in the log messages.
struct Invoker : PersistentClientMixin<Invoker> {
  explicit Invoker(schema::ClientConfigPtr config, Json kwargs = {{"api_key", "k"}})
      : client_config(std::move(config)), client_kwargs(std::move(kwargs)) {}

  schema::ClientConfigPtr client_config;
  Json client_kwargs;
  schema::ModelId _model_id{.provider = schema::ModelProvider::OPENAI, .name = "gpt-4.1"};
  std::vector<std::shared_ptr<RawClient>> built;
  bool fail_next_build = false;

  // std::exchange clears fail_next_build as it reads it, so only the next build fails. The wrapper
  // uses async_aclose_hook, so teardown awaits RawClient::aclose.
  ManagedClient _create_client() {
    if (std::exchange(fail_next_build, false)) throw std::runtime_error("cannot build");
    built.push_back(std::make_shared<RawClient>());
    return ManagedClient(std::make_shared<HookedClient<RawClient>>(built.back(), async_aclose_hook));
  }

  using PersistentClientMixin::_client;
  using PersistentClientMixin::_client_is_managed;
  using PersistentClientMixin::_client_lock;
  using PersistentClientMixin::_ensure_client;
  using PersistentClientMixin::_get_client;
  using PersistentClientMixin::_register_client;
};

// With no manager given the config is persistent but untracked, so the invoker owns and closes its
// client.
schema::ClientConfigPtr persistent(std::shared_ptr<ClientManager> manager = nullptr) {
  return ClientConfig::create({.lifecycle = ClientLifecycle::PERSISTENT, .manager = std::move(manager)});
}

// Runs one provider call and returns the raw client it received.
Awaitable<RawClient*> one_call(Invoker& invoker) {
  // The yield lets other spawned calls interleave while this one holds the client, which the
  // concurrency tests depend on.
  co_return co_await invoker._get_client().use([](ManagedClient c) -> Awaitable<RawClient*> {
    co_await yield();
    co_return c.get<RawClient>().get();
  });
}

// Under an ephemeral config, registration builds nothing and creates no lock. Each call builds and
// closes its own client, even when two calls overlap. client(), set_client and _ensure_client all
// throw RuntimeError for such an invoker.
TEST(PersistentClientMixin, EphemeralBuildsAndClosesOneClientPerCall) {
  asio::io_context io;
  Invoker invoker(ClientConfig::create());
  invoker._register_client();
  EXPECT_FALSE(invoker._client);
  EXPECT_EQ(invoker._client_lock, nullptr);
  auto f1 = asio::co_spawn(io, one_call(invoker), asio::use_future);
  auto f2 = asio::co_spawn(io, one_call(invoker), asio::use_future);
  io.run();
  RawClient* a = f1.get();
  RawClient* b = f2.get();
  EXPECT_NE(a, b);
  ASSERT_EQ(invoker.built.size(), 2u);
  EXPECT_EQ(invoker.built[0]->closes, 1);
  EXPECT_EQ(invoker.built[1]->closes, 1);
  EXPECT_FALSE(invoker._client);

  run(io, invoker.release_resources());  // nothing retained: returns at once
  EXPECT_THROW(invoker.client(), core::RuntimeError);
  EXPECT_THROW(run(io, invoker.set_client(std::make_shared<RawClient>())), core::RuntimeError);
  EXPECT_THROW(run(io, invoker._ensure_client()), core::RuntimeError);
}

// A client whose scope entry hands out another object, and whose exit claims
// to handle every error.
struct Entered {
  Awaitable<void> close() { co_return; }
  bool is_closed() const { return false; }
};
// seen and exits are static, so they count across every instance in the process. aenter hands out
// `inner` rather than the client itself, and aexit always answers true.
struct Suppressing {
  inline static std::exception_ptr seen;
  inline static int exits = 0;
  std::shared_ptr<Entered> inner = std::make_shared<Entered>();
  Awaitable<void> close() { co_return; }
  bool is_closed() const { return false; }
  Awaitable<std::shared_ptr<Entered>> aenter() { co_return inner; }
  Awaitable<bool> aexit(std::exception_ptr error) {
    seen = error;
    ++exits;
    co_return true;
  }
};
struct SuppressingInvoker : PersistentClientMixin<SuppressingInvoker> {
  schema::ClientConfigPtr client_config = ClientConfig::create();
  Json client_kwargs = Json::object();
  schema::ModelId _model_id{.provider = schema::ModelProvider::OPENAI};
  std::shared_ptr<Suppressing> last;
  ManagedClient _create_client() { return ManagedClient(last = std::make_shared<Suppressing>()); }
  using PersistentClientMixin::_get_client;
};

// In an ephemeral call, the callback receives the object aenter returned, and a successful call
// exits with a null error. When the callback throws, aexit sees the error and answers true, but
// the error still reaches the caller.
TEST(PersistentClientMixin, EphemeralScopeHandsOutTheEnteredObjectAndReraises) {
  asio::io_context io;
  SuppressingInvoker invoker;
  Entered* received = nullptr;
  run(io, invoker._get_client().use([&](ManagedClient c) -> Awaitable<void> {
    received = c.get<Entered>().get();
    co_return;
  }));
  EXPECT_EQ(received, invoker.last->inner.get());
  EXPECT_EQ(Suppressing::seen, nullptr);

  EXPECT_THROW(run(io, invoker._get_client().use([](ManagedClient) -> Awaitable<void> {
                 throw std::runtime_error("call failed");
                 co_return;
               })),
               std::runtime_error);  // the exit cannot suppress it
  ASSERT_NE(Suppressing::seen, nullptr);
  EXPECT_EQ(Suppressing::exits, 2);
}

// A null config makes registration throw RuntimeError before anything is built.
TEST(PersistentClientMixin, RegisterNeedsAConfig) {
  Invoker invoker(nullptr);
  try {
    invoker._register_client();
    FAIL();
  } catch (const core::RuntimeError& e) {
    EXPECT_STREQ(e.what(),
                 "_register_client() must be called after super().__init__(), which sets self.client_config.");
  }
}

// Under a persistent config, registration builds one unmanaged client at once, and calls reuse it
// without closing it. Release closes it and clears it; client() then returns null, and a second
// release does nothing. Ten overlapping calls after that share a single rebuild. A client found
// closed is replaced at the next call, and release skips a client that already reports closed.
TEST(PersistentClientMixin, PersistentReusesRebuildsOnceAndReleases) {
  asio::io_context io;
  Invoker invoker(persistent());
  invoker._register_client();
  ASSERT_EQ(invoker.built.size(), 1u);
  EXPECT_FALSE(invoker._client_is_managed);
  EXPECT_EQ(run(io, one_call(invoker)), invoker.built[0].get());
  EXPECT_EQ(run(io, one_call(invoker)), invoker.built[0].get());
  EXPECT_EQ(invoker.built.size(), 1u);
  EXPECT_EQ(invoker.built[0]->closes, 0);  // nothing closed when a call ends

  run(io, invoker.release_resources());
  EXPECT_EQ(invoker.built[0]->closes, 1);
  EXPECT_FALSE(invoker._client);
  EXPECT_EQ(invoker.client(), nullptr);
  run(io, invoker.release_resources());  // again: nothing further
  EXPECT_EQ(invoker.built[0]->closes, 1);

  std::vector<std::future<RawClient*>> calls;
  for (int i = 0; i < 10; ++i) calls.push_back(asio::co_spawn(io, one_call(invoker), asio::use_future));
  io.restart();
  io.run();
  EXPECT_EQ(invoker.built.size(), 2u);  // ten concurrent scopes, one rebuild
  for (auto& call : calls) EXPECT_EQ(call.get(), invoker.built[1].get());

  invoker.built[1]->closed = true;  // closed elsewhere: replaced at the next call
  RawClient* replacement = run(io, one_call(invoker));
  ASSERT_EQ(invoker.built.size(), 3u);
  EXPECT_EQ(replacement, invoker.built[2].get());
  invoker.built[2]->closed = true;
  run(io, invoker.release_resources());  // already closed: not closed again
  EXPECT_EQ(invoker.built[2]->closes, 0);
}

// When the rebuild of a closed client throws, the error reaches the caller, the old client stays
// in place, and the lock is released so a later call can try again.
TEST(PersistentClientMixin, FailedRebuildKeepsTheState) {
  asio::io_context io;
  Invoker invoker(persistent());
  invoker._register_client();
  invoker.built[0]->closed = true;
  invoker.fail_next_build = true;
  EXPECT_THROW(run(io, one_call(invoker)), std::runtime_error);
  EXPECT_EQ(invoker.client<RawClient>(), invoker.built[0]);
  EXPECT_FALSE(invoker._client_lock->is_locked());
}

// With a caller-supplied http_client, release drops the client without closing it.
TEST(PersistentClientMixin, CallerTransportIsNeverClosed) {
  asio::io_context io;
  auto transport = net::HttpClient::create();
  Invoker invoker(ClientConfig::create({.lifecycle = ClientLifecycle::PERSISTENT, .http_client = transport}));
  invoker._register_client();
  run(io, invoker.release_resources());
  EXPECT_EQ(invoker.built[0]->closes, 0);
  EXPECT_FALSE(invoker._client);
}

// Two invokers on one managed config share one client, built by whichever registers first. Release
// on an invoker only logs and leaves the shared client open. A different api_key on the same
// config fails at registration. Once the manager has released, it is closed, so the next call
// builds an untracked client that the invoker closes itself.
TEST(PersistentClientMixin, ManagerSharesAndClosesItsClients) {
  asio::io_context io;
  core::LoggerManager::set_level(core::LogLevel::Debug);
  core::LogCapture capture;
  auto manager = std::make_shared<ClientManager>();
  auto config = persistent(manager);
  Invoker a(config), b(config);
  a._register_client();
  b._register_client();
  EXPECT_TRUE(a._client_is_managed && b._client_is_managed);
  EXPECT_EQ(a.built.size() + b.built.size(), 1u);  // one shared client
  RawClient* shared = run(io, one_call(b));
  EXPECT_EQ(shared, a.built[0].get());

  run(io, a.release_resources());
  EXPECT_TRUE(capture.contains(
      "Skipping release_resources for openai/gpt-4.1: client is tracked by a ClientManager."));
  EXPECT_EQ(a.built[0]->closes, 0);
  EXPECT_TRUE(a._client);

  Invoker other_key(config, {{"api_key", "different"}});
  EXPECT_THROW(other_key._register_client(), core::ValueError);

  run(io, manager->release_resources());
  EXPECT_EQ(a.built[0]->closes, 1);
  // The manager is closed: the next call rebuilds an untracked client that the
  // invoker owns and closes itself.
  RawClient* fallback = run(io, one_call(a));
  EXPECT_EQ(fallback, a.built[1].get());
  EXPECT_FALSE(a._client_is_managed);
  run(io, a.release_resources());
  EXPECT_EQ(a.built[1]->closes, 1);
  core::LoggerManager::set_level(core::LogLevel::Info);
}

// set_client wraps a raw client in a hook, stores it as unmanaged and closes the owned client it
// replaces; client() returns the raw object itself. A client that is already a HookedClient is
// stored as it is, and release closes it through its hook.
TEST(PersistentClientMixin, AssignedClientIsWrappedAndOwned) {
  asio::io_context io;
  Invoker invoker(persistent());
  invoker._register_client();
  auto mine = std::make_shared<RawClient>();
  run(io, invoker.set_client(mine));
  EXPECT_EQ(invoker.client(), mine);  // the very object
  EXPECT_TRUE(invoker._client.is_hooked());
  EXPECT_FALSE(invoker._client_is_managed);
  EXPECT_EQ(invoker.built[0]->closes, 1);  // the replaced, owned client is closed

  auto hooked = std::make_shared<HookedClient<RawClient>>(std::make_shared<RawClient>());
  run(io, invoker.set_client(hooked));
  EXPECT_EQ(invoker._client.object(), hooked);  // no second wrapper
  EXPECT_EQ(invoker.client(), hooked->raw_client);
  run(io, invoker.release_resources());
  EXPECT_EQ(hooked->raw_client->closes, 1);
}

}  // namespace
}  // namespace tazu::inference::client_management
