// Tells whether a text is a base64-encoded media file: strict base64 whose
// decoded bytes sniff (libmagic) as an allowed MIME type gives the bytes; any
// other text comes back unchanged.
//   auto v = utils::base64_to_bytes(text);   // std::variant<Bytes, std::string>
//   if (auto* bytes = std::get_if<Bytes>(&v)) attach(*bytes);
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tazu/core/json.hpp"

namespace tazu::inference::utils {

// The default allowed patterns: "image/*", "audio/*", "video/*".
inline constexpr std::array<std::string_view, 3> DEFAULT_BASE64_ALLOWED_MIMETYPES = {"image/*", "audio/*", "video/*"};
std::vector<std::string> default_base64_allowed_mimetypes();

// `value` must be a JSON string (else core::ValueError "Input must be a
// string."). Strict RFC 4648 base64 (standard alphabet, closing padding, no
// whitespace) is decoded; with `allowed_mimetypes` nullopt the bytes are
// returned unsniffed, otherwise only when the sniffed type matches a pattern
// (shell wildcards *, ?, [..] and [!..], case-sensitive, whole type).
// Everything else returns the text; nothing else raises. Thread-safe.
std::variant<Bytes, std::string> base64_to_bytes(
    const Json& value,
    const std::optional<std::vector<std::string>>& allowed_mimetypes = default_base64_allowed_mimetypes());

}  // namespace tazu::inference::utils
