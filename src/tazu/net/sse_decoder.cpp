#include "tazu/net/sse_decoder.hpp"

#include <algorithm>
#include <cstring>

namespace tazu::net {

namespace {

// Position of the first CR or LF at or after `from`, or npos.
std::size_t find_line_end(std::string_view s, std::size_t from, std::size_t& next_cr) {
  if (next_cr != std::string_view::npos && next_cr < from) {
    const void* p = std::memchr(s.data() + from, '\r', s.size() - from);
    next_cr = p ? static_cast<const char*>(p) - s.data() : std::string_view::npos;
  }
  const void* lf = std::memchr(s.data() + from, '\n', s.size() - from);
  std::size_t lf_pos = lf ? static_cast<const char*>(lf) - s.data() : std::string_view::npos;
  return std::min(lf_pos, next_cr);
}

}  // namespace

void SseDecoder::feed_impl(std::string_view piece, void* ctx, Callback cb) {
  // A byte-order mark at the very start is not part of the first line; it
  // may arrive split over pieces.
  static constexpr char kBom[] = "\xEF\xBB\xBF";
  while (!started_ && !piece.empty()) {
    if (piece[0] == kBom[bom_matched_]) {
      piece.remove_prefix(1);
      if (++bom_matched_ == 3) started_ = true;
    } else {
      if (bom_matched_ > 0) partial_.assign(kBom, bom_matched_);
      started_ = true;
    }
  }
  std::size_t pos = 0;
  if (skip_lf_ && !piece.empty()) {
    if (piece[0] == '\n') pos = 1;
    skip_lf_ = false;
  }
  const void* cr = std::memchr(piece.data() + pos, '\r', piece.size() - pos);
  std::size_t next_cr = cr ? static_cast<const char*>(cr) - piece.data() : std::string_view::npos;

  auto advance = [&](std::size_t end) {
    pos = end + 1;
    if (piece[end] == '\r') {
      if (pos < piece.size()) {
        if (piece[pos] == '\n') ++pos;
      } else {
        skip_lf_ = true;
      }
    }
  };

  if (!partial_.empty()) {
    std::size_t end = find_line_end(piece, pos, next_cr);
    if (end == std::string_view::npos) {
      partial_.append(piece.substr(pos));
      keep_pending();
      return;
    }
    partial_.append(piece.substr(pos, end - pos));
    line(partial_, true, ctx, cb);
    partial_.clear();
    advance(end);
  }
  while (pos < piece.size()) {
    std::size_t end = find_line_end(piece, pos, next_cr);
    if (end == std::string_view::npos) {
      partial_.assign(piece.substr(pos));
      break;
    }
    line(piece.substr(pos, end - pos), false, ctx, cb);
    advance(end);
  }
  keep_pending();
}

void SseDecoder::finish_impl(void* ctx, Callback cb) {
  if (!partial_.empty()) {
    line(partial_, true, ctx, cb);
    partial_.clear();
  }
  if (data_lines_ > 0) dispatch(ctx, cb);
  data_ = {};
  data_own_.clear();
  data_owned_ = false;
  data_lines_ = 0;
  event_ = {};
  event_own_.clear();
  event_owned_ = false;
  skip_lf_ = false;
  started_ = false;
  bom_matched_ = 0;
}

// Copies the open event's views before the piece they point into goes away.
void SseDecoder::keep_pending() {
  if (data_lines_ > 0 && !data_owned_) {
    data_own_.assign(data_);
    data_ = data_own_;
    data_owned_ = true;
  }
  if (!event_.empty() && !event_owned_) {
    event_own_.assign(event_);
    event_ = event_own_;
    event_owned_ = true;
  }
}

void SseDecoder::line(std::string_view text, bool transient, void* ctx, Callback cb) {
  if (text.empty()) {
    dispatch(ctx, cb);
    return;
  }
  if (text[0] == ':') return;  // comment
  std::string_view field = text, value;
  if (auto colon = text.find(':'); colon != std::string_view::npos) {
    field = text.substr(0, colon);
    value = text.substr(colon + 1);
    if (!value.empty() && value[0] == ' ') value.remove_prefix(1);
  }
  if (field == "data") {
    if (data_lines_ == 0 && !transient) {
      data_ = value;
      data_owned_ = false;
    } else {
      if (!data_owned_) {
        data_own_.assign(data_);
        data_owned_ = true;
      }
      if (data_lines_ > 0) data_own_.push_back('\n');
      data_own_.append(value);
      data_ = data_own_;
    }
    ++data_lines_;
  } else if (field == "event") {
    if (transient) {
      event_own_.assign(value);
      event_ = event_own_;
      event_owned_ = true;
    } else {
      event_ = value;
      event_owned_ = false;
    }
  } else if (field == "id") {
    if (value.find('\0') == std::string_view::npos) last_id_.assign(value);
  } else if (field == "retry") {
    // At most 18 digits fit an int64 without overflow; longer values are ignored.
    bool digits = !value.empty() && value.size() <= 18;
    std::int64_t ms = 0;
    for (char c : digits ? value : std::string_view{}) {
      if (c < '0' || c > '9') {
        digits = false;
        break;
      }
      ms = ms * 10 + (c - '0');
    }
    if (digits) retry_ = ms;
  }
  // Other fields are ignored.
}

void SseDecoder::dispatch(void* ctx, Callback cb) {
  if (data_lines_ > 0) {
    cb(ctx, SseEventView{event_, data_, last_id_});
  }
  data_ = {};
  data_own_.clear();
  data_owned_ = false;
  data_lines_ = 0;
  event_ = {};
  event_own_.clear();
  event_owned_ = false;
}

std::vector<SseEvent> SseDecoder::feed(std::string_view piece) {
  std::vector<SseEvent> out;
  feed(piece, [&](const SseEventView& e) {
    out.push_back({std::string(e.event), std::string(e.data), std::string(e.id)});
  });
  return out;
}

std::vector<SseEvent> SseDecoder::finish() {
  std::vector<SseEvent> out;
  finish([&](const SseEventView& e) {
    out.push_back({std::string(e.event), std::string(e.data), std::string(e.id)});
  });
  return out;
}

}  // namespace tazu::net
