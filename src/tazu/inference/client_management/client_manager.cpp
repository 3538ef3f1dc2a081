/*
 * Shares clients per configuration object. get_or_create finds the bucket keyed by the
 * configuration's address and reuses a live client whose configuration, provider and identity
 * match; otherwise it builds and tracks a new one. release_resources closes each bucket through
 * _close_bucket under the release lock, keeps only clients whose close failed, and marks the
 * manager closed only when none failed. While a release runs or after it succeeds, get_or_create
 * hands out untracked clients.
 */
#include "tazu/inference/client_management/client_manager.hpp"

#include <algorithm>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/logger_manager.hpp"

namespace tazu::inference::client_management {
namespace {

const core::Logger& logger() {
  static const core::Logger log =
      core::LoggerManager().get_logger("tazu_inference.client_management.client_manager");
  return log;
}

// Mapping equality by value: the same keys with equal values, in any order.
bool same_identity(const Json& a, const Json& b) {
  if (a.is_object() && b.is_object()) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a.items()) {
      auto it = b.find(key);
      if (it == b.end() || !same_identity(value, *it)) return false;
    }
    return true;
  }
  // Arrays stay order-sensitive: [1, 2] and [2, 1] differ.
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_identity(a[i], b[i])) return false;
    }
    return true;
  }
  return a == b;
}

// The slash wins wherever a colon sits: "openai/gpt:x" gives "openai", "ollama:llama" gives
// "ollama", and text with neither gives no provider, which then matches only entries that also
// lack one.
std::optional<std::string> derive_provider(std::string_view model_id_log) {
  if (auto slash = model_id_log.find(_PROVIDER_SEPARATOR); slash != std::string_view::npos) {
    return std::string(model_id_log.substr(0, slash));
  }
  if (auto colon = model_id_log.find(':'); colon != std::string_view::npos) {
    return std::string(model_id_log.substr(0, colon));
  }
  return std::nullopt;
}

}  // namespace

std::pair<ManagedClient, bool> ClientManager::get_or_create(const schema::ClientConfigPtr& config,
                                                            const Factory& factory, const Json& identity,
                                                            std::string_view model_id_log,
                                                            std::optional<std::string> provider) {
  // Checked before the configuration test, so even a null configuration gets an unmanaged client
  // here.
  if (_closed || _closing) {
    logger().warning("ClientManager is closed or closing; falling back to unmanaged client for " +
                     std::string(model_id_log) +
                     ". This client will not be tracked; call release_resources() on its invoker directly.");
    return {factory(), false};
  }
  if (!config) throw core::ValueError("ClientManager.get_or_create needs a ClientConfig.");
  if (!provider) provider = derive_provider(model_id_log);

  // An address can be reused by a later configuration, so each entry also keeps a weak reference
  // that is checked below.
  const void* key = config.get();
  auto bucket_it = std::find_if(_tracked.begin(), _tracked.end(), [&](const auto& b) { return b.first == key; });
  if (bucket_it == _tracked.end()) {
    _tracked.emplace_back(key, Bucket{});
    bucket_it = std::prev(_tracked.end());
  }
  Bucket& bucket = bucket_it->second;

  for (auto it = bucket.begin(); it != bucket.end(); ++it) {
    if (it->config_ref.lock() != config) continue;  // destroyed, or the address was reused
    if (it->provider != provider) continue;
    // Same object and provider with another identity is a caller error, not a miss, so no second
    // client is built for it.
    if (!same_identity(it->identity, identity)) {
      throw core::ValueError(
          "ClientConfig reused across invokers with different connection identity. Build one ClientConfig per "
          "distinct api_key/base_url.");
    }
    if (!it->client.is_closed()) return {it->client, true};
    // The loop stops right after the erase because `it` is then invalid; a fresh client is built
    // below.
    bucket.erase(it);
    logger().debug("Rebuilding closed manager-tracked client for " + std::string(model_id_log) + ".");
    break;
  }

  // If the factory throws, nothing is tracked beyond a possibly empty bucket.
  ManagedClient client = factory();
  if (!client) throw core::TypeError("ClientManager factory returned no client.");
  // `bucket` may have been invalidated only by a factory that re-entered this
  // manager; look it up again to stay safe.
  bucket_it = std::find_if(_tracked.begin(), _tracked.end(), [&](const auto& b) { return b.first == key; });
  if (bucket_it == _tracked.end()) {
    _tracked.emplace_back(key, Bucket{});
    bucket_it = std::prev(_tracked.end());
  }
  bucket_it->second.push_back(TrackedClient{client, identity, config, provider});
  return {client, true};
}

// Successes are dropped; failures are logged and returned with their entries so they stay tracked.
// A cancellation ends the walk at once and skips later entries.
core::Awaitable<std::pair<ClientManager::Bucket, std::vector<std::exception_ptr>>> ClientManager::_close_bucket(
    Bucket bucket) {
  Bucket remaining;
  std::vector<std::exception_ptr> errors;
  for (auto& entry : bucket) {
    std::exception_ptr error;
    try {
      co_await entry.client.close();
    } catch (...) {
      error = std::current_exception();
    }
    if (!error) continue;
    if (core::is_cancellation(error)) std::rethrow_exception(error);
    logger().warning("Failed to close a client tracked by ClientManager (" + core::exception_type_name(error) +
                     ": " + core::exception_message(error) + ").");
    remaining.push_back(entry);
    errors.push_back(error);
  }
  co_return std::pair{std::move(remaining), std::move(errors)};
}

// A second concurrent release waits here, then returns at once if the first one closed the
// manager.
core::Awaitable<void> ClientManager::release_resources() {
  auto guard = co_await _release_lock.scoped_lock();
  if (_closed) co_return;
  _closing = true;
  // Clears _closing on every exit, errors and cancellation included, so a failed release leaves
  // the manager usable and releasable again.
  struct ResetClosing {
    bool& flag;
    ~ResetClosing() { flag = false; }
  } reset{_closing};

  std::vector<std::exception_ptr> errors;
  Table new_tracked;
  // Walk a snapshot: get_or_create does not touch the table while closing.
  const Table snapshot = _tracked;
  for (const auto& [key, bucket] : snapshot) {
    auto [remaining, bucket_errors] = co_await _close_bucket(bucket);
    errors.insert(errors.end(), bucket_errors.begin(), bucket_errors.end());
    if (!remaining.empty()) new_tracked.emplace_back(key, std::move(remaining));
  }
  // Only failed clients survive: with three tracked and one failing, tracked_count becomes 1 and
  // that single error is rethrown.
  _tracked = std::move(new_tracked);
  if (errors.size() == 1) std::rethrow_exception(errors.front());
  if (errors.size() > 1) throw core::ErrorGroup("Failed to close one or more managed clients", std::move(errors));
  // Reached only when nothing failed; every later release then returns at once.
  _closed = true;
}

std::size_t ClientManager::tracked_count() const noexcept {
  std::size_t n = 0;
  for (const auto& [key, bucket] : _tracked) n += bucket.size();
  return n;
}

}  // namespace tazu::inference::client_management
