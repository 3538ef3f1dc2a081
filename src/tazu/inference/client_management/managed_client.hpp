// Any client that client management can test and close: an asynchronous
// `close()` and a synchronous `is_closed()`. ManagedClient holds such a client
// behind one type (HookedClient satisfies it) and keeps typed access to it:
//   ManagedClient client = std::make_shared<HookedClient<OpenAIClient>>(raw, async_aclose_hook);
//   std::shared_ptr<OpenAIClient> openai = client.get<OpenAIClient>();  // unwraps a HookedClient
//   co_await client.close();
#pragma once
#include <concepts>
#include <exception>
#include <memory>
#include <optional>
#include <typeindex>
#include <typeinfo>

#include "tazu/core/awaitable.hpp"
#include "tazu/inference/client_management/detail/client_traits.hpp"
#include "tazu/inference/client_management/hooked_client.hpp"

namespace tazu::inference::client_management {

// The structural interface: satisfied by any type with both operations.
template <typename C>
concept ManagedClientType = requires(C& c) {
  { c.close() } -> std::same_as<core::Awaitable<void>>;
  { c.is_closed() } -> std::convertible_to<bool>;
};

// A shared handle to a managed client; copies refer to the same client. Not
// thread-safe beyond what the held client allows (one event loop).
class ManagedClient {
 public:
  ManagedClient() = default;
  template <ManagedClientType C>
  ManagedClient(std::shared_ptr<C> client)
      : impl_(client ? std::make_shared<Model<C>>(std::move(client)) : nullptr) {}

  explicit operator bool() const noexcept { return static_cast<bool>(impl_); }
  core::Awaitable<void> close() const { return impl_->close(); }
  bool is_closed() const { return impl_->is_closed(); }

  // The client's own scope for one call. Entering yields the object the call
  // uses: the client itself, or what its own entry returns. Leaving closes it:
  // through its own exit when it has one, else through close().
  core::Awaitable<ManagedClient> aenter() const { return impl_->aenter(*this); }
  core::Awaitable<std::optional<bool>> aexit(std::exception_ptr error) const { return impl_->aexit(error); }

  // The client as T: the object itself when it is a T, the raw client when it is
  // a HookedClient<T>; nullptr otherwise.
  template <typename T>
  std::shared_ptr<T> get() const {
    return impl_ ? std::static_pointer_cast<T>(impl_->as(typeid(T))) : nullptr;
  }
  // For a HookedClient, its raw client; else the object itself (type-erased).
  std::shared_ptr<void> raw() const { return impl_ ? impl_->raw() : nullptr; }
  std::shared_ptr<void> object() const { return impl_ ? impl_->object() : nullptr; }
  bool is_hooked() const noexcept { return impl_ && impl_->is_hooked(); }

  // Identity: two handles are equal when they hold the same object.
  friend bool operator==(const ManagedClient& a, const ManagedClient& b) noexcept {
    return a.object_address() == b.object_address();
  }

 private:
  const void* object_address() const noexcept { return impl_ ? impl_->address() : nullptr; }

  struct Concept {
    virtual ~Concept() = default;
    virtual core::Awaitable<void> close() = 0;
    virtual bool is_closed() = 0;
    virtual core::Awaitable<ManagedClient> aenter(ManagedClient self) = 0;
    virtual core::Awaitable<std::optional<bool>> aexit(std::exception_ptr error) = 0;
    virtual std::shared_ptr<void> as(const std::type_info& type) const = 0;
    virtual std::shared_ptr<void> raw() const = 0;
    virtual std::shared_ptr<void> object() const = 0;
    virtual bool is_hooked() const = 0;
    virtual const void* address() const = 0;
  };

  template <typename C>
  struct Model final : Concept {
    explicit Model(std::shared_ptr<C> c) : client(std::move(c)) {}
    std::shared_ptr<C> client;

    core::Awaitable<void> close() override {
      auto keep = client;  // alive until the close completes
      co_await keep->close();
    }
    bool is_closed() override { return static_cast<bool>(client->is_closed()); }
    core::Awaitable<ManagedClient> aenter(ManagedClient self) override {
      auto keep = client;
      if constexpr (detail::HasAenter<C>) {
        using R = typename detail::AwaitableValue<std::remove_cvref_t<decltype(keep->aenter())>>::type;
        if constexpr (std::is_void_v<R>) {
          co_await keep->aenter();
        } else {
          co_return ManagedClient(co_await keep->aenter());
        }
      }
      co_return self;
    }
    core::Awaitable<std::optional<bool>> aexit(std::exception_ptr error) override {
      auto keep = client;
      if constexpr (detail::HasAexit<C>) {
        using R = typename detail::AwaitableValue<std::remove_cvref_t<decltype(keep->aexit(error))>>::type;
        if constexpr (std::is_void_v<R>) {
          co_await keep->aexit(error);
          co_return std::nullopt;
        } else {
          co_return detail::exit_answer(co_await keep->aexit(error));
        }
      } else {
        co_await keep->close();
        co_return std::nullopt;
      }
    }
    std::shared_ptr<void> as(const std::type_info& type) const override {
      if (type == typeid(C)) return client;
      if constexpr (is_hooked_client_v<C>) {
        if (type == typeid(typename C::RawClient)) return client->raw_client;
      }
      return nullptr;
    }
    std::shared_ptr<void> raw() const override {
      if constexpr (is_hooked_client_v<C>) {
        return client->raw_client;
      } else {
        return client;
      }
    }
    std::shared_ptr<void> object() const override { return client; }
    bool is_hooked() const override { return is_hooked_client_v<C>; }
    const void* address() const override { return client.get(); }
  };

  std::shared_ptr<Concept> impl_;
};

}  // namespace tazu::inference::client_management
