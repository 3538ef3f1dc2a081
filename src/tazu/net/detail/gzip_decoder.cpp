/*
 * Wraps one zlib inflate stream that persists across decode calls, so a body split at any byte
 * still decodes. Each call returns the bytes produced so far, and finish checks at the end of the
 * body that the last member closed.
 */
#include "tazu/net/detail/gzip_decoder.hpp"

#include <zlib.h>

#include "tazu/net/transport_error.hpp"

namespace tazu::net::detail {

struct GzipDecoder::State {
  z_stream z{};
  bool ended = false;     // the last member's end was seen
  bool any_input = false;
};

GzipDecoder::GzipDecoder() : state_(std::make_unique<State>()) {
  // Window bits 15 plus 32 let zlib detect a gzip or zlib header by itself, which is how one
  // decoder serves both gzip and deflate.
  if (inflateInit2(&state_->z, 15 + 32) != Z_OK) {
    throw TransportError(TransportErrorKind::DecodingError, "Cannot start gzip decoding.");
  }
}

GzipDecoder::~GzipDecoder() { inflateEnd(&state_->z); }

std::string GzipDecoder::decode(std::string_view input) {
  std::string out;
  auto& z = state_->z;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  z.avail_in = static_cast<uInt>(input.size());
  if (!input.empty()) state_->any_input = true;
  char buf[16384];
  while (z.avail_in > 0) {
    if (state_->ended) {
      // Another gzip member follows (concatenated members are legal).
      if (inflateReset(&z) != Z_OK) {
        throw TransportError(TransportErrorKind::DecodingError, "Corrupt gzip data in reply body.");
      }
      state_->ended = false;
    }
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    int rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
    if (rc == Z_STREAM_END) {
      state_->ended = true;
    } else if (rc == Z_BUF_ERROR && z.avail_out != 0) {
      break;  // needs more input
    } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
      throw TransportError(TransportErrorKind::DecodingError, "Corrupt gzip data in reply body.");
    }
  }
  // Drain output still pending inside zlib.
  while (!state_->ended) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    int rc = inflate(&z, Z_NO_FLUSH);
    std::size_t produced = sizeof buf - z.avail_out;
    out.append(buf, produced);
    if (rc == Z_STREAM_END) {
      state_->ended = true;
      break;
    }
    if (rc != Z_OK || produced == 0) break;
  }
  return out;
}

void GzipDecoder::finish() {
  // A body that was never fed a byte passes.
  if (state_->any_input && !state_->ended) {
    throw TransportError(TransportErrorKind::DecodingError, "Reply body ended inside gzip data.");
  }
}

}  // namespace tazu::net::detail
