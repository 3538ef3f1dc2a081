// A file that stays at a remote URL and is handed to the provider by that
// URL. Building one validates the URL and, without a MIME type, probes it
// (HEAD, then a one-byte GET) on the calling thread; async code uses aio():
//   URLAttachment a({.url = "https://cdn.example/cat.png", .mime_type = "image/png"});
//   URLAttachment b = co_await URLAttachment::aio().create("https://cdn.example/cat.png");
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tazu/inference/schema/attachment/attachment.hpp"

namespace tazu::inference::schema::attachment {

class URLAttachment : public Attachment {
 public:
  struct Params {
    std::optional<std::string> url;
    // Empty: probed from the URL.
    std::string mime_type;
    // Empty: from the MIME type table, with a leading dot.
    std::string extension;
    std::optional<Json> metadata;
    // The caller's transport for the probe (never closed); none makes one.
    std::shared_ptr<net::HttpClient> http_client;
  };

  // Raises ValidationError (an invalid-value error) for a rejected URL or a
  // bad field, core::RuntimeError when both probe requests failed.
  explicit URLAttachment(Params params);

  // The mapping form, completed by _populate_defaults, then validated.
  static URLAttachment from_json(Json input, std::shared_ptr<net::HttpClient> http_client = nullptr);

  // The pre-validation step: metadata default, URL check, MIME probe and
  // extension lookup, written into `input` itself. Not a mapping: unchanged.
  static Json& _populate_defaults(Json& input, std::shared_ptr<net::HttpClient> http_client = nullptr);
  // Blocking probe (see detail::detect_mime_type).
  static std::string _detect_mime_type(const std::string& url,
                                       std::shared_ptr<net::HttpClient> http_client = nullptr);
  // One blocking probe request: (lower-cased Content-Type, true) or ("", false).
  static std::pair<std::string, bool> _fetch_content_type(
      const std::string& url, bool head = true,
      std::shared_ptr<net::HttpClient> http_client = nullptr);
  static std::string _parse_content_type(const std::optional<std::string>& value);

  static _URLAttachmentAIO<URLAttachment> aio() { return {}; }

  // Leaves out data and filename.
  Json to_json() const override;
  // URLAttachment(url=..., mime_type=..., metadata=...), the URL in full.
  std::string repr() const override;
  std::string_view class_name() const override { return "URLAttachment"; }

  // Every field empty, no URL (awaitable results and containers need one).
  URLAttachment() = default;
};

}  // namespace tazu::inference::schema::attachment
