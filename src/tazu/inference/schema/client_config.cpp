/*
 * Builds and checks ClientConfig objects, and every path ends in the constructor. create wraps it
 * in a shared pointer to const. from_json maps a plain mapping to Params and calls create.
 * ClientConfigArg::resolve chooses among these by what the caller passed. The constructor rejects
 * a lifecycle with no text form and then runs the ownership check, so an ephemeral configuration
 * can never hold an http_client or a manager.
 */
#include "tazu/inference/schema/client_config.hpp"

#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema {

namespace {
constexpr std::string_view kRecord = "ClientConfig";
constexpr std::string_view kOwnershipMessage =
    "client_config with an injected `http_client` or `manager` requires "
    "lifecycle=ClientLifecycle.PERSISTENT; ephemeral ownership would close a client it does not own.";
}  // namespace

ClientConfig::ClientConfig(Params params)
    : lifecycle(params.lifecycle),
      http_client(std::move(params.http_client)),
      manager(std::move(params.manager)) {
  // Runs before the ownership check, so a lifecycle without a text form is reported on the
  // lifecycle field and not as an ownership error.
  if (core::to_string(lifecycle).empty()) {
    throw ValidationError(kRecord, "lifecycle", "Input should be 'ephemeral' or 'persistent'");
  }
  _validate_ephemeral_ownership();
}

const ClientConfig& ClientConfig::_validate_ephemeral_ownership() const {
  // Persistent configurations may carry either injected object; only the ephemeral lifecycle is
  // restricted.
  if (lifecycle != ClientLifecycle::EPHEMERAL) return *this;
  if (http_client || manager) {
    throw ValidationError(kRecord, "", "Value error, " + std::string(kOwnershipMessage));
  }
  return *this;
}

ClientConfigPtr ClientConfig::create() { return create(Params{}); }

ClientConfigPtr ClientConfig::create(Params params) {
  return std::make_shared<const ClientConfig>(std::move(params));
}

ClientConfigPtr ClientConfig::from_json(const Json& data) {
  if (!data.is_object()) throw ValidationError(kRecord, "", "Input should be a valid dictionary");
  Params params;
  // Keys are checked in the mapping's iteration order, so when several keys are bad the first one
  // met is reported.
  for (const auto& [key, value] : data.items()) {
    if (key == "lifecycle") {
      if (!value.is_string() ||
          !core::try_from_string<ClientLifecycle>(value.get<std::string>(), params.lifecycle)) {
        throw ValidationError(kRecord, "lifecycle", "Input should be 'ephemeral' or 'persistent'");
      }
    } else if (key == "http_client" || key == "manager") {
      // Objects cannot travel in a mapping of plain values; only "none" can.
      if (!value.is_null()) {
        throw ValidationError(kRecord, key,
                              key == "manager" ? "Input should be an instance of ClientManager"
                                               : "Input should be an HTTP client object");
      }
    } else {
      throw ValidationError(kRecord, key, "Extra inputs are not permitted");
    }
  }
  return create(std::move(params));
}

// Nothing, a null pointer or a JSON null each give a new default ephemeral configuration. A
// non-null pointer is returned as is, which keeps the object identity that equality and
// ClientManager keys rely on. Params and mappings produce a new object on every call, so two
// resolve() calls on the same mapping give configurations that compare unequal.
ClientConfigPtr ClientConfigArg::resolve() const {
  return std::visit(
      [](const auto& v) -> ClientConfigPtr {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate>) {
          return ClientConfig::create();
        } else if constexpr (std::is_same_v<V, ClientConfigPtr>) {
          return v ? v : ClientConfig::create();
        } else if constexpr (std::is_same_v<V, ClientConfig::Params>) {
          return ClientConfig::create(v);
        } else {
          return v.is_null() ? ClientConfig::create() : ClientConfig::from_json(v);
        }
      },
      value_);
}

}  // namespace tazu::inference::schema
