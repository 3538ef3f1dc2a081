/*
 * Checks is_valid_url against a table: only http and https URLs with a well-formed host, an
 * in-range numeric port and no spaces, control characters, backslashes, percent-escaped hosts or
 * broken UTF-8 are accepted, and hosts naming the local machine or a private, link-local or
 * unspecified address are refused.
 */
#include "tazu/core/url_validation.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tazu::core {
namespace {

TEST(IsValidUrl, Table) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://example.com", true},
      {"http://example.com/path?q=1#frag", true},
      {"HTTPS://Example.COM:8443/a/b", true},
      {"https://user:pw@example.com/", true},
      {"https://sub.example.co.uk./x", true},
      {"https://b\u00fccher.example/", true},
      {"https://8.8.8.8/dns", true},
      {"https://[2001:4860:4860::8888]:443/", true},
      {"http://172.32.0.1/", true},        // just outside 172.16/12
      {"http://100.64.0.1/", true},
      // scheme and shape
      {"ftp://example.com/file", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"example.com", false},
      {"https:/example.com", false},
      {"https://", false},
      {"https:///path", false},
      {"https://:443/", false},
      {"https://example.com:99999/", false},
      {"https://example.com:8a/", false},
      {"https://[::1/", false},
      {"https://exa mple.com", false},
      {"https://example.com/a b", false},
      {"https://example.com/\t", false},
      {" https://example.com", false},
      {"https://example.com/\u00a0", false},
      {"https://example.com/\x7f", false},
      {"https://example.com/\xc3", false},
      {"https://evil.com\\@example.com/", false},
      {"https://exa%6dple.com/", false},
      {"", false},
      // local and private hosts
      {"http://localhost:8080/", false},
      {"http://LOCALHOST./", false},
      {"http://api.localhost/", false},
      {"http://127.0.0.1/", false},
      {"http://127.1/", false},
      {"http://0x7f.0.0.1/", false},
      {"http://2130706433/", false},
      {"http://0.0.0.0/", false},
      {"http://10.1.2.3/", false},
      {"http://172.16.0.1/", false},
      {"http://172.31.255.255/", false},
      {"http://192.168.1.1/", false},
      {"http://169.254.169.254/latest/meta-data", false},
      {"http://user@127.0.0.1/", false},
      {"http://[::1]/", false},
      {"http://[::]/", false},
      {"http://[fe80::1]/", false},
      {"http://[fe80::1%25eth0]/", false},
      {"http://[fd12:3456::1]/", false},
      {"http://[::ffff:127.0.0.1]/", false},
      {"http://[::ffff:10.0.0.1]:80/", false},
  };
  // The URL is printed with any mismatch so the failing row is visible.
  for (const auto& [url, expected] : cases) EXPECT_EQ(is_valid_url(url), expected) << url;
}

}  // namespace
}  // namespace tazu::core
