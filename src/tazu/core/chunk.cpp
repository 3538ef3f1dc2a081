/*
 * Builds the log text of a Chunk: content is cut to 100 code points, both text fields are
 * single-quoted with escapes, and metadata is dumped as compact JSON.
 */
#include "tazu/core/chunk.hpp"

#include <cstdio>

namespace tazu::core {
namespace {

constexpr std::size_t kMaxPreviewCodePoints = 100;

// The first `limit` code points of UTF-8 text; true in `cut` when text was dropped.
std::string prefix_code_points(const std::string& text, std::size_t limit, bool& cut) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Counts lead bytes only (any byte not of the form 10xxxxxx), so a cut lands before a
    // character's first byte, never inside one.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // The check comes before counting, so text with exactly limit code points is returned whole
      // with cut false.
      if (count == limit) {
        cut = true;
        return text.substr(0, i);
      }
      ++count;
    }
  }
  cut = false;
  return text;
}

std::string single_quoted(const std::string& text) {
  std::string out = "'";
  for (char ch : text) {
    switch (ch) {
      case '\'': out += "\\'"; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += ch;
    }
  }
  return out + "'";
}

}  // namespace

std::string Chunk::debug_string() const {
  bool cut = false;
  std::string preview = prefix_code_points(content, kMaxPreviewCodePoints, cut);
  if (cut) preview += "...";
  std::string score_text = "None";
  if (score) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", *score);
    score_text = buf;
  }
  return "Chunk(id=" + single_quoted(id) + ", content=" + single_quoted(preview) +
         ", metadata=" + metadata.dump(-1, ' ', false, Json::error_handler_t::replace) +
         ", score=" + score_text + ")";
}

std::ostream& operator<<(std::ostream& os, const Chunk& chunk) {
  return os << chunk.debug_string();
}

}  // namespace tazu::core
