// URI references for schema identifiers: RFC 3986 parsing, resolution of a
// reference against a base, and splitting off the fragment.
// Use it to turn `$id`, `$ref` and `$schema` values into absolute identifiers:
//   std::string abs = detail::resolve_uri("http://x/a/b.json", "../c.json#/d");
//   auto [doc, fragment] = detail::split_fragment(abs);
#pragma once
#include <string>
#include <string_view>
#include <utility>

namespace tazu::json::detail {

// Resolves `reference` against `base` (RFC 3986 section 5.2) and normalises
// the result: lower-case scheme and host, dot segments removed, an empty
// trailing fragment dropped. An empty base leaves relative references as given.
std::string resolve_uri(std::string_view base, std::string_view reference);

// Splits "doc#frag" into {"doc", "frag"}; the fragment is empty when absent.
std::pair<std::string, std::string> split_fragment(std::string_view uri);

// Percent-decodes a URI component ("%25" -> "%"). Malformed escapes stay as is.
std::string percent_decode(std::string_view text);

}  // namespace tazu::json::detail
