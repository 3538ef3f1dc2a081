#include "tazu/net/multipart_body.hpp"

#include <random>

namespace tazu::net {
namespace {

std::string quote(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '"') out += "%22";
    else if (c == '\r') out += "%0D";
    else if (c == '\n') out += "%0A";
    else out.push_back(c);
  }
  return out;
}

std::string strip_crlf(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != '\r' && c != '\n') out.push_back(c);
  }
  return out;
}

}  // namespace

MultipartBody::MultipartBody() {
  static constexpr char kAlphabet[] = "0123456789abcdef";
  std::random_device rd;
  std::mt19937_64 gen(rd());
  boundary_ = "tazu-";
  for (int i = 0; i < 32; ++i) boundary_.push_back(kAlphabet[gen() % 16]);
}

MultipartBody::MultipartBody(std::string boundary) : boundary_(std::move(boundary)) {}

void MultipartBody::add_field(std::string_view name, std::string_view value) {
  parts_ += "--" + boundary_ + "\r\nContent-Disposition: form-data; name=\"" + quote(name) +
            "\"\r\n\r\n";
  parts_ += value;
  parts_ += "\r\n";
}

void MultipartBody::add_file(std::string_view name, std::string_view filename,
                             std::string_view content_type, std::string_view data) {
  parts_ += "--" + boundary_ + "\r\nContent-Disposition: form-data; name=\"" + quote(name) +
            "\"; filename=\"" + quote(filename) + "\"\r\nContent-Type: " +
            strip_crlf(content_type.empty() ? "application/octet-stream" : content_type) +
            "\r\n\r\n";
  parts_ += data;
  parts_ += "\r\n";
}

void MultipartBody::add_file(std::string_view name, std::string_view filename,
                             std::string_view content_type, const Bytes& data) {
  add_file(name, filename, content_type,
           std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::string MultipartBody::content_type() const {
  return "multipart/form-data; boundary=" + boundary_;
}

std::string MultipartBody::body() const { return parts_ + "--" + boundary_ + "--\r\n"; }

}  // namespace tazu::net
