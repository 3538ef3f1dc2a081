/*
 * Decides per target URL whether a request goes through an HTTP proxy. from() picks proxy URLs and
 * a NO_PROXY list from the options or the environment, make() parses them, and proxy_for() applies
 * the list to each target.
 */
#include "tazu/net/detail/proxy_config.hpp"

#include <algorithm>
#include <cstdlib>

#include "tazu/net/transport_error.hpp"

namespace tazu::net::detail {
namespace {

// The upper-case name wins over the lower-case one, and an empty value counts as unset.
std::optional<std::string> env(const char* upper, const char* lower) {
  for (const char* name : {upper, lower}) {
    const char* v = std::getenv(name);
    if (v && *v) return std::string(v);
  }
  return std::nullopt;
}

std::optional<Url> parse_proxy(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  std::string t = *text;
  if (t.find("://") == std::string::npos) t = "http://" + t;
  Url u = Url::parse(t);
  if (u.scheme != "http") {
    throw TransportError(TransportErrorKind::UnsupportedProtocol,
                         "Proxy URL has an unsupported protocol '" + u.scheme + "://'.");
  }
  return u;
}

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

ProxyConfig ProxyConfig::from(const HttpClientOptions& options) {
  // An explicit proxy serves both schemes, and the environment is then not read at all, NO_PROXY
  // included.
  if (options.proxy) return make(options.proxy, options.proxy, options.no_proxy);
  if (!options.trust_env) return {};
  auto all = env("ALL_PROXY", "all_proxy");
  auto http = env("HTTP_PROXY", "http_proxy");
  auto https = env("HTTPS_PROXY", "https_proxy");
  // ALL_PROXY fills in only for a scheme whose own variable is unset.
  return make(http ? http : all, https ? https : all, env("NO_PROXY", "no_proxy").value_or(""));
}

ProxyConfig ProxyConfig::make(std::optional<std::string> http_proxy,
                              std::optional<std::string> https_proxy, std::string_view no_proxy) {
  ProxyConfig cfg;
  cfg.http_ = parse_proxy(http_proxy);
  cfg.https_ = parse_proxy(https_proxy);
  std::size_t start = 0;
  // The <= bound lets the text after the last comma, or an empty list, form one final entry; empty
  // entries are skipped.
  while (start <= no_proxy.size()) {
    std::size_t comma = no_proxy.find(',', start);
    if (comma == std::string_view::npos) comma = no_proxy.size();
    std::string entry = trim(no_proxy.substr(start, comma - start));
    std::transform(entry.begin(), entry.end(), entry.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (entry == "*") cfg.no_proxy_all_ = true;
    // A leading '*.' or '.' is stripped, so '*.Example.com' and '.example.com' both store
    // example.com, which then also matches its subdomains.
    if (entry.rfind("*.", 0) == 0) entry.erase(0, 2);
    if (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
    if (!entry.empty()) cfg.no_proxy_.push_back(entry);
    start = comma + 1;
  }
  return cfg;
}

bool ProxyConfig::bypassed(const Url& target) const {
  if (no_proxy_all_) return true;
  std::string with_port = target.host + ":" + std::to_string(target.port);
  for (const auto& e : no_proxy_) {
    if (e == target.host || e == with_port) return true;
    // A suffix counts only at a label boundary: example.com matches api.example.com but not
    // badexample.com.
    if (target.host.size() > e.size() &&
        target.host.compare(target.host.size() - e.size(), e.size(), e) == 0 &&
        target.host[target.host.size() - e.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

const Url* ProxyConfig::proxy_for(const Url& target) const {
  // The returned pointer refers into this config and stays valid only while the config lives.
  const auto& p = target.is_secure() ? https_ : http_;
  if (!p || bypassed(target)) return nullptr;
  return &*p;
}

}  // namespace tazu::net::detail
