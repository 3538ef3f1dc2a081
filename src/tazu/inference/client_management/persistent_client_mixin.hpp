// Gives an invoker its provider client for every provider call: a fresh client
// per call (ephemeral) or one kept client, rebuilt when closed and optionally
// shared through the configuration's ClientManager (persistent).
//   class MyInvoker : public BaseLMInvoker, public PersistentClientMixin<MyInvoker> { ... };
//   // last step of MyInvoker's initialisation:  _register_client();
//   co_return co_await _get_client().use([&](ManagedClient c) { return call(*c.get<RawClient>()); });
#pragma once
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "tazu/core/awaitable.hpp"
#include "tazu/core/exceptions.hpp"
#include "tazu/core/logger_manager.hpp"
#include "tazu/core/string_enum.hpp"
#include "tazu/inference/client_management/client_manager.hpp"
#include "tazu/inference/client_management/detail/client_traits.hpp"
#include "tazu/core/async_mutex.hpp"
#include "tazu/inference/client_management/hooked_client.hpp"
#include "tazu/inference/client_management/managed_client.hpp"
#include "tazu/inference/schema/client_config.hpp"

namespace tazu::inference::client_management {

namespace detail {
inline const core::Logger& persistent_client_logger() {
  static const core::Logger log =
      core::LoggerManager().get_logger("tazu_inference.client_management.persistent_client_mixin");
  return log;
}

template <typename V>
std::optional<std::string> provider_value_text(const V& value) {
  if constexpr (core::StringEnum<V>) {
    return std::string(core::to_string(value));
  } else if constexpr (requires { value.has_value(); *value; }) {
    return value ? provider_value_text(*value) : std::nullopt;
  } else {
    return std::string(value);
  }
}
}  // namespace detail

// CRTP base. The host `Derived` provides (reachable from this base, e.g. by
// declaring `friend class PersistentClientMixin<Derived>;`):
//   schema::ClientConfigPtr client_config;   // set by the base invoker
//   Json client_kwargs;                       // connection arguments: the manager's identity
//   _model_id                                 // with to_log_string() and, usually, `provider`
//   ManagedClient _create_client();           // a new client; never shared or cached
// Thread safety: one event loop; concurrent calls of one invoker are fine.
template <typename Derived>
class PersistentClientMixin {
 public:
  class ClientScope;

  // The retained client for direct use: the raw client of a HookedClient, else
  // the client itself; null before the first build and after a release.
  // Raises core::RuntimeError in ephemeral mode. Never builds a client.
  std::shared_ptr<void> client() const {
    check_not_ephemeral("Client property is not accessible in ephemeral mode.");
    return _client ? _client.raw() : nullptr;
  }
  // The same, typed: null when the retained client is not a T (or a HookedClient<T>).
  template <typename T>
  std::shared_ptr<T> client() const {
    check_not_ephemeral("Client property is not accessible in ephemeral mode.");
    return _client.template get<T>();
  }

  // Replaces the retained client, wrapped in a HookedClient unless it is one,
  // and marks it owned by the invoker. The replaced client is closed when the
  // invoker owned it (see the class notes). Raises core::RuntimeError in
  // ephemeral mode and core::ValueError for a client without a close API.
  template <typename C>
  core::Awaitable<void> set_client(std::shared_ptr<C> value) {
    check_not_ephemeral("Client property cannot be set in ephemeral mode.");
    ManagedClient next;
    if constexpr (is_hooked_client_v<C>) {
      next = ManagedClient(std::move(value));
    } else {
      next = ManagedClient(std::make_shared<HookedClient<C>>(std::move(value)));
    }
    ManagedClient previous = std::exchange(_client, next);
    const bool previous_owned = !_client_is_managed && !derived().client_config->http_client;
    _client_is_managed = false;
    if (previous && previous_owned && !(previous == next) && previous.raw() != next.raw() &&
        !previous.is_closed()) {
      co_await previous.close();
    }
  }

  // Closes the retained client when the invoker owns it (not manager-tracked,
  // not built on the caller's http_client, not already closed) and forgets it.
  // Safe in either mode and any number of times.
  core::Awaitable<void> release_resources() {
    if (_is_ephemeral()) co_return;
    auto guard = co_await _client_lock->scoped_lock();
    if (_client_is_managed) {
      detail::persistent_client_logger().debug("Skipping release_resources for " + model_log() +
                                               ": client is tracked by a ClientManager.");
      co_return;
    }
    const bool is_externally_managed = static_cast<bool>(derived().client_config->http_client);
    if (_client && !is_externally_managed && !_client.is_closed()) co_await _client.close();
    _client = ManagedClient();
  }

  // The single-use scope of one provider call (see _get_client).
  class ClientScope {
   public:
    explicit ClientScope(PersistentClientMixin* owner) : owner_(owner) {}

    // The client for this call. Ephemeral: a new client whose own scope is
    // entered; persistent: the retained client, rebuilt when needed.
    core::Awaitable<ManagedClient> enter() {
      if (used_) throw core::RuntimeError("A client scope can be entered once.");
      used_ = true;
      ephemeral_ = owner_->_is_ephemeral();
      if (!ephemeral_) co_return co_await owner_->_ensure_client();
      created_ = owner_->derived()._create_client();
      if (!created_) throw core::TypeError("_create_client() returned no client.");
      ManagedClient entered = co_await created_.aenter();
      entered_ = true;
      co_return entered;
    }

    // Ends the call; `error` is the call's error or null. Ephemeral: leaves
    // the client's scope (closing it); an error of that exit propagates. The
    // exit cannot suppress `error`: the caller raises it again.
    core::Awaitable<void> exit(std::exception_ptr error) {
      if (!ephemeral_ || !entered_) co_return;
      entered_ = false;
      (void)co_await created_.aexit(error);
    }

    // enter(), the body, exit() with the body's error, then that error again.
    template <typename F>
    auto use(F body) -> core::Awaitable<
        typename detail::AwaitableValue<std::remove_cvref_t<std::invoke_result_t<F&, ManagedClient>>>::type> {
      using R = typename detail::AwaitableValue<std::remove_cvref_t<std::invoke_result_t<F&, ManagedClient>>>::type;
      ManagedClient client = co_await enter();
      std::exception_ptr error;
      if constexpr (std::is_void_v<R>) {
        try {
          co_await body(client);
        } catch (...) {
          error = std::current_exception();
        }
        co_await exit(error);
        if (error) std::rethrow_exception(error);
      } else {
        std::optional<R> result;
        try {
          result.emplace(co_await body(client));
        } catch (...) {
          error = std::current_exception();
        }
        co_await exit(error);
        if (error) std::rethrow_exception(error);
        co_return std::move(*result);
      }
    }

   private:
    PersistentClientMixin* owner_;
    ManagedClient created_;
    bool used_ = false;
    bool ephemeral_ = true;
    bool entered_ = false;
  };

 protected:
  PersistentClientMixin() = default;
  ~PersistentClientMixin() = default;

  bool _is_ephemeral() const { return derived().client_config->lifecycle == schema::ClientLifecycle::EPHEMERAL; }

  // The last step of the invoker's initialisation: builds the first client in
  // persistent mode. Errors of the build propagate.
  void _register_client() {
    if (!derived().client_config) {
      throw core::RuntimeError(
          "_register_client() must be called after super().__init__(), which sets self.client_config.");
    }
    if (_is_ephemeral()) {
      _client = ManagedClient();
      _client_is_managed = false;
      return;
    }
    _client_lock = std::make_unique<core::AsyncMutex>();
    auto [client, managed] = _build_client();
    _client = std::move(client);
    _client_is_managed = managed;
  }

  // A new or shared client and whether the configuration's manager tracks it.
  std::pair<ManagedClient, bool> _build_client() {
    auto& self = derived();
    const auto& manager = self.client_config->manager;
    if (!manager) return {self._create_client(), false};
    return manager->get_or_create(
        self.client_config, [&self] { return self._create_client(); }, self.client_kwargs, model_log(),
        model_provider());
  }

  // A new single-use scope for one provider call.
  ClientScope _get_client() { return ClientScope(this); }

  // Persistent mode: the retained client, rebuilt under the lock when it is
  // missing or closed, or when its manager is closing or closed.
  core::Awaitable<ManagedClient> _ensure_client() {
    if (_is_ephemeral()) {
      throw core::RuntimeError("_ensure_client() must not be called in ephemeral mode; use _get_client() instead.");
    }
    if (needs_rebuild()) {
      auto guard = co_await _client_lock->scoped_lock();
      if (needs_rebuild()) {
        auto [client, managed] = _build_client();
        _client = std::move(client);
        _client_is_managed = managed;
      }
    }
    co_return _client;
  }

  ManagedClient _client;
  bool _client_is_managed = false;
  std::unique_ptr<core::AsyncMutex> _client_lock;  // persistent mode only

 private:
  Derived& derived() { return static_cast<Derived&>(*this); }
  const Derived& derived() const { return static_cast<const Derived&>(*this); }

  void check_not_ephemeral(const char* message) const {
    if (_is_ephemeral()) throw core::RuntimeError(message);
  }

  bool needs_rebuild() const {
    ClientManager* manager = _client_is_managed ? derived().client_config->manager.get() : nullptr;
    const bool manager_shutting_down = manager && (manager->is_closing() || manager->is_closed());
    return !_client || _client.is_closed() || manager_shutting_down;
  }

  std::string model_log() const { return derived()._model_id.to_log_string(); }

  std::optional<std::string> model_provider() const {
    const auto& model_id = derived()._model_id;
    if constexpr (requires { model_id.provider; }) {
      return detail::provider_value_text(model_id.provider);
    } else {
      return std::nullopt;
    }
  }
};

}  // namespace tazu::inference::client_management
