// A tiny HTTP CONNECT proxy on 127.0.0.1 for transport tests: it records
// each CONNECT target and Proxy-Authorization header, then tunnels the bytes
// to one fixed upstream address (the fake server), or refuses with a status.
//   testing::TestProxy proxy({.upstream = server.address()});
//   opts.proxy = proxy.url();   // "http://127.0.0.1:port"
//   EXPECT_EQ(proxy.requests().at(0).target, "api.openai.com:443");
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tazu::testing {

class TestProxy {
 public:
  struct Options {
    // "127.0.0.1:port" every tunnel goes to, whatever the CONNECT target.
    std::string upstream;
    // The reply status to CONNECT; anything but 2xx refuses the tunnel.
    int status = 200;
  };
  struct Request {
    std::string target;
    std::optional<std::string> proxy_authorization;
  };

  explicit TestProxy(Options options);
  ~TestProxy();

  std::uint16_t port() const noexcept;
  std::string url() const;
  std::vector<Request> requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tazu::testing
