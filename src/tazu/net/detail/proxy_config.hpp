// Which proxy, if any, a request goes through: the client's explicit proxy
// or HTTPS_PROXY / HTTP_PROXY / ALL_PROXY, minus the hosts NO_PROXY names.
//   auto cfg = detail::ProxyConfig::from(options);
//   if (const Url* proxy = cfg.proxy_for(target)) ... tunnel with CONNECT ...
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tazu/net/http_client_options.hpp"
#include "tazu/net/url.hpp"

namespace tazu::net::detail {

class ProxyConfig {
 public:
  static ProxyConfig from(const HttpClientOptions& options);
  // Explicit settings: the getenv-free core, used by from() and tests.
  static ProxyConfig make(std::optional<std::string> http_proxy,
                          std::optional<std::string> https_proxy, std::string_view no_proxy);

  // The proxy for this target, or null for a direct connection.
  const Url* proxy_for(const Url& target) const;
  bool bypassed(const Url& target) const;

 private:
  std::optional<Url> http_;
  std::optional<Url> https_;
  std::vector<std::string> no_proxy_;  // lower-case host or domain entries
  bool no_proxy_all_ = false;
};

}  // namespace tazu::net::detail
