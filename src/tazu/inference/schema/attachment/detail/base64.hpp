// Standard base64 (RFC 4648, padded) for attachment data, with a decoder that
// skips line breaks and blanks but refuses what would corrupt the bytes.
//   std::string text = detail::base64_encode(bytes);
//   Bytes back = detail::base64_decode(text);  // core::ValueError on bad input
#pragma once
#include <string>
#include <string_view>

#include "tazu/core/json.hpp"

namespace tazu::inference::schema::attachment::detail {

std::string base64_encode(const Bytes& data);

// Characters outside the alphabet (line breaks, blanks) are skipped. Raises
// core::ValueError for wrong padding, for non-ASCII text, and for the URL-safe
// characters "-" and "_", which would otherwise be dropped into wrong bytes.
Bytes base64_decode(std::string_view text);

}  // namespace tazu::inference::schema::attachment::detail
