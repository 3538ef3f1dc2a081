/*
 * Parses absolute URLs with Boost.URL and normalises them into Url. Url::parse and Url::resolve
 * both funnel through from_view, so scheme checks, lower-casing, port validation and the "/"
 * default apply equally to a first request and to every redirect target. The accessors rebuild
 * text from the stored fields: str() is origin() plus target(), and redacted() drops the query.
 * resolve() rebuilds its base from str(), so user info never enters a resolved URL.
 */
#include "tazu/net/url.hpp"

#include <algorithm>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <boost/url/url_view.hpp>

#include "tazu/net/transport_error.hpp"

namespace tazu::net {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // The char is cast to unsigned char because std::tolower is undefined for negative values other
  // than EOF.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::uint16_t default_port(std::string_view scheme) {
  // Every scheme other than https and wss gets 80. Callers pass only a scheme that from_view
  // already limited to the four accepted ones.
  return (scheme == "https" || scheme == "wss") ? 443 : 80;
}

Url from_view(const boost::urls::url_view& v) {
  Url u;
  u.scheme = lower(v.scheme());
  if (u.scheme != "http" && u.scheme != "https" && u.scheme != "ws" && u.scheme != "wss") {
    throw TransportError(TransportErrorKind::UnsupportedProtocol,
                         "Request URL has an unsupported protocol '" + u.scheme + "://'.");
  }
  if (!v.has_authority() || v.encoded_host().empty()) {
    throw TransportError(TransportErrorKind::InvalidUrl, "Request URL is missing a host.");
  }
  // The IPv6 address is stored without brackets, and authority() adds them back when it finds a
  // ':' in the host.
  if (v.host_type() == boost::urls::host_type::ipv6) {
    u.host = lower(v.host_address());
  } else {
    u.host = lower(v.host());
  }
  // v.host() decodes percent-escapes, so text that parsed can still yield a host containing these
  // characters.
  if (u.host.find_first_of(" \r\n\t/\\@") != std::string::npos) {
    throw TransportError(TransportErrorKind::InvalidUrl, "Request URL has an invalid host.");
  }
  if (v.has_port()) {
    auto text = v.port();
    unsigned long port = 0;
    bool ok = !text.empty() && text.size() <= 5;
    for (char c : text) {
      ok = ok && c >= '0' && c <= '9';
      if (ok) port = port * 10 + static_cast<unsigned long>(c - '0');
    }
    if (!ok || port == 0 || port > 65535) {
      throw TransportError(TransportErrorKind::InvalidUrl, "Request URL has an invalid port.");
    }
    u.port = static_cast<std::uint16_t>(port);
  } else {
    u.port = default_port(u.scheme);
  }
  u.path = std::string(v.encoded_path());
  if (u.path.empty()) u.path = "/";
  u.has_query = v.has_query();
  u.query = std::string(v.encoded_query());
  if (v.has_userinfo()) {
    u.user = std::string(v.user());
    u.password = std::string(v.password());
  }
  return u;
}

}  // namespace

Url Url::parse(std::string_view text) {
  auto r = boost::urls::parse_absolute_uri(text);
  if (!r) {
    // The text itself may carry a secret: never echo it.
    throw TransportError(TransportErrorKind::InvalidUrl, "Invalid URL: could not be parsed.");
  }
  return from_view(*r);
}

Url Url::resolve(std::string_view reference) const {
  auto ref = boost::urls::parse_uri_reference(reference);
  if (!ref) {
    throw TransportError(TransportErrorKind::InvalidUrl, "Invalid redirect URL: could not be parsed.");
  }
  // The base is re-parsed from str(), which carries the query but not the user info.
  const std::string self = str();
  auto base = boost::urls::parse_absolute_uri(self);
  if (!base) {
    throw TransportError(TransportErrorKind::InvalidUrl, "Invalid URL: could not be parsed.");
  }
  boost::urls::url out;
  auto rv = boost::urls::resolve(*base, *ref, out);
  if (!rv) {
    throw TransportError(TransportErrorKind::InvalidUrl, "Invalid redirect URL: could not be resolved.");
  }
  // The resolved URL goes through from_view, so a redirect to another scheme raises
  // UnsupportedProtocol and a missing host raises InvalidUrl.
  return from_view(out);
}

bool Url::has_default_port() const noexcept { return port == default_port(scheme); }

std::string Url::authority() const {
  // For example, host "::1" with port 8080 gives "[::1]:8080", while port 443 under https gives
  // just "[::1]".
  std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  if (has_default_port()) return h;
  return h + ":" + std::to_string(port);
}

std::string Url::origin() const { return scheme + "://" + authority(); }

std::string Url::target() const { return has_query ? path + "?" + query : path; }

std::string Url::redacted() const { return origin() + path; }

std::string Url::str() const { return origin() + target(); }

}  // namespace tazu::net
