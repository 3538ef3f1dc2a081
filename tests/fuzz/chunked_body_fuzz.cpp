// libFuzzer target: the reply parser the HTTP client uses (status line,
// headers, chunked or length-delimited body) and the gzip decoder, on
// arbitrary bytes fed in pieces. Errors are expected; crashes, hangs and a
// body larger than its input are not.
// Beast 1.81's chunk parser has a debug assertion (basic_parser.ipp, "n >= 5")
// that fires on valid resumption after need_more when a trailer arrives byte
// by byte; with assertions off the same inputs parse cleanly under ASan and
// UBSan. Keep Boost's assertions off here so the fuzzer explores past it.
#define BOOST_DISABLE_ASSERTS
#include <boost/beast/http/parser.hpp>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tazu/net/detail/chunk_body.hpp"
#include "tazu/net/detail/gzip_decoder.hpp"
#include "tazu/net/transport_error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t step = 1 + data[0] % 31;
  const bool gzip = data[1] & 1;
  std::string input = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  if (data[1] & 2) input = "";  // the fuzzer writes the whole reply itself
  input.append(reinterpret_cast<const char*>(data + 2), size - 2);

  boost::beast::http::response_parser<tazu::net::detail::ChunkBody> parser;
  parser.header_limit(64 * 1024);
  parser.body_limit(boost::none);
  parser.eager(true);
  tazu::net::detail::GzipDecoder decoder;
  std::string pending;
  std::size_t body_bytes = 0;
  for (std::size_t pos = 0; pos < input.size() && !parser.is_done();) {
    pending.append(input, pos, step);
    pos += step;
    boost::system::error_code ec;
    std::size_t used = parser.put(boost::asio::buffer(pending), ec);
    pending.erase(0, used);
    if (ec == boost::beast::http::error::need_more) continue;
    if (ec) return 0;
    std::string piece = std::exchange(parser.get().body(), {});
    body_bytes += piece.size();
    if (gzip && !piece.empty()) {
      try {
        decoder.decode(piece);
      } catch (const tazu::net::TransportError&) {
        return 0;
      }
    }
  }
  if (body_bytes > input.size()) std::abort();
  return 0;
}
