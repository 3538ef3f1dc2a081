// Asynchronous named constructors of an attachment class, reached through the
// class's `aio()`: the file or body is read without blocking the caller's
// event loop, then the record is built by that class's own constructors:
//   Attachment a = co_await Attachment::aio().from_path("docs/report.pdf");
//   URLAttachment u = co_await URLAttachment::aio().create("https://cdn.example/x.png");
// Namespaces hold nothing but their class; any number of calls may run at once.
#pragma once
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "tazu/core/awaitable.hpp"
#include "tazu/core/concurrency.hpp"
#include "tazu/core/exceptions.hpp"
#include "tazu/core/json.hpp"
#include "tazu/inference/schema/attachment/detail/fetch.hpp"

namespace tazu::inference::schema::attachment {

namespace detail {
// Reads a whole file; core::OSError when it cannot be read.
Bytes read_file(const std::string& path);

template <class Cls, class Result>
core::Awaitable<Result> aio_from_path(std::string path, std::string name,
                                      std::optional<Json> metadata) {
  Bytes bytes = co_await core::asyncify(&read_file, path);
  co_return Cls::from_bytes(std::move(bytes), std::move(name), std::move(metadata));
}
}  // namespace detail

// The asynchronous constructors bound to attachment class `Cls`.
template <class Cls>
class _AttachmentAIO {
 public:
  using Result = decltype(Cls::from_bytes(Bytes{}, std::nullopt, std::nullopt));

  // One GET (redirects followed and checked, 5-second waits, capped body);
  // raises for a status of 400 or more. `url` of the result is `url`.
  core::Awaitable<Result> from_url(std::string url, std::optional<std::string> filename = std::nullopt,
                                   std::optional<Json> metadata = std::nullopt,
                                   std::shared_ptr<net::HttpClient> http_client = nullptr) const {
    std::string body = co_await detail::fetch_body(url, std::move(http_client));
    std::string name = filename && !filename->empty() ? *filename : Cls::_parse_filename(url);
    Result out = Cls::from_bytes(Bytes(body.begin(), body.end()), std::move(name), std::move(metadata));
    out.url = url;
    co_return out;
  }

  // Reads the file on a worker thread.
  core::Awaitable<Result> from_path(std::string path, std::optional<std::string> filename = std::nullopt,
                                    std::optional<Json> metadata = std::nullopt) const {
    std::string name = filename && !filename->empty() ? *filename : Cls::_parse_filename(path);
    return detail::aio_from_path<Cls, Result>(std::move(path), std::move(name), std::move(metadata));
  }
};

// Adds `create` for URL attachment classes.
template <class Cls>
class _URLAttachmentAIO : public _AttachmentAIO<Cls> {
 public:
  // Validates the URL (no request for a rejected one), probes the MIME type
  // without blocking unless `mime_type` is given and not empty, then builds
  // the record, whose own validation then sends nothing.
  core::Awaitable<Cls> create(std::string url, std::optional<std::string> filename = std::nullopt,
                              std::optional<std::string> mime_type = std::nullopt,
                              std::optional<std::string> extension = std::nullopt,
                              std::optional<Json> metadata = std::nullopt,
                              std::shared_ptr<net::HttpClient> http_client = nullptr) const {
    detail::check_url(url);
    std::string type = mime_type.value_or("");
    if (type.empty()) type = co_await detail::detect_mime_type(url, http_client);
    Json input = Json::object();
    input["url"] = url;
    input["mime_type"] = type;
    input["filename"] = filename.value_or("");
    input["metadata"] = metadata && !metadata->is_null() && !metadata->empty() ? *metadata : Json::object();
    input["extension"] = extension.value_or("");
    co_return Cls::from_json(std::move(input), std::move(http_client));
  }
};

}  // namespace tazu::inference::schema::attachment
