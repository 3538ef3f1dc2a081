/*
 * Decides whether a URL may be fetched. is_valid_url checks the characters and syntax, strips the
 * scheme, userinfo and port, and passes the bare host to host_allowed. host_allowed judges
 * bracketed hosts with inet_pton and refused_ipv6. Other hosts are judged by name, and when
 * inet_aton reads them as IPv4, by refused_ipv4. No DNS lookups are made, so a name that resolves
 * to a private address still passes.
 */
#include "tazu/core/url_validation.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <string>

#include "tazu/core/utf8.hpp"

namespace tazu::core {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool refused_ipv4(std::uint32_t a) {  // host byte order
  const auto in = [a](std::uint32_t net, int bits) {
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    return (a & mask) == net;
  };
  return in(0x00000000, 8) ||   // "this network", includes 0.0.0.0
         in(0x0A000000, 8) ||   // 10/8
         in(0x7F000000, 8) ||   // loopback
         in(0xA9FE0000, 16) ||  // link-local
         in(0xAC100000, 12) ||  // 172.16/12
         in(0xC0A80000, 16);    // 192.168/16
}

// An address whose first ten bytes are zero may embed an IPv4 address in its last four bytes. That
// address is judged as IPv4.
bool refused_ipv6(const std::array<std::uint8_t, 16>& b) {
  bool first_ten_zero = true;
  for (int i = 0; i < 10; ++i) first_ten_zero = first_ten_zero && b[i] == 0;
  const std::uint32_t tail = (std::uint32_t{b[12]} << 24) | (std::uint32_t{b[13]} << 16) |
                             (std::uint32_t{b[14]} << 8) | b[15];
  if (first_ten_zero && b[10] == 0xFF && b[11] == 0xFF) return refused_ipv4(tail);  // ::ffff:a.b.c.d
  if (first_ten_zero && b[10] == 0 && b[11] == 0) {
    // ::, ::1 and the deprecated IPv4-compatible ::a.b.c.d
    return tail <= 1 || refused_ipv4(tail);
  }
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return true;  // fe80::/10 link-local
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) return true;  // fec0::/10 site-local
  if ((b[0] & 0xFE) == 0xFC) return true;                  // fc00::/7 unique-local
  return false;
}

// Bytes 0x80 and up are allowed, so UTF-8 host names pass. ':', '%', '@' and '[' are rejected.
bool is_reg_name_char(unsigned char c) {
  return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == '_' || c == '~';
}

bool valid_port(std::string_view port) {
  // At most five digits keeps `value` at or below 99999, so it cannot overflow. An empty port
  // gives 0 and is accepted, and 65536 is rejected.
  if (port.size() > 5) return false;
  std::uint32_t value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value <= 65535;
}

bool host_allowed(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    // "[]" is too short.
    if (host.size() < 3 || host.back() != ']') return false;
    const std::string literal(host.substr(1, host.size() - 2));
    std::array<std::uint8_t, 16> bytes{};
    // inet_pton rejects zone identifiers such as "%eth0" and anything that is not a full IPv6
    // literal.
    if (inet_pton(AF_INET6, literal.c_str(), bytes.data()) != 1) return false;
    return !refused_ipv6(bytes);
  }
  for (char c : host) {
    if (!is_reg_name_char(static_cast<unsigned char>(c))) return false;
  }
  std::string name;
  for (char c : host) name.push_back(lower(c));
  while (!name.empty() && name.back() == '.') name.pop_back();
  if (name.empty()) return false;
  if (name == "localhost" ||
      (name.size() > 10 && name.compare(name.size() - 10, 10, ".localhost") == 0)) {
    return false;
  }
  // Every form the resolver would read as a numeric IPv4 address.
  in_addr addr{};
  // inet_aton also reads short and hex forms, for example "127.1" gives 0x7F000001. ntohl converts
  // to the host order that refused_ipv4 expects.
  if (inet_aton(name.c_str(), &addr) != 0) return !refused_ipv4(ntohl(addr.s_addr));
  return true;
}

}  // namespace

bool is_valid_url(std::string_view url) {
  // No whitespace, no control characters, well-formed UTF-8.
  for (std::size_t pos = 0; pos < url.size();) {
    const utf8::Decoded d = utf8::decode(url, pos);
    if (!d.valid) return false;
    const char32_t c = d.code_point;
    // Rejects C0 controls, DEL, C1 controls (0x80–0x9F) and every code point is_space accepts.
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || utf8::is_space(c)) return false;
    pos += d.size;
  }
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme;
  // The scheme is lowercased, so "HTTPS:" passes.
  for (char c : url.substr(0, colon)) scheme.push_back(lower(c));
  if (scheme != "http" && scheme != "https") return false;
  std::string_view rest = url.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return false;
  rest.remove_prefix(2);
  // The authority ends at the first '/', '?' or '#', or runs to the end of the URL.
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('\\') != std::string_view::npos) return false;
  const std::size_t at = authority.rfind('@');
  const std::string_view host_port =
      at == std::string_view::npos ? authority : authority.substr(at + 1);
  std::string_view host = host_port;
  if (!host_port.empty() && host_port.front() == '[') {
    const std::size_t close = host_port.find(']');
    if (close == std::string_view::npos) return false;
    host = host_port.substr(0, close + 1);
    const std::string_view after = host_port.substr(close + 1);
    // After ']' only nothing or ":port" may follow.
    if (!after.empty() && (after.front() != ':' || !valid_port(after.substr(1)))) return false;
  } else if (const std::size_t c = host_port.find(':'); c != std::string_view::npos) {
    host = host_port.substr(0, c);
    if (!valid_port(host_port.substr(c + 1))) return false;
  }
  return host_allowed(host);
}

}  // namespace tazu::core
