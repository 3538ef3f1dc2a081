// Settings of one net::HttpClient: time-outs, pool bounds, trust, proxy and
// the connect-to table. An aggregate: fill what differs from the defaults.
//   net::HttpClientOptions opts{.read_timeout = 30.0, .max_connections = 50};
//   opts.connect_to.push_back({"api.openai.com:443", "127.0.0.1:8443"});
//   auto client = net::HttpClient::create(opts);
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tazu::net {

// Connect to `to` ("address:port") whenever a connection to `from`
// ("host:port") is needed. The request keeps its URL: the Host header, SNI and
// the certificate check still use the original host.
struct ConnectTo {
  std::string from;
  std::string to;
};

struct HttpClientOptions {
  // Seconds for DNS, TCP connect, proxy tunnel and TLS handshake together.
  double connect_timeout = 10.0;
  // Seconds of silence allowed while waiting for any byte of the reply,
  // including between the chunks of a streamed body.
  double read_timeout = 600.0;
  // Seconds allowed for each write of the request.
  double write_timeout = 600.0;
  // Seconds to wait for a free connection when the pool is full.
  double pool_timeout = 600.0;
  // Whole-request seconds (connect to last body byte); none means no cap.
  // A request's own `timeout` wins.
  std::optional<double> timeout;
  // Connections open at once (in use or idle), over all origins.
  std::size_t max_connections = 100;
  // Idle keep-alive connections kept for reuse.
  std::size_t max_idle_connections = 20;
  // Seconds an idle connection is kept before it is closed.
  double keepalive_expiry = 5.0;
  // An extra PEM file of trusted CA certificates, used besides the system
  // trust store. Certificate and host-name checks are always on.
  std::string ca_file;
  // Connect-to table (tests point real host names at loopback servers).
  std::vector<ConnectTo> connect_to;
  // Read HTTPS_PROXY, HTTP_PROXY, ALL_PROXY and NO_PROXY (either case).
  bool trust_env = true;
  // An explicit proxy URL ("http://user:pass@proxy:3128") for every request;
  // wins over the environment.
  std::optional<std::string> proxy;
  // Comma-separated hosts that bypass an explicit proxy (NO_PROXY syntax).
  std::string no_proxy;
  // Send "Accept-Encoding: gzip, deflate" and decode such replies.
  bool decompress = true;
  // Sent as User-Agent unless the request sets one.
  std::string user_agent = "tazu_inference/0.1.0";
  // Cap on the status line and headers of a reply.
  std::size_t max_header_bytes = 64 * 1024;
};

}  // namespace tazu::net
