// A caller-owned tracker that shares provider clients among invokers built with
// the same ClientConfig object, and closes them all together when released:
//   auto manager = std::make_shared<ClientManager>();
//   auto config = ClientConfig::create({.lifecycle = ClientLifecycle::PERSISTENT, .manager = manager});
//   ... build invokers with `config`, run them ...;  co_await manager->release_resources();
#pragma once
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tazu/core/awaitable.hpp"
#include "tazu/core/json.hpp"
#include "tazu/core/async_mutex.hpp"
#include "tazu/inference/client_management/managed_client.hpp"
#include "tazu/inference/schema/client_config.hpp"

namespace tazu::inference::client_management {

inline constexpr std::string_view _PROVIDER_SEPARATOR = "/";

// Thread safety: a manager serves one event loop; all of its operations run on
// that loop's thread. get_or_create never suspends; releases are serialised.
class ClientManager {
 public:
  ClientManager() = default;
  ClientManager(const ClientManager&) = delete;
  ClientManager& operator=(const ClientManager&) = delete;
  virtual ~ClientManager() = default;

  using Factory = std::function<ManagedClient()>;

  // The client shared for this configuration object and provider, built by
  // `factory` on a miss, with true; or, while the manager is closing or closed,
  // a fresh untracked client with false. `identity` holds the connection
  // parameters (compared by value, never logged). Raises core::ValueError when
  // the configuration was used for the provider with a different identity.
  // `provider` defaults to the text of `model_id_log` before its first "/" (or
  // else its first ":").
  std::pair<ManagedClient, bool> get_or_create(const schema::ClientConfigPtr& config, const Factory& factory,
                                               const Json& identity, std::string_view model_id_log,
                                               std::optional<std::string> provider = std::nullopt);

  // Closes every tracked client, one at a time in tracking order. When none
  // fails the manager is closed for good; otherwise the failed clients stay
  // tracked for the next release and the error (or an ErrorGroup "Failed to
  // close one or more managed clients") is raised. Cancellation passes through.
  core::Awaitable<void> release_resources();

  // The asynchronous scope: leaving releases and never suppresses the body's error.
  core::Awaitable<void> aenter() { co_return; }
  core::Awaitable<void> aexit(std::exception_ptr = nullptr) { co_await release_resources(); }

  bool is_closing() const noexcept { return _closing; }
  bool is_closed() const noexcept { return _closed; }

  // Number of tracked clients (all buckets); for diagnostics and tests.
  std::size_t tracked_count() const noexcept;

 private:
  struct TrackedClient {
    ManagedClient client;
    Json identity;
    std::weak_ptr<const schema::ClientConfig> config_ref;
    std::optional<std::string> provider;
  };
  using Bucket = std::vector<TrackedClient>;
  // Manager key (the configuration's address) and its bucket, in first-use order.
  using Table = std::vector<std::pair<const void*, Bucket>>;

  core::Awaitable<std::pair<Bucket, std::vector<std::exception_ptr>>> _close_bucket(Bucket bucket);

  Table _tracked;
  bool _closed = false;
  bool _closing = false;
  core::AsyncMutex _release_lock;
};

}  // namespace tazu::inference::client_management
