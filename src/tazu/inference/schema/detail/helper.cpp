/*
 * Builds log-safe text. split breaks a URL into a lowercased scheme and host, a port, a flag for
 * user information, and a path without query, fragment or last-segment parameters. redact_url
 * rebuilds the URL from only those parts and then cuts it with truncate_text. Text that has no
 * scheme, or that split rejects by throwing, falls back to mask_user_info, which replaces
 * everything between the scheme separator and the last '@' with the asterisks.
 */
#include "tazu/inference/schema/detail/helper.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <stdexcept>

#include "tazu/core/utf8.hpp"

namespace tazu::inference::schema::detail {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool is_scheme_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Schemes whose last path segment may carry ";parameters".
bool uses_params(std::string_view scheme) {
  // The match is exact, so the scheme must already be lowercased, as split does before calling
  // this.
  static constexpr std::array<std::string_view, 14> kSchemes = {
      "ftp", "hdl", "prospero", "http", "imap", "https", "shttp",
      "rtsp", "rtspu", "sip", "sips", "mms", "sftp", "tel"};
  return std::find(kSchemes.begin(), kSchemes.end(), scheme) != kSchemes.end();
}

struct SplitUrl {
  std::string scheme;
  bool has_user_info = false;
  std::optional<std::string> host;
  std::optional<unsigned> port;
  std::string path;
};

// Splits as a standard URL parser does; throws std::invalid_argument on a bad
// port or an unbalanced bracket.
SplitUrl split(std::string_view url) {
  SplitUrl out;
  std::string_view rest = url;
  // A scheme is taken only when the text before the first colon starts with a letter and holds
  // only letters, digits, '+', '-' or '.'; otherwise the whole text is read as authority-less
  // path.
  auto colon = url.find(':');
  if (colon != std::string_view::npos && colon > 0 &&
      std::isalpha(static_cast<unsigned char>(url[0])) &&
      std::all_of(url.begin(), url.begin() + colon, is_scheme_char)) {
    out.scheme = lower(url.substr(0, colon));
    rest = url.substr(colon + 1);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    auto end = rest.find_first_of("/?#");
    std::string_view netloc = rest.substr(0, end);
    // When no '/', '?' or '#' follows the authority, nothing is left for the path.
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    bool open = netloc.find('[') != std::string_view::npos;
    bool close = netloc.find(']') != std::string_view::npos;
    if (open != close) throw std::invalid_argument("Invalid IPv6 URL");
    std::string_view hostinfo = netloc;
    // The last '@' divides user information from host, so an '@' inside a password stays in the
    // user part.
    auto at = netloc.rfind('@');
    if (at != std::string_view::npos) {
      std::string_view userinfo = netloc.substr(0, at);
      hostinfo = netloc.substr(at + 1);
      auto sep = userinfo.find(':');
      std::string_view user = userinfo.substr(0, sep);
      std::string_view password =
          sep == std::string_view::npos ? std::string_view{} : userinfo.substr(sep + 1);
      // A bare '@' or ':@' leaves the flag unset, so no mask is added for it.
      out.has_user_info = !user.empty() || !password.empty();
    }
    std::string_view host;
    std::string_view port_text;
    // Example: for '[::1]:8080' the host becomes '::1' and the port text '8080'.
    if (hostinfo.starts_with('[')) {
      auto rb = hostinfo.find(']');
      if (rb == std::string_view::npos) throw std::invalid_argument("Invalid IPv6 URL");
      host = hostinfo.substr(1, rb - 1);
      std::string_view after = hostinfo.substr(rb + 1);
      if (after.starts_with(':')) port_text = after.substr(1);
    } else {
      auto pc = hostinfo.find(':');
      host = hostinfo.substr(0, pc);
      if (pc != std::string_view::npos) port_text = hostinfo.substr(pc + 1);
    }
    if (!host.empty()) out.host = lower(host);
    if (!port_text.empty()) {
      // Allowing at most five digits keeps stoul in range; '70000' passes this check and is
      // rejected by the next one.
      if (port_text.size() > 5 ||
          !std::all_of(port_text.begin(), port_text.end(),
                       [](char c) { return c >= '0' && c <= '9'; })) {
        throw std::invalid_argument("Port could not be cast to integer value");
      }
      unsigned port = static_cast<unsigned>(std::stoul(std::string(port_text)));
      if (port > 65535) throw std::invalid_argument("Port out of range 0-65535");
      out.port = port;
    }
  }
  std::string_view path = rest.substr(0, rest.find_first_of("?#"));
  if (uses_params(out.scheme)) {
    auto slash = path.rfind('/');
    // Only the last segment loses its parameters: for an http path '/a;x/b;y' the result is
    // '/a;x/b'.
    auto semi = path.find(';', slash == std::string_view::npos ? 0 : slash);
    if (semi != std::string_view::npos) path = path.substr(0, semi);
  }
  out.path = std::string(path);
  return out;
}

std::string mask_user_info(std::string_view url) {
  auto at = url.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  auto sep = url.find("://");
  std::size_t start = sep == std::string_view::npos ? 0 : sep + 3;
  // When '://' appears only after the '@', masking starts at the beginning of the text.
  if (start > at) start = 0;
  // Example: 'user:pw@host/x' has no '://', so it becomes '***@host/x'.
  return std::string(url.substr(0, start)) + std::string(ASTERISK) + std::string(url.substr(at));
}

}  // namespace

std::string truncate_text(std::string_view value, std::size_t max_length) {
  // Counts code points, not bytes; the ellipsis is added after the cut, so the result can be three
  // characters longer than max_length.
  if (core::utf8::length(value) <= max_length) return std::string(value);
  return core::utf8::truncate(value, max_length) + std::string(ELLIPSIS);
}

std::string redact_url(std::string_view url, std::size_t max_length) {
  try {
    SplitUrl parts = split(url);
    if (parts.scheme.empty()) return truncate_text(mask_user_info(url), max_length);
    std::string netloc = parts.host.value_or("");
    if (parts.port && *parts.port != 0) netloc += ":" + std::to_string(*parts.port);
    if (parts.has_user_info) netloc = std::string(ASTERISK) + "@" + netloc;
    return truncate_text(parts.scheme + "://" + netloc + parts.path, max_length);
  } catch (const std::exception&) {
    // Any standard exception from split lands here, so the function returns masked text instead of
    // raising.
    return truncate_text(mask_user_info(url), max_length);
  }
}

}  // namespace tazu::inference::schema::detail
