// A multipart/form-data request body built in memory: text fields and files.
// Use it for file uploads; pass body() and content_type() to an HttpRequest.
//   net::MultipartBody form;
//   form.add_field("purpose", "batch");
//   form.add_file("file", "input.jsonl", "application/jsonl", bytes);
//   req.headers.set("Content-Type", form.content_type()); req.body = form.body();
#pragma once
#include <string>
#include <string_view>

#include "tazu/core/json.hpp"

namespace tazu::net {

class MultipartBody {
 public:
  // A random boundary that cannot occur in the parts by chance.
  MultipartBody();
  // A fixed boundary (tests); it must not occur in any part.
  explicit MultipartBody(std::string boundary);

  // Names and file names are quoted; '"', CR and LF in them are escaped.
  void add_field(std::string_view name, std::string_view value);
  void add_file(std::string_view name, std::string_view filename, std::string_view content_type,
                std::string_view data);
  void add_file(std::string_view name, std::string_view filename, std::string_view content_type,
                const Bytes& data);

  // "multipart/form-data; boundary=..."
  std::string content_type() const;
  // The encoded body, with the closing boundary.
  std::string body() const;
  const std::string& boundary() const noexcept { return boundary_; }

 private:
  std::string boundary_;
  std::string parts_;
};

}  // namespace tazu::net
