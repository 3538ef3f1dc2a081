/*
 * Tests Url::parse, resolve() and origin(), and checks that bad input raises TransportError
 * without repeating the input text. It also checks that the percent-encoding helpers escape
 * reserved characters.
 */
#include "tazu/net/url.hpp"

#include <gtest/gtest.h>

#include "tazu/net/percent_encoding.hpp"
#include "tazu/net/transport_error.hpp"

namespace tazu::net {
namespace {

TEST(Url, ParsesAndRedacts) {
  struct Case {
    std::string text, scheme, host;
    std::uint16_t port;
    std::string target, authority, redacted;
  };
  // Scheme and host come out lowercased and the port defaults from the scheme (443 for https and
  // wss). An empty path becomes "/". An IPv6 host is stored without brackets but bracketed in
  // authority(), and redacted() drops both user info and query.
  for (const auto& c : std::vector<Case>{
           {"https://api.openai.com/v1/responses?key=s3cret", "https", "api.openai.com", 443,
            "/v1/responses?key=s3cret", "api.openai.com", "https://api.openai.com/v1/responses"},
           {"HTTP://LocalHost:8000", "http", "localhost", 8000, "/", "localhost:8000", "http://localhost:8000/"},
           {"wss://api.openai.com/v1/realtime?model=gpt-realtime", "wss", "api.openai.com", 443,
            "/v1/realtime?model=gpt-realtime", "api.openai.com", "wss://api.openai.com/v1/realtime"},
           {"http://user:pw@[::1]:8080/a%20b", "http", "::1", 8080, "/a%20b", "[::1]:8080", "http://[::1]:8080/a%20b"},
       }) {
    SCOPED_TRACE(c.text);
    Url u = Url::parse(c.text);
    EXPECT_EQ(u.scheme, c.scheme);
    EXPECT_EQ(u.host, c.host);
    EXPECT_EQ(u.port, c.port);
    EXPECT_EQ(u.target(), c.target);
    EXPECT_EQ(u.authority(), c.authority);
    EXPECT_EQ(u.redacted(), c.redacted);
  }
  EXPECT_EQ(Url::parse("http://user:pw@h/").user, "user");
  // From /a/b, "../c" climbs to /c and the reference's own query replaces x=1. An absolute
  // reference replaces scheme, host and port.
  EXPECT_EQ(Url::parse("http://h/a/b?x=1").resolve("../c?y=2").str(), "http://h/c?y=2");
  EXPECT_EQ(Url::parse("http://h/a").resolve("https://other:444/z").origin(), "https://other:444");
}

TEST(Url, RefusesBadUrlsWithoutEchoingThem) {
  // Covers a missing scheme, a missing host, port 0 and a port above 65535.
  for (const char* text : {"not a url", "/relative/only", "http:///nohost", "http://h:0/", "http://h:99999/"}) {
    SCOPED_TRACE(text);
    try {
      Url::parse(text);
      ADD_FAILURE() << "parsed";
    } catch (const TransportError& e) {
      EXPECT_EQ(e.kind(), TransportErrorKind::InvalidUrl);
      EXPECT_EQ(std::string(e.what()).find(text), std::string::npos);
    }
  }
  try {
    // A well-formed URL whose scheme the parser does not support is refused as UnsupportedProtocol
    // rather than InvalidUrl.
    Url::parse("file:///etc/passwd");
    ADD_FAILURE() << "parsed";
  } catch (const TransportError& e) {
    EXPECT_EQ(e.kind(), TransportErrorKind::UnsupportedProtocol);
  }
}

TEST(PercentEncoding, EncodesValuesSoTheyCannotChangeTheUrl) {
  EXPECT_EQ(encode_path_segment("arn:aws:bedrock:us-east-1:1:inference-profile/us.x-v1:0"),
            "arn%3Aaws%3Abedrock%3Aus-east-1%3A1%3Ainference-profile%2Fus.x-v1%3A0");
  EXPECT_EQ(encode_query_value("a b&c=d/é"), "a%20b%26c%3Dd%2F%C3%A9");
  // Malformed escapes such as "%zz" and a trailing "%4" are kept as literal text instead of being
  // rejected.
  EXPECT_EQ(percent_decode("a%20b%2Fc%zz%4"), "a b/c%zz%4");
  // form_urlencode writes a space as "+", so a literal "+" has to become %2B.
  EXPECT_EQ(form_urlencode({{"grant_type", "urn:ietf:params:oauth:grant-type:jwt-bearer"}, {"a b", "c+d"}}),
            "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer&a+b=c%2Bd");
}

}  // namespace
}  // namespace tazu::net
