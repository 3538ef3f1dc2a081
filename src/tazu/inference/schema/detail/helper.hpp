// Log-safe text: cut a text for a log line, and reduce a URL to scheme, host,
// port and path with its user information masked and query and fragment gone.
// Every log line or error message that shows a caller's URL goes through it:
//   log.warning("HEAD request failed for URL: " + detail::redact_url(url));
//   detail::truncate_text("abcdef", 3);  // "abc..."
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tazu::inference::schema::detail {

// Appended where truncate_text cuts (three full stops).
inline constexpr std::string_view ELLIPSIS = "...";
// Stands in for the user information of a URL.
inline constexpr std::string_view ASTERISK = "***";

// `value` when it has at most `max_length` code points, else its first
// `max_length` code points followed by "..." (not counted in the limit).
std::string truncate_text(std::string_view value, std::size_t max_length);

// scheme "://" ["***@"] host [":" port] path, cut by truncate_text. Never
// raises: text that does not parse comes back with its user information
// masked, cut the same way.
std::string redact_url(std::string_view url, std::size_t max_length = 50);

}  // namespace tazu::inference::schema::detail
