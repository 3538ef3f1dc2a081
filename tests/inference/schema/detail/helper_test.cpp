#include "tazu/inference/schema/detail/helper.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tazu::inference::schema::detail {
namespace {

TEST(TruncateText, CountsCodePointsAndMarksTheCut) {
  EXPECT_EQ(truncate_text("abcde", 5), "abcde");
  EXPECT_EQ(truncate_text("abcdef", 5), "abcde...");
  EXPECT_EQ(truncate_text("", 0), "");
  EXPECT_EQ(truncate_text("a", 0), "...");
  EXPECT_EQ(truncate_text("ééééééééé€", 10), "ééééééééé€");
  EXPECT_EQ(truncate_text("ééééééééé€x", 10), "ééééééééé€...");
}

struct RedactCase {
  std::string url;
  std::string expected;
};

TEST(RedactUrl, KeepsSchemeHostPortAndPathOnly) {
  const std::vector<RedactCase> cases = {
      {"https://user:pw@10.0.0.1:8443/a/b?token=x#frag", "https://***@10.0.0.1:8443/a/b"},
      {"https://user@10.0.0.1:8443/a/b?token=x#frag", "https://***@10.0.0.1:8443/a/b"},
      {"https://:pw@10.0.0.1:8443/a/b", "https://***@10.0.0.1:8443/a/b"},
      {"https://10.0.0.1:8443/a/b?token=x#frag", "https://10.0.0.1:8443/a/b"},
      {"HTTPS://Example.COM/Path/To", "https://example.com/Path/To"},
      {"http://host:0/x", "http://host/x"},
      {"http://host:0080/x", "http://host:80/x"},
      {"http://[::1]:8080/x", "http://::1:8080/x"},
      {"http://[2001:db8::1]/x", "http://2001:db8::1/x"},
      {"urn:isbn:123", "urn://isbn:123"},
      {"file:///tmp/x", "file:///tmp/x"},
      {"http://host/a;param/b;p2?q", "http://host/a;param/b"},
      {"relative/path?q=1", "relative/path?q=1"},
      {"//host/path", "//host/path"},
      {"http://user:pw@host:abc/x", "http://***@host:abc/x"},
      {"http://user:pw@host:70000/x", "http://***@host:70000/x"},
      {"http://[::1/x", "http://[::1/x"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(redact_url(c.url), c.expected) << c.url;
  }
}

TEST(RedactUrl, CutsTheRedactedFormAtTheLimit) {
  std::string path(40, 'p');
  std::string url = "https://example.com/" + path + "?secret=1";
  std::string redacted = "https://example.com/" + path;  // 60 characters
  EXPECT_EQ(redact_url(url), redacted.substr(0, 50) + "...");
  EXPECT_EQ(redact_url(url).size(), 53u);
  std::string short_url = "https://example.com/" + std::string(30, 'p') + "?secret=" +
                          std::string(30, 's');
  EXPECT_EQ(redact_url(short_url), "https://example.com/" + std::string(30, 'p'));
  EXPECT_EQ(redact_url(url, 10), "https://ex...");
}

TEST(RedactUrl, NeverShowsCredentialsOfUnparsableText) {
  for (std::string url : {"//user:secretpw@host/x", "http://user:secretpw@[bad/x",
                          "http://user:secretpw@host:99999/x"}) {
    std::string out = redact_url(url);
    EXPECT_EQ(out.find("secretpw"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace tazu::inference::schema::detail
