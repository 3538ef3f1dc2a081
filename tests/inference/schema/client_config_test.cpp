/*
 * Tests ClientConfig, a record held by shared pointer that carries a client lifecycle plus an
 * optional injected HTTP client and ClientManager. Injecting either object is allowed only with
 * the PERSISTENT lifecycle, since an ephemeral config would close a client it does not own.
 * from_json accepts enum values in lowercase only and rejects undeclared keys. Equality and
 * hashing go by object identity, and ClientConfigArg resolves an existing config, null, nothing, a
 * JSON mapping or Params to a config.
 */
#include "tazu/inference/schema/client_config.hpp"

#include <unordered_set>

#include <gtest/gtest.h>

#include "tazu/inference/client_management/client_manager.hpp"
#include "tazu/inference/schema/validation_error.hpp"
#include "tazu/net/http_client.hpp"

namespace tazu::inference::schema {
namespace {

using client_management::ClientManager;

// Exact problem text expected whenever an injection meets the EPHEMERAL default.
const std::string kOwnership =
    "Value error, client_config with an injected `http_client` or `manager` requires "
    "lifecycle=ClientLifecycle.PERSISTENT; ephemeral ownership would close a client it does not own.";

std::shared_ptr<net::HttpClient> fake_transport() { return net::HttpClient::create(); }

TEST(ClientConfig, DefaultsAreEphemeralWithoutInjections) {
  auto config = ClientConfig::create();
  EXPECT_EQ(config->lifecycle, ClientLifecycle::EPHEMERAL);
  EXPECT_EQ(config->http_client, nullptr);
  EXPECT_EQ(config->manager, nullptr);
}

TEST(ClientConfig, InjectionsRequirePersistentLifecycle) {
  auto manager = std::make_shared<ClientManager>();
  const ClientConfig::Params injected[] = {
      {.http_client = fake_transport()},
      {.manager = manager},
      {.http_client = fake_transport(), .manager = manager},
  };
  // params is taken by value, so setting PERSISTENT below does not carry into the next case; each
  // case must fail as given, then pass once it is persistent.
  for (auto params : injected) {
    try {
      ClientConfig::create(params);
      ADD_FAILURE() << "ephemeral injection accepted";
    } catch (const ValidationError& e) {
      EXPECT_EQ(e.problem(), kOwnership);
    }
    params.lifecycle = ClientLifecycle::PERSISTENT;
    EXPECT_NO_THROW(ClientConfig::create(params));
  }
  EXPECT_NO_THROW(ClientConfig::create({.lifecycle = ClientLifecycle::PERSISTENT}));
}

TEST(ClientConfig, MappingValidation) {
  EXPECT_EQ(ClientConfig::from_json({{"lifecycle", "persistent"}})->lifecycle, ClientLifecycle::PERSISTENT);
  EXPECT_THROW(ClientConfig::from_json({{"lifecycle", "PERSISTENT"}}), ValidationError);
  EXPECT_THROW(ClientConfig::from_json({{"timeout", 3}}), ValidationError);  // undeclared: rejected
  // A string is refused where a manager object is expected, while explicit nulls for both
  // injections are accepted.
  EXPECT_THROW(ClientConfig::from_json({{"manager", "not a manager"}}), ValidationError);
  EXPECT_NO_THROW(ClientConfig::from_json({{"http_client", nullptr}, {"manager", nullptr}}));
}

TEST(ClientConfig, IdentityEqualityAndHash) {
  auto a = ClientConfig::create({.lifecycle = ClientLifecycle::PERSISTENT});
  auto b = ClientConfig::create({.lifecycle = ClientLifecycle::PERSISTENT});
  EXPECT_TRUE(*a == *a);
  // Two configs with identical fields still compare unequal and hash apart, because identity is
  // what counts.
  EXPECT_FALSE(*a == *b);
  std::unordered_set<const ClientConfig*> by_address{a.get(), b.get()};
  EXPECT_EQ(by_address.size(), 2u);
  EXPECT_NE(std::hash<ClientConfig>()(*a), std::hash<ClientConfig>()(*b));
  // validate hands back the same shared pointer when given an existing config.
  EXPECT_EQ(ClientConfig::validate(a), a);
}

TEST(ClientConfig, ArgumentFormsResolve) {
  auto existing = ClientConfig::create();
  EXPECT_EQ(ClientConfigArg(existing).resolve(), existing);  // the caller's object itself
  // A null argument and an empty argument both resolve to a fresh default config.
  EXPECT_EQ(ClientConfigArg(nullptr).resolve()->lifecycle, ClientLifecycle::EPHEMERAL);
  EXPECT_EQ(ClientConfigArg().resolve()->lifecycle, ClientLifecycle::EPHEMERAL);
  EXPECT_EQ(ClientConfigArg(Json{{"lifecycle", "persistent"}}).resolve()->lifecycle, ClientLifecycle::PERSISTENT);
  auto first = ClientConfigArg(Json::object()).resolve();
  auto second = ClientConfigArg(Json::object()).resolve();
  EXPECT_NE(first, second);  // a mapping yields a new object each time
  EXPECT_EQ(ClientConfigArg(ClientConfig::Params{.lifecycle = ClientLifecycle::PERSISTENT}).resolve()->lifecycle,
            ClientLifecycle::PERSISTENT);
}

}  // namespace
}  // namespace tazu::inference::schema
