/*
 * Checks that ProxyConfig::make, given an http proxy, an https proxy and a no-proxy list, yields a
 * config whose proxy_for picks the proxy by URL scheme or returns nullptr when the host is
 * bypassed or no proxy is set.
 */
#include "tazu/net/detail/proxy_config.hpp"

#include <gtest/gtest.h>

namespace tazu::net::detail {
namespace {

TEST(ProxyConfig, ChoosesTheProxyBySchemeAndHonoursNoProxy) {
  // The https proxy is given without a scheme and still parses to host proxy.corp, port 8080.
  auto cfg = ProxyConfig::make("http://plain:3128", "proxy.corp:8080",
                               "localhost, .internal.example,*.svc,10.0.0.1:8443");
  EXPECT_EQ(cfg.proxy_for(Url::parse("http://api.x/"))->host, "plain");
  const Url* https = cfg.proxy_for(Url::parse("https://api.openai.com/"));
  ASSERT_NE(https, nullptr);
  EXPECT_EQ(https->host, "proxy.corp");
  EXPECT_EQ(https->port, 8080);
  // Bypass matches an exact host, a suffix written with a leading dot or "*.", including the bare
  // domain itself, or an exact host:port.
  for (const char* bypassed : {"http://localhost:1/", "https://a.internal.example/", "https://internal.example/",
                               "https://x.svc/", "https://10.0.0.1:8443/"}) {
    EXPECT_EQ(cfg.proxy_for(Url::parse(bypassed)), nullptr) << bypassed;
  }
  // Suffixes must align on a dot, a host:port entry does not cover other ports, and localhost does
  // not match localhost.evil.
  for (const char* proxied : {"https://notinternal.example/", "https://10.0.0.1/", "https://localhost.evil/"}) {
    EXPECT_NE(cfg.proxy_for(Url::parse(proxied)), nullptr) << proxied;
  }
  // "*" bypasses every host.
  EXPECT_EQ(ProxyConfig::make("http://p:1", "http://p:1", "*").proxy_for(Url::parse("https://a/")), nullptr);
  EXPECT_EQ(ProxyConfig::make(std::nullopt, std::nullopt, "").proxy_for(Url::parse("https://a/")), nullptr);
}

}  // namespace
}  // namespace tazu::net::detail
