// A parsed absolute URL as the transport needs it: scheme, host, effective
// port, encoded path and query, and a redacted form that is safe to log.
//   auto url = net::Url::parse("https://api.openai.com/v1/responses?x=1");
//   url.host == "api.openai.com"; url.port == 443; url.target() == "/v1/responses?x=1";
//   logger.debug("POST " + url.redacted());   // "https://api.openai.com/v1/responses"
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tazu::net {

struct Url {
  std::string scheme;      // lower case: "http", "https", "ws" or "wss"
  std::string host;        // lower case; an IPv6 literal without brackets
  std::uint16_t port = 0;  // the effective port (the scheme's default when absent)
  std::string path;        // percent-encoded, "/" when empty
  std::string query;       // percent-encoded, without '?'; empty when absent
  bool has_query = false;
  std::string user;      // decoded user info (proxy URLs only); never shown
  std::string password;  // decoded; never shown

  // Parses an absolute http(s) or ws(s) URL. Throws net::TransportError
  // (InvalidUrl) on malformed text, UnsupportedProtocol on another scheme.
  static Url parse(std::string_view text);

  // Resolves a reference (a redirect's Location) against this URL.
  Url resolve(std::string_view reference) const;

  bool is_secure() const noexcept { return scheme == "https" || scheme == "wss"; }
  bool has_default_port() const noexcept;
  // "host" or "host:port" (the Host header); IPv6 literals in brackets.
  std::string authority() const;
  // "scheme://authority": connections are pooled per origin.
  std::string origin() const;
  // The request target: path, then '?' and the query when present.
  std::string target() const;
  // "scheme://authority/path" without user info or query: the only form of a
  // URL that messages and logs show.
  std::string redacted() const;
  // The full URL text (with the query; without user info).
  std::string str() const;
};

}  // namespace tazu::net
