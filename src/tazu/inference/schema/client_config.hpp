// How an invoker obtains and owns its provider client: a fresh client per call
// (ephemeral, the default) or one kept client (persistent), optionally built on
// the caller's HTTP transport and shared through a caller-owned ClientManager.
//   auto manager = std::make_shared<client_management::ClientManager>();
//   auto config = ClientConfig::create({.lifecycle = ClientLifecycle::PERSISTENT, .manager = manager});
//   OpenAILMInvoker({.model_name = "gpt-4.1", .client_config = config});
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <variant>

#include "tazu/core/json.hpp"
#include "tazu/inference/schema/enums.hpp"

namespace tazu::net {
class HttpClient;
}
namespace tazu::inference::client_management {
class ClientManager;
}

namespace tazu::inference::schema {

class ClientConfig;
using ClientConfigPtr = std::shared_ptr<const ClientConfig>;

// Frozen: every field is fixed at construction, so one object may be shared by
// any number of invokers and threads. Equality and hash go by object identity:
// a ClientConfig equals only itself; the ClientManager keys its clients on it.
class ClientConfig {
 public:
  struct Params {
    ClientLifecycle lifecycle = ClientLifecycle::EPHEMERAL;
    // The caller's transport, owned by the caller (or by `manager` when set).
    std::shared_ptr<net::HttpClient> http_client;
    // The caller-owned manager that tracks and closes this configuration's clients.
    std::shared_ptr<client_management::ClientManager> manager;
  };

  // Validates `params`; raises ValidationError with the ownership message when
  // an ephemeral configuration carries an http_client or a manager.
  explicit ClientConfig(Params params);
  ClientConfig(const ClientConfig&) = delete;
  ClientConfig& operator=(const ClientConfig&) = delete;

  static ClientConfigPtr create();
  static ClientConfigPtr create(Params params);
  // A ClientConfig validates to that very object.
  static const ClientConfigPtr& validate(const ClientConfigPtr& config) { return config; }
  // From a mapping of field names: "lifecycle" (a member's text); "http_client"
  // and "manager" may only be null there. Undeclared names are rejected.
  static ClientConfigPtr from_json(const Json& data);

  const ClientLifecycle lifecycle;
  const std::shared_ptr<net::HttpClient> http_client;
  const std::shared_ptr<client_management::ClientManager> manager;

  // The post-construction ownership check; returns *this when valid.
  const ClientConfig& _validate_ephemeral_ownership() const;

  friend bool operator==(const ClientConfig& a, const ClientConfig& b) noexcept { return &a == &b; }
};

// The `client_config` argument of an invoker: a ClientConfig, its fields, a
// mapping of them, or nothing (all defaults). Normalised once by resolve().
class ClientConfigArg {
 public:
  ClientConfigArg() = default;
  ClientConfigArg(std::nullptr_t) {}
  ClientConfigArg(ClientConfigPtr config) : value_(std::move(config)) {}
  ClientConfigArg(std::shared_ptr<ClientConfig> config) : value_(ClientConfigPtr(std::move(config))) {}
  ClientConfigArg(ClientConfig::Params params) : value_(std::move(params)) {}
  ClientConfigArg(Json mapping) : value_(std::move(mapping)) {}

  // The caller's object itself, or a new validated ClientConfig.
  ClientConfigPtr resolve() const;

 private:
  std::variant<std::monostate, ClientConfigPtr, ClientConfig::Params, Json> value_;
};

}  // namespace tazu::inference::schema

template <>
struct std::hash<tazu::inference::schema::ClientConfig> {
  std::size_t operator()(const tazu::inference::schema::ClientConfig& config) const noexcept {
    return std::hash<const void*>()(&config);
  }
};
