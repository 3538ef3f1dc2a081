// Incremental gzip/zlib ("Content-Encoding: gzip" or "deflate") decoding of
// a reply body fed in pieces of any size. Corrupt or truncated data raises
// net::TransportError (DecodingError).
//   detail::GzipDecoder dec;  std::string out = dec.decode(piece);  dec.finish();
#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace tazu::net::detail {

class GzipDecoder {
 public:
  GzipDecoder();
  ~GzipDecoder();
  GzipDecoder(const GzipDecoder&) = delete;
  GzipDecoder& operator=(const GzipDecoder&) = delete;

  std::string decode(std::string_view input);
  // Raises DecodingError when the compressed stream stopped before its end.
  void finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tazu::net::detail
