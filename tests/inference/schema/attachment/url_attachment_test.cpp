/*
 * Tests URLAttachment's MIME detection, which runs in the constructor when no type is given: a
 * HEAD request first, then a one-byte ranged GET if HEAD fails, with the bare Content-Type
 * lowercased and mapped to an extension. The fixture routes files.example.com to a local TLS fake
 * server, records each request so tests can assert which methods ran, and captures log output to
 * check that logged URLs drop the query string. Redirects are followed for the target's own type
 * but refused when they lead to private addresses, and a URL is validated before any request is
 * sent.
 */
#include "tazu/inference/schema/attachment/url_attachment.hpp"

#include <gtest/gtest.h>

#include "tests/support/fake_http_client.hpp"
#include "tests/support/fake_server.hpp"
#include "tazu/core/logger_manager.hpp"
#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema::attachment {
namespace {

// A TLS fake server that answers for files.example.com through the
// connect-to table, so URLs keep a public host name.
class UrlAttachmentProbe : public ::testing::Test {
 protected:
  // Server and client share the host name and port, so requests for the public name reach this
  // fake server.
  testing::FakeServer server{{.tls = true, .hosts = {"files.example.com"}}};
  std::shared_ptr<net::HttpClient> client =
      testing::make_fake_http_client(server, {"files.example.com:443"});
  const std::string url = "https://files.example.com/media/cat.png?sig=secret";
  core::LogCapture logs;

  // An empty mime_type makes the constructor probe the URL; any non-empty value skips the network
  // entirely.
  URLAttachment build(std::string mime_type = "") {
    return URLAttachment({.url = url, .mime_type = std::move(mime_type), .http_client = client});
  }
  // Methods in the order the server received them, used to tell HEAD-only runs from HEAD-then-GET
  // runs.
  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) out.push_back(r.method);
    return out;
  }
};

TEST_F(UrlAttachmentProbe, HeadContentTypeWithParameters) {
  // Parameters after the semicolon are dropped and case is lowered, so Image/PNG; charset=utf-8
  // becomes image/png with extension .png.
  server.on("HEAD", "/media/cat.png").reply(200, "", {{"Content-Type", "Image/PNG; charset=utf-8"}});
  URLAttachment a = build();
  EXPECT_EQ(a.mime_type, "image/png");
  EXPECT_EQ(a.extension, ".png");
  EXPECT_EQ(a.url, url);
  EXPECT_TRUE(a.filename.empty());
  EXPECT_TRUE(a.data.empty());
  EXPECT_EQ(methods(), (std::vector<std::string>{"HEAD"}));
}

TEST_F(UrlAttachmentProbe, HeadNotAllowedThenRangedGet) {
  // A 405 from HEAD falls back to GET, and a 206 partial reply counts as success.
  server.on("HEAD", "/media/cat.png").reply(405, "");
  server.on("GET", "/media/cat.png").reply(206, "x", {{"Content-Type", "video/mp4"}});
  URLAttachment a = build();
  EXPECT_EQ(a.mime_type, "video/mp4");
  EXPECT_EQ(a.extension, ".mp4");
  ASSERT_EQ(methods(), (std::vector<std::string>{"HEAD", "GET"}));
  // The GET asks for a single byte so the body is not downloaded.
  EXPECT_EQ(server.last_request().header("Range"), "bytes=0-0");
  EXPECT_TRUE(logs.contains("HEAD request failed for URL: https://files.example.com/media/cat.png. Error: "));
  // The logged URL stops before the query, so signature parameters never reach the log.
  EXPECT_FALSE(logs.contains("secret"));
}

TEST_F(UrlAttachmentProbe, NoContentTypeFallsBackToTheDefault) {
  // Both replies succeed but carry no Content-Type, so the default type is used and a warning is
  // logged instead of an error.
  server.on("HEAD", "/media/cat.png").reply(200, "");
  server.on("GET", "/media/cat.png").reply(200, "");
  URLAttachment a = build();
  EXPECT_EQ(a.mime_type, "application/octet-stream");
  EXPECT_TRUE(logs.contains("Invalid MIME type detected for URL: https://files.example.com/media/cat.png. "
                            "Using default MIME type: application/octet-stream"));
}

TEST_F(UrlAttachmentProbe, BothRequestsFailing) {
  // Construction throws only when both HEAD and GET fail, after logging each failure.
  server.on("HEAD", "/media/cat.png").reply(500, "");
  server.on("GET", "/media/cat.png").reply(404, "");
  try {
    build();
    FAIL();
  } catch (const core::RuntimeError& e) {
    EXPECT_STREQ(e.what(),
                 "Failed to detect MIME type for URL: https://files.example.com/media/cat.png. Both "
                 "HEAD and GET requests failed.");
  }
  EXPECT_TRUE(logs.contains("HEAD request failed"));
  EXPECT_TRUE(logs.contains("GET request failed"));
}

TEST_F(UrlAttachmentProbe, RedirectsAreFollowedForTheFilesOwnType) {
  // The 302's own Content-Type is ignored; the type comes from the redirect target, at the cost of
  // a second HEAD.
  server.on("HEAD", "/media/cat.png")
      .reply(302, "", {{"Location", "https://files.example.com/real.png"}, {"Content-Type", "text/html"}});
  server.on("HEAD", "/real.png").reply(200, "", {{"Content-Type", "image/png"}});
  EXPECT_EQ(build().mime_type, "image/png");
  EXPECT_EQ(server.request_count(), 2u);
}

TEST_F(UrlAttachmentProbe, RedirectToAPrivateAddressIsRefused) {
  // Both redirects point at private addresses and are not followed, so HEAD and GET both fail and
  // only those two requests reach the server.
  server.on("HEAD", "/media/cat.png").reply(302, "", {{"Location", "https://127.0.0.1/x.png"}});
  server.on("GET", "/media/cat.png").reply(302, "", {{"Location", "https://10.0.0.1/x.png"}});
  EXPECT_THROW(build(), core::RuntimeError);
  EXPECT_EQ(server.request_count(), 2u);
}

TEST_F(UrlAttachmentProbe, GivenTypeSendsNothing) {
  // A given type is stored as written yet still maps to an extension regardless of case; a type
  // with parameters maps to none.
  URLAttachment a = build("IMAGE/PNG");
  EXPECT_EQ(a.mime_type, "IMAGE/PNG");
  EXPECT_EQ(a.extension, ".png");
  URLAttachment b = build("image/png; charset=utf-8");
  EXPECT_EQ(b.extension, "");
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(UrlAttachmentProbe, InvalidUrlIsRejectedBeforeAnyRequest) {
  // A non-https scheme, a private host, unparsable text and embedded credentials each fail
  // validation, and the message must leave out the password and query.
  for (std::string bad : {"ftp://files.example.com/x", "https://127.0.0.1/x", "not a url",
                          "https://user:pw@localhost/x?token=t"}) {
    try {
      URLAttachment({.url = bad, .mime_type = "image/png", .http_client = client});
      FAIL() << bad;
    } catch (const ValidationError& e) {
      std::string what = e.what();
      EXPECT_NE(what.find("Invalid or unsafe URL: "), std::string::npos);
      EXPECT_EQ(what.find("pw"), std::string::npos);
      EXPECT_EQ(what.find("token"), std::string::npos);
    }
  }
  EXPECT_EQ(server.request_count(), 0u);
}

TEST(UrlAttachmentRecord, WithoutUrlAndForms) {
  // The record form may lack a url but must have a mime_type.
  URLAttachment a = URLAttachment::from_json({{"mime_type", "image/png"}, {"extension", "png"}});
  EXPECT_FALSE(a.url.has_value());
  EXPECT_THROW(URLAttachment::from_json({{"extension", "png"}}), ValidationError);
  Json input = {{"url", "https://cdn.example.com/a.png"}, {"mime_type", "image/png"}};
  URLAttachment b = URLAttachment::from_json(input);
  Json j = b.to_json();
  EXPECT_FALSE(j.contains("data"));
  EXPECT_FALSE(j.contains("filename"));
  EXPECT_EQ(b.repr(), "URLAttachment(url='https://cdn.example.com/a.png', mime_type='image/png', metadata='{}')");
  // With no bytes there is nothing to encode.
  EXPECT_THROW(b.to_base64(), core::ValueError);
  URLAttachment signed_url = URLAttachment::from_json(
      {{"url", "https://cdn.example.com/a.png?X-Signature=abc"}, {"mime_type", "image/png"}});
  // repr hides the query string, while the stored url keeps it in full.
  EXPECT_EQ(signed_url.repr().find("X-Signature"), std::string::npos);
  EXPECT_EQ(signed_url.url, "https://cdn.example.com/a.png?X-Signature=abc");
  Json with_null_metadata = {{"url", "https://cdn.example.com/a.png"}, {"mime_type", "image/png"},
                             {"metadata", nullptr}};
  EXPECT_THROW(URLAttachment::from_json(with_null_metadata), ValidationError);
  Json completed = {{"mime_type", "x/y"}, {"extension", "e"}};
  URLAttachment::_populate_defaults(completed);
  EXPECT_TRUE(completed.at("metadata").empty());
}

TEST(UrlAttachmentContentType, ParsesTheBareType) {
  // The type is the trimmed text before the first semicolon; an empty result or a missing header
  // gives application/octet-stream, and an unrecognised value passes through unchanged.
  EXPECT_EQ(URLAttachment::_parse_content_type("image/png ; charset=utf-8"), "image/png");
  EXPECT_EQ(URLAttachment::_parse_content_type(";charset=utf-8"), "application/octet-stream");
  EXPECT_EQ(URLAttachment::_parse_content_type(std::nullopt), "application/octet-stream");
  EXPECT_EQ(URLAttachment::_parse_content_type("whatever"), "whatever");
}

}  // namespace
}  // namespace tazu::inference::schema::attachment
