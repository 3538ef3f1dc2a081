// MIME type and extension detection for attachment bytes: a table of file
// signatures first, then libmagic (one handle per thread), and the system's
// MIME-type-to-extension table (with a built-in table for common types).
//   auto sniffed = detail::sniff(bytes);            // {"image/png", "png"} or nothing
//   std::string mime = detail::magic_mime_type(bytes);
//   detail::guess_extension("image/png");          // ".png"
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "tazu/core/json.hpp"

namespace tazu::inference::schema::attachment::detail {

struct Sniffed {
  std::string mime_type;
  std::string extension;  // without a dot
};

// The type of a well-known file signature at the start of `data`, or nothing.
std::optional<Sniffed> sniff(const Bytes& data);

// libmagic's type/subtype for the buffer. Raises core::RuntimeError when the
// magic database cannot be loaded.
std::string magic_mime_type(const Bytes& data);

// The extension, with its leading dot, for a MIME type (compared without
// regard to case, parameters included), or nothing.
std::optional<std::string> guess_extension(std::string_view mime_type);

}  // namespace tazu::inference::schema::attachment::detail
