// The check every URL passes before the library fetches it: http or https, a
// host, no whitespace or control characters, and no host that names this
// machine or a private network by a literal address. Names are not resolved.
//   if (!core::is_valid_url(url)) throw core::ValueError("Invalid URL.");
#pragma once
#include <string_view>

namespace tazu::core {

// True for a well-formed absolute http or https URL (scheme in any case) whose
// host is not refused. Refused hosts: "localhost" and names under
// ".localhost"; numeric IPv4 hosts (every form the system resolver reads as
// one, such as 127.1 or 0x7f.0.0.1) in 0.0.0.0/8, 10/8, 127/8, 169.254/16,
// 172.16/12 or 192.168/16; bracketed IPv6 hosts that are unspecified, loopback,
// link-local (fe80::/10), site-local (fec0::/10), unique-local (fc00::/7), or
// IPv4-mapped/compatible forms of a refused IPv4 address; any zone identifier.
// Also false for: whitespace (Unicode) or control characters anywhere, broken
// UTF-8, a backslash or "%" in the host part, an empty host, a bad port.
// Pure; safe to call from any thread.
bool is_valid_url(std::string_view url);

}  // namespace tazu::core
