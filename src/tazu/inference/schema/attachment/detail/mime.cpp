/*
 * Identifies file types from bytes and maps MIME types to extensions. sniff compares the start of
 * the data with fixed signatures and falls back to the brand of an ISO media "ftyp" box.
 * magic_mime_type asks libmagic through a per-thread handle that is opened once. guess_extension
 * looks up a table built on first use from built-in preferred entries plus the system mime.types
 * file.
 */
#include "tazu/inference/schema/attachment/detail/mime.hpp"

#include <magic.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "tazu/core/exceptions.hpp"

namespace tazu::inference::schema::attachment::detail {

namespace {

// False when the data is too short to hold the signature at that offset, so no comparison reads
// past the end.
bool starts(const Bytes& d, std::size_t offset, std::string_view sig) {
  if (d.size() < offset + sig.size()) return false;
  return std::memcmp(d.data() + offset, sig.data(), sig.size()) == 0;
}

std::optional<Sniffed> sniff_iso_media(const Bytes& d) {
  // The check needs "ftyp" at offset 4 and at least 12 bytes, so that the four-byte brand at
  // offset 8 can be read.
  if (!starts(d, 4, "ftyp") || d.size() < 12) return std::nullopt;
  std::string brand(reinterpret_cast<const char*>(d.data()) + 8, 4);
  if (brand == "heic" || brand == "heix") return Sniffed{"image/heic", "heic"};
  if (brand == "mif1" || brand == "msf1") return Sniffed{"image/heif", "heif"};
  if (brand == "avif") return Sniffed{"image/avif", "avif"};
  if (brand == "M4A " || brand == "M4B ") return Sniffed{"audio/mp4", "m4a"};
  if (brand == "qt  ") return Sniffed{"video/quicktime", "mov"};
  if (brand == "3gp4" || brand == "3gp5" || brand == "3g2a") return Sniffed{"video/3gpp", "3gp"};
  // Any other brand is taken as MP4.
  return Sniffed{"video/mp4", "mp4"};
}

class Magic {
 public:
  // A load failure does not raise here: the handle is dropped and the reason kept, and the error
  // surfaces on the first type_of call.
  Magic() : cookie_(magic_open(MAGIC_MIME_TYPE)) {
    // A nullptr path makes libmagic load its default database.
    if (cookie_ == nullptr || magic_load(cookie_, nullptr) != 0) {
      std::string why = cookie_ ? magic_error(cookie_) : "magic_open failed";
      if (cookie_) magic_close(cookie_);
      cookie_ = nullptr;
      error_ = "Cannot load the libmagic database: " + why;
    }
  }
  ~Magic() {
    if (cookie_) magic_close(cookie_);
  }
  Magic(const Magic&) = delete;
  Magic& operator=(const Magic&) = delete;

  std::string type_of(const Bytes& data) {
    if (!cookie_) throw core::RuntimeError(error_);
    // The returned text belongs to libmagic and is copied into the returned std::string.
    const char* result = magic_buffer(cookie_, data.data(), data.size());
    if (result == nullptr) {
      throw core::RuntimeError(std::string("libmagic could not classify the data: ") +
                               (magic_error(cookie_) ? magic_error(cookie_) : "unknown error"));
    }
    return result;
  }

 private:
  magic_t cookie_ = nullptr;
  std::string error_;
};

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

using ExtensionTable = std::unordered_map<std::string, std::string>;

ExtensionTable load_extension_table() {
  // Preferred extensions of common types, kept when the system table lists
  // several (it is alphabetical, so "image/jpeg" would give ".jpe").
  ExtensionTable table = {
      {"application/json", ".json"},  {"application/pdf", ".pdf"},
      {"application/zip", ".zip"},    {"application/gzip", ".gz"},
      {"application/xml", ".xml"},    {"application/octet-stream", ".bin"},
      {"audio/mpeg", ".mp3"},         {"audio/wav", ".wav"},
      {"audio/x-wav", ".wav"},        {"audio/ogg", ".oga"},
      {"audio/flac", ".flac"},        {"audio/mp4", ".m4a"},
      {"image/jpeg", ".jpg"},         {"image/png", ".png"},
      {"image/gif", ".gif"},          {"image/webp", ".webp"},
      {"image/bmp", ".bmp"},          {"image/tiff", ".tiff"},
      {"image/svg+xml", ".svg"},      {"image/heic", ".heic"},
      {"text/plain", ".txt"},         {"text/html", ".html"},
      {"text/csv", ".csv"},           {"text/markdown", ".md"},
      {"video/mp4", ".mp4"},          {"video/webm", ".webm"},
      {"video/quicktime", ".mov"},    {"video/x-msvideo", ".avi"},
  };
  // A missing or unreadable file leaves only the built-in entries.
  std::ifstream in("/etc/mime.types");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string type, ext;
    // Lines without an extension are skipped; only the first extension on a line is used, and the
    // first line for a type wins because emplace keeps existing keys.
    if (!(fields >> type >> ext)) continue;
    table.emplace(lower(type), "." + ext);  // never replaces a preferred entry
  }
  return table;
}

}  // namespace

std::optional<Sniffed> sniff(const Bytes& d) {
  // The checks run in order and the first match wins; the three RIFF forms are told apart by the
  // four bytes at offset 8.
  if (starts(d, 0, "\xFF\xD8\xFF")) return Sniffed{"image/jpeg", "jpg"};
  if (starts(d, 0, "\x89PNG\r\n\x1A\n")) return Sniffed{"image/png", "png"};
  if (starts(d, 0, "GIF87a") || starts(d, 0, "GIF89a")) return Sniffed{"image/gif", "gif"};
  if (starts(d, 0, "RIFF") && starts(d, 8, "WEBP")) return Sniffed{"image/webp", "webp"};
  if (starts(d, 0, "RIFF") && starts(d, 8, "WAVE")) return Sniffed{"audio/x-wav", "wav"};
  if (starts(d, 0, "RIFF") && starts(d, 8, "AVI ")) return Sniffed{"video/x-msvideo", "avi"};
  if (starts(d, 0, std::string_view("II*\0", 4)) || starts(d, 0, std::string_view("MM\0*", 4)))
    return Sniffed{"image/tiff", "tif"};
  // "BM" alone is not enough: byte 14 must also hold one of the six listed values.
  if (starts(d, 0, "BM") && d.size() > 14 &&
      (d[14] == 12 || d[14] == 40 || d[14] == 56 || d[14] == 64 || d[14] == 108 || d[14] == 124))
    return Sniffed{"image/bmp", "bmp"};
  if (starts(d, 0, "%PDF-")) return Sniffed{"application/pdf", "pdf"};
  if (starts(d, 0, "\x1F\x8B\x08")) return Sniffed{"application/gzip", "gz"};
  if (starts(d, 0, "7z\xBC\xAF\x27\x1C")) return Sniffed{"application/x-7z-compressed", "7z"};
  if (starts(d, 0, "PK\x03\x04")) return Sniffed{"application/zip", "zip"};
  if (starts(d, 0, "OggS")) return Sniffed{"audio/ogg", "ogg"};
  if (starts(d, 0, "fLaC")) return Sniffed{"audio/x-flac", "flac"};
  // An ID3 tag or any of three listed two-byte starts counts as MP3.
  if (starts(d, 0, "ID3") || starts(d, 0, "\xFF\xFB") || starts(d, 0, "\xFF\xF3") ||
      starts(d, 0, "\xFF\xF2"))
    return Sniffed{"audio/mpeg", "mp3"};
  // Matroska and WebM share this signature; "webm" within the first 64 bytes selects WebM.
  if (starts(d, 0, "\x1A\x45\xDF\xA3")) {
    std::string_view head(reinterpret_cast<const char*>(d.data()), std::min<std::size_t>(d.size(), 64));
    if (head.find("webm") != std::string_view::npos) return Sniffed{"video/webm", "webm"};
    return Sniffed{"video/x-matroska", "mkv"};
  }
  return sniff_iso_media(d);
}

std::string magic_mime_type(const Bytes& data) {
  // Each thread gets its own handle, loaded on its first call; a failed load makes every later
  // call on that thread raise.
  thread_local Magic magic;
  return magic.type_of(data);
}

std::optional<std::string> guess_extension(std::string_view mime_type) {
  // Built once on the first call; later changes to the system file are not seen.
  static const ExtensionTable table = load_extension_table();
  // The whole value is lower-cased and looked up unchanged, so "text/plain; charset=utf-8" finds
  // no entry.
  auto it = table.find(lower(mime_type));
  if (it == table.end()) return std::nullopt;
  return it->second;
}

}  // namespace tazu::inference::schema::attachment::detail
