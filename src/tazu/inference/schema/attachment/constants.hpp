// Constants of the attachment family: data URL and Content-Type separators,
// the fallback MIME type of URL probes, the representation's hex length, the
// ranged-GET headers, field names and the HTTP settings of fetches and probes.
//   "data:" + att.mime_type + std::string(DATA_URL_SEPARATOR) + att.to_base64();
//   HTTPConfig::TIMEOUT;  // seconds, per connect and per wait
#pragma once
#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

namespace tazu::inference::schema::attachment {

inline constexpr std::string_view CONTENT_TYPE_PARAM_SEPARATOR = ";";
inline constexpr std::string_view DATA_URL_SEPARATOR = ";base64,";
inline constexpr std::string_view DEFAULT_MIME_TYPE = "application/octet-stream";
inline constexpr std::size_t HEX_REPR_LENGTH = 10;
// Headers of the ranged GET probe: the first byte only.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 1> GET_REQUEST_HEADERS = {
    {{"Range", "bytes=0-0"}}};

namespace constants {

// Field names for model validators.
struct Key {
  static constexpr std::string_view METADATA = "metadata";
  static constexpr std::string_view URL = "url";
  static constexpr std::string_view MIME_TYPE = "mime_type";
  static constexpr std::string_view EXTENSION = "extension";
};

// HTTP request configuration constants.
struct HTTPConfig {
  static constexpr std::string_view HEADER_CONTENT_TYPE = "Content-Type";
  static constexpr std::string_view METHOD_HEAD = "HEAD";
  static constexpr std::string_view METHOD_GET = "GET";
  static constexpr int TIMEOUT = 5;  // seconds
};

}  // namespace constants

using constants::HTTPConfig;
using constants::Key;

}  // namespace tazu::inference::schema::attachment
