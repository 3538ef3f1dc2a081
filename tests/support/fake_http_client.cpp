/*
 * Builds HttpClient options that send each listed host:port to the fake server's loopback address,
 * trust the test CA and ignore the environment. Other fields of the given base options are kept.
 */
#include "fake_http_client.hpp"

namespace tazu::testing {

net::HttpClientOptions fake_client_options(const FakeServer& server,
                                           const std::vector<std::string>& hosts,
                                           net::HttpClientOptions base) {
  base.trust_env = false;
  base.ca_file = TestCa::instance().ca_file();
  for (const auto& h : hosts) base.connect_to.push_back({h, server.address()});
  return base;
}

std::shared_ptr<net::HttpClient> make_fake_http_client(const FakeServer& server,
                                                       const std::vector<std::string>& hosts,
                                                       net::HttpClientOptions base) {
  return net::HttpClient::create(fake_client_options(server, hosts, std::move(base)));
}

}  // namespace tazu::testing
