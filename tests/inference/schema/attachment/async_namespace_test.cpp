/*
 * Tests the asynchronous attachment loaders against a fake TLS server reached through a fake HTTP
 * client, checking the blocking forms alongside. A URL download follows redirects but keeps the
 * caller's URL, takes its MIME type from the body rather than the response header, and raises a
 * library error carrying the status on failure. URLs pointing at local or private hosts are
 * refused before any request is sent. A path read raises OSError once the file is gone, and
 * URLAttachment creation sends a HEAD probe only when no MIME type is given.
 */
#include "tazu/inference/schema/attachment/async_namespace.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/fake_http_client.hpp"
#include "tests/support/fake_server.hpp"
#include "tazu/core/library_error.hpp"
#include "tazu/inference/schema/attachment/url_attachment.hpp"

namespace tazu::inference::schema::attachment {
namespace {

// Each test gets its own server and a client wired to it for the one listed host and port.
class AttachmentAio : public ::testing::Test {
 protected:
  testing::FakeServer server{{.tls = true, .hosts = {"files.example.com"}}};
  std::shared_ptr<net::HttpClient> client =
      testing::make_fake_http_client(server, {"files.example.com:443"});
};

// The length is passed explicitly because the bytes contain NULs, which would otherwise end the
// string early.
const std::string kPng("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);

TEST_F(AttachmentAio, FromUrlFollowsRedirectsAndKeepsTheCallersUrl) {
  server.on("GET", "/old/cat.png").reply(301, "", {{"Location", "https://files.example.com/new/cat.png"}});
  // The response header says text/plain, yet the result is image/png, taken from the body.
  server.on("GET", "/new/cat.png").reply(200, kPng, {{"Content-Type", "text/plain"}});
  const std::string url = "https://files.example.com/old/cat.png";
  Attachment a = testing::run(Attachment::aio().from_url(url, std::nullopt, std::nullopt, client));
  EXPECT_EQ(a.url, url);
  EXPECT_EQ(a.mime_type, "image/png");
  EXPECT_EQ(a.filename, "cat.png");
}

TEST_F(AttachmentAio, FromUrlRaisesOnAnErrorStatusLikeTheBlockingForm) {
  server.on("GET", "/missing.png").reply(404, "<html>not found</html>");
  const std::string url = "https://files.example.com/missing.png";
  try {
    testing::run(Attachment::aio().from_url(url, std::nullopt, std::nullopt, client));
    FAIL();
  } catch (const core::LibraryError& e) {
    EXPECT_EQ(e.status_code(), 404);
    // The error carries both the HTTP status and the type name of the underlying client error.
    EXPECT_TRUE(e.is_a("httpx.HTTPStatusError"));
  }
  EXPECT_THROW(Attachment::from_url(url, std::nullopt, std::nullopt, client), core::LibraryError);
}

TEST_F(AttachmentAio, BlockingFromUrlBuildsFromTheBody) {
  server.on("GET", "/dir/").reply(200, kPng);
  Attachment a = Attachment::from_url("https://files.example.com/dir/", std::nullopt, std::nullopt, client);
  EXPECT_EQ(a.filename.size(), 40u);  // generated name: the URL ends in "/"
  EXPECT_EQ(a.url, "https://files.example.com/dir/");
}

TEST_F(AttachmentAio, FromUrlRejectsAnUnsafeUrlWithoutARequest) {
  // No route is set here, and request_count staying at zero shows the refusal happens before any
  // request.
  EXPECT_THROW(testing::run(Attachment::aio().from_url("https://127.0.0.1/x")), core::ValueError);
  EXPECT_THROW(Attachment::from_url("http://localhost/x"), core::ValueError);
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(AttachmentAio, FromPathReadsWithoutBlocking) {
  auto path = std::filesystem::temp_directory_path() / "tazu-aio-report.png";
  { std::ofstream(path, std::ios::binary) << kPng; }
  Attachment a = testing::run(Attachment::aio().from_path(path.string()));
  EXPECT_EQ(a.filename, "tazu-aio-report.png");
  EXPECT_EQ(a.mime_type, "image/png");
  std::filesystem::remove(path);
  EXPECT_THROW(testing::run(Attachment::aio().from_path(path.string())), core::OSError);
}

TEST_F(AttachmentAio, CreateProbesOnlyWithoutAType) {
  server.on("HEAD", "/v.mp4").reply(200, "", {{"Content-Type", "video/mp4"}});
  const std::string url = "https://files.example.com/v.mp4";
  // With no filename and no type given, one HEAD request fills in the MIME type and extension,
  // leaving filename and metadata empty.
  URLAttachment probed = testing::run(URLAttachment::aio().create(url, std::nullopt, std::nullopt,
                                                                  std::nullopt, std::nullopt, client));
  EXPECT_EQ(probed.mime_type, "video/mp4");
  EXPECT_EQ(probed.extension, ".mp4");
  EXPECT_TRUE(probed.filename.empty());
  EXPECT_TRUE(probed.metadata.empty());
  EXPECT_EQ(server.request_count(), 1u);
  // With a type supplied no probe is sent, so the request count stays at one.
  URLAttachment given = testing::run(URLAttachment::aio().create(url, "v.mp4", "video/mp4",
                                                                 std::nullopt, std::nullopt, client));
  EXPECT_EQ(given.filename, "v.mp4");
  EXPECT_EQ(server.request_count(), 1u);
  // A private-range address is refused even when a type is given, so no request is needed to
  // reject it.
  EXPECT_THROW(testing::run(URLAttachment::aio().create("https://10.1.2.3/v.mp4", std::nullopt, "video/mp4")),
               core::ValueError);
}

}  // namespace
}  // namespace tazu::inference::schema::attachment
