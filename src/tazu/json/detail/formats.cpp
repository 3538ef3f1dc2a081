/*
 * Validates the string forms of JSON Schema format keywords. check_format picks one hand-written
 * parser per format name and lets non-strings and unknown names pass. The parsers share small
 * ASCII class helpers and build on each other: date_time joins full_date and full_time, ipv6 and
 * email reuse ipv4, email falls back on hostname or idn_hostname, and both host checks run labels
 * through ascii_label, which decodes "xn--" labels with punycode_decode and vets them with
 * u_label_ok. Unicode property tests, duration and regex validity go through EcmaRegex patterns,
 * compiled once into function-local statics.
 */
#include "tazu/json/detail/formats.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tazu/core/utf8.hpp"
#include "tazu/json/detail/ecma_regex.hpp"

namespace tazu::json::detail {
namespace {

// ASCII-only classes that do not depend on the locale, so no byte of a multi-byte UTF-8 sequence
// ever matches them.
bool digit(char c) { return c >= '0' && c <= '9'; }
bool hexdigit(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Reads exactly `n` ASCII digits at `pos`.
std::optional<int> digits(std::string_view s, std::size_t pos, std::size_t n) {
  // Checking the bounds first makes a short string fail instead of reading past its end; callers
  // ask for at most 4 digits, which keeps v well inside int.
  if (pos + n > s.size()) return std::nullopt;
  int v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!digit(s[pos + i])) return std::nullopt;
    v = v * 10 + (s[pos + i] - '0');
  }
  return v;
}

// Gregorian rule: 2024 and 2000 are leap years, 1900 and 2023 are not.
bool leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool full_date(std::string_view s) {
  // Only the exact ten-character YYYY-MM-DD shape gets through, so digits() below can read at
  // fixed offsets.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  auto y = digits(s, 0, 4), m = digits(s, 5, 2), d = digits(s, 8, 2);
  if (!y || !m || !d || *m < 1 || *m > 12 || *d < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // February gains a day in leap years, so 2024-02-29 passes (max 29) and 2023-02-29 fails (max
  // 28).
  int max = kDays[*m - 1] + (*m == 2 && leap_year(*y) ? 1 : 0);
  return *d <= max;
}

// RFC 3339 full-time: hh:mm:ss[.frac](Z|+hh:mm|-hh:mm), leap seconds at 23:59 UTC.
bool full_time(std::string_view s) {
  // Nine characters is hh:mm:ss plus at least one offset character.
  if (s.size() < 9 || s[2] != ':' || s[5] != ':') return false;
  auto h = digits(s, 0, 2), mi = digits(s, 3, 2), se = digits(s, 6, 2);
  // A seconds value of 60 is let through here and limited to 23:59 UTC further down.
  if (!h || !mi || !se || *h > 23 || *mi > 59 || *se > 60) return false;
  std::size_t pos = 8;
  if (pos < s.size() && s[pos] == '.') {
    std::size_t start = ++pos;
    while (pos < s.size() && digit(s[pos])) ++pos;
    // A dot needs at least one digit after it, so "12:00:00.Z" fails.
    if (pos == start) return false;
  }
  // The offset is mandatory, so "12:00:00" with nothing after it fails.
  if (pos >= s.size()) return false;
  int offset_minutes = 0;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    if (pos + 1 != s.size()) return false;
  } else if (s[pos] == '+' || s[pos] == '-') {
    // A numeric offset must be exactly "+hh:mm" or "-hh:mm" and must end the string.
    if (s.size() - pos != 6 || s[pos + 3] != ':') return false;
    auto oh = digits(s, pos + 1, 2), om = digits(s, pos + 4, 2);
    if (!oh || !om || *oh > 23 || *om > 59) return false;
    offset_minutes = (*oh * 60 + *om) * (s[pos] == '+' ? 1 : -1);
  } else {
    return false;
  }
  if (*se == 60) {
    // Converts local minutes to UTC and wraps them into 0..1439. "15:59:60-08:00" gives 959 + 480
    // = 1439 (23:59) and passes; "23:59:60+01:00" gives 1439 - 60 = 1379 and fails.
    int utc = ((*h * 60 + *mi - offset_minutes) % 1440 + 1440) % 1440;
    if (utc != 23 * 60 + 59) return false;
  }
  return true;
}

bool date_time(std::string_view s) {
  // Index 10 must be 'T' or 't'; the first ten characters go to full_date and everything after the
  // separator goes to full_time.
  if (s.size() < 11 || (s[10] != 'T' && s[10] != 't')) return false;
  return full_date(s.substr(0, 10)) && full_time(s.substr(11));
}

// Parses a dotted quad. Each part has 1 to 3 digits, no leading zero and a value of at most 255;
// the empty string fails on the first part's zero length.
bool ipv4(std::string_view s) {
  int parts = 0;
  std::size_t pos = 0;
  while (true) {
    std::size_t start = pos;
    int v = 0;
    while (pos < s.size() && digit(s[pos]) && pos - start < 3) v = v * 10 + (s[pos++] - '0');
    std::size_t len = pos - start;
    // "0" is allowed but "01" is not. An empty part, as in "1..2" or a trailing dot, fails on len
    // == 0.
    if (len == 0 || v > 255 || (len > 1 && s[start] == '0')) return false;
    ++parts;
    if (pos == s.size()) break;
    // Rejects a fifth part: "1.2.3.4.5" fails at the dot after the fourth part.
    if (s[pos] != '.' || parts == 4) return false;
    ++pos;
  }
  // Input that ends early, such as "1.2.3", leaves parts at 3.
  return parts == 4;
}

// Counts 16-bit groups of 1 to 4 hex digits and allows at most one "::" compression, which may
// lead, sit inside or trail.
bool ipv6(std::string_view s) {
  if (s.empty()) return false;
  int groups = 0;
  bool compressed = false;
  std::size_t pos = 0;
  // A leading "::" is handled here because the loop only recognises "::" after a group. "::" alone
  // is accepted.
  if (s.substr(0, 2) == "::") {
    compressed = true;
    pos = 2;
    if (pos == s.size()) return true;
  } else if (s[0] == ':') {
    return false;
  }
  while (pos < s.size()) {
    std::size_t start = pos;
    while (pos < s.size() && hexdigit(s[pos])) ++pos;
    std::size_t len = pos - start;
    if (pos < s.size() && s[pos] == '.') {
      // Embedded IPv4 in the last 32 bits.
      if (!ipv4(s.substr(start))) return false;
      groups += 2;
      pos = s.size();
      break;
    }
    if (len == 0 || len > 4) return false;
    ++groups;
    if (pos == s.size()) break;
    if (s[pos] != ':') return false;
    ++pos;
    // A second colon is the compression; a second "::" anywhere fails.
    if (pos < s.size() && s[pos] == ':') {
      if (compressed) return false;
      compressed = true;
      ++pos;
      // A trailing "::", as in "1::", ends the address validly.
      if (pos == s.size()) break;
    } else if (pos == s.size()) {
      return false;  // trailing single colon
    }
  }
  // A compression must stand for at least one zero group, so at most 7 explicit groups are allowed
  // with one; without it exactly 8 are required.
  return compressed ? groups <= 7 : groups == 8;
}

// Decodes one punycode label body (after "xn--"); false when malformed.
bool punycode_decode(std::string_view input, std::u32string& out) {
  // Standard Punycode bootstring parameters; the decoder below depends on these exact values.
  constexpr std::uint32_t base = 36, tmin = 1, tmax = 26, skew = 38, damp = 700;
  std::uint32_t n = 128, i = 0, bias = 72;
  // Everything before the last hyphen is copied as literal basic code points, and each must be
  // ASCII.
  auto delim = input.rfind('-');
  if (delim != std::string_view::npos) {
    for (std::size_t k = 0; k < delim; ++k) {
      if (static_cast<unsigned char>(input[k]) >= 0x80) return false;
      out.push_back(static_cast<unsigned char>(input[k]));
    }
  }
  std::size_t pos = delim == std::string_view::npos ? 0 : delim + 1;
  // A body that ends at the delimiter has no encoded part and is valid only if it had basic
  // characters.
  if (delim != std::string_view::npos && pos == input.size()) return !out.empty();
  // Bias adaptation: the first delta is divided by damp and later ones by 2. The delta is then
  // scaled by the number of points so far, and k counts how many base-sized steps it spans.
  auto adapt = [&](std::uint32_t delta, std::uint32_t numpoints, bool first) {
    delta = first ? delta / damp : delta / 2;
    delta += delta / numpoints;
    std::uint32_t k = 0;
    while (delta > ((base - tmin) * tmax) / 2) {
      delta /= base - tmin;
      k += base;
    }
    return k + (base - tmin + 1) * delta / (delta + skew);
  };
  bool first = true;
  while (pos < input.size()) {
    std::uint32_t oldi = i, w = 1;
    // Reads one variable-length integer. Each digit's threshold t is k - bias, clamped to [tmin,
    // tmax]. A digit below t ends the integer; otherwise the weight w grows by base - t.
    for (std::uint32_t k = base;; k += base) {
      if (pos >= input.size()) return false;
      char c = input[pos++];
      std::uint32_t d;
      // Letters map to 0-25 in either case and digits to 26-35.
      if (c >= '0' && c <= '9') d = c - '0' + 26;
      else if (c >= 'a' && c <= 'z') d = c - 'a';
      else if (c >= 'A' && c <= 'Z') d = c - 'A';
      else return false;
      // Overflow of i or w rejects the label rather than wrapping.
      if (d > (UINT32_MAX - i) / w) return false;
      i += d * w;
      std::uint32_t t = k <= bias ? tmin : (k >= bias + tmax ? tmax : k - bias);
      if (d < t) break;
      if (w > UINT32_MAX / (base - t)) return false;
      w *= base - t;
    }
    // len is the count of code points once the new one is inserted. i / len advances the code
    // point n, and i % len gives the insert position.
    std::uint32_t len = static_cast<std::uint32_t>(out.size()) + 1;
    bias = adapt(i - oldi, len, first);
    first = false;
    // Keeps n within the Unicode range before the addition.
    if (i / len > 0x10FFFF - n) return false;
    n += i / len;
    i %= len;
    // Decoded characters must be non-ASCII and must not be surrogates.
    if (n < 0x80 || (n >= 0xD800 && n <= 0xDFFF)) return false;
    // Inserts at position i and then steps past it, so the next delta counts from after the new
    // character.
    out.insert(out.begin() + i, n);
    ++i;
  }
  return !out.empty();
}


// Decodes UTF-8 without validation. The lead byte's high bits give the length, and each
// continuation byte adds 6 bits. For example, C3 A9 has length 2: (0x03 << 6) | 0x29 = 0xE9. An
// unrecognised lead byte is taken as one code point of its raw value.
std::u32string from_utf8(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

// A linear search over a fixed list; u_label_ok uses it to check the character before U+200D.
bool is_virama(char32_t cp) {
  static constexpr char32_t kViramas[] = {0x094D, 0x09CD, 0x0A4D, 0x0ACD, 0x0B4D, 0x0BCD, 0x0C4D,
                                          0x0CCD, 0x0D3B, 0x0D3C, 0x0D4D, 0x0DCA, 0x0E3A, 0x0F84,
                                          0x1039, 0x103A, 0x1714, 0x1734, 0x17D2, 0x1A60, 0x1B44,
                                          0x1BAA, 0x1BAB, 0x1BF2, 0x1BF3, 0x2D7F, 0xA806, 0xA8C4,
                                          0xA953, 0xA9C0, 0xAAF6, 0xABED};
  for (char32_t v : kViramas)
    if (v == cp) return true;
  return false;
}

// IDNA2008 rules for a U-label that a simple character check cannot see:
// disallowed exceptions, a leading mark, and the contextual rules (RFC 5892
// appendix A). Bidi rules are not checked.
bool u_label_ok(const std::u32string& label) {
  if (label.empty()) return false;
  // Hyphens in the third and fourth places are refused, the same rule that ascii_label applies to
  // ASCII labels.
  if (label.size() >= 4 && label[2] == U'-' && label[3] == U'-') return false;
  // These are compiled once, on first use. If a pattern fails to compile, test returns false for
  // it.
  static const auto mark = EcmaRegex::compile("^\\p{M}");
  static const auto greek = EcmaRegex::compile("^\\p{Greek}");
  static const auto hebrew = EcmaRegex::compile("^\\p{Hebrew}");
  static const auto kana_han = EcmaRegex::compile("[\\p{Hiragana}\\p{Katakana}\\p{Han}]");
  // Encodes a single code point to UTF-8 and matches only that, so the "^" patterns test the whole
  // character.
  auto test = [](const std::optional<EcmaRegex>& re, char32_t cp) {
    return re && re->search(core::utf8::encode(cp)) == RegexOutcome::kMatch;
  };
  // The label may not start with a combining mark.
  if (test(mark, label.front())) return false;
  bool arabic_indic = false, extended_arabic_indic = false;
  for (std::size_t i = 0; i < label.size(); ++i) {
    char32_t cp = label[i];
    switch (cp) {
      // These code points reject the label wherever they appear.
      case 0x0640: case 0x07FA: case 0x302E: case 0x302F: case 0x3031: case 0x3032: case 0x3033:
      case 0x3034: case 0x3035: case 0x303B:
        return false;
      case 0x00B7:
        // Must sit directly between two lowercase 'l' characters.
        if (i == 0 || i + 1 >= label.size() || label[i - 1] != U'l' || label[i + 1] != U'l') return false;
        break;
      case 0x0375:
        // Must be followed by a Greek-script character.
        if (i + 1 >= label.size() || !test(greek, label[i + 1])) return false;
        break;
      case 0x05F3: case 0x05F4:
        // Must be preceded by a Hebrew-script character.
        if (i == 0 || !test(hebrew, label[i - 1])) return false;
        break;
      case 0x30FB: {
        // The label needs at least one Hiragana, Katakana or Han character other than this one.
        bool found = false;
        for (char32_t other : label)
          if (other != 0x30FB && test(kana_han, other)) found = true;
        if (!found) return false;
        break;
      }
      case 0x200D:
        // The joiner is allowed only right after a code point from is_virama's list.
        if (i == 0 || !is_virama(label[i - 1])) return false;
        break;
      default:
        break;
    }
    if (cp >= 0x0660 && cp <= 0x0669) arabic_indic = true;
    if (cp >= 0x06F0 && cp <= 0x06F9) extended_arabic_indic = true;
  }
  // Either digit range may appear, but not both in one label.
  return !(arabic_indic && extended_arabic_indic);
}

// Checks a letter-digit-hyphen label of 1 to 63 characters with no hyphen at either end; the check
// ignores case, including the "xn" prefix.
bool ascii_label(std::string_view label) {
  if (label.empty() || label.size() > 63) return false;
  if (label.front() == '-' || label.back() == '-') return false;
  for (char c : label)
    if (!alpha(c) && !digit(c) && c != '-') return false;
  if (label.size() >= 4 && label[2] == '-' && label[3] == '-') {
    // Only A-labels ("xn--") may have hyphens in the third and fourth places.
    if (!((label[0] == 'x' || label[0] == 'X') && (label[1] == 'n' || label[1] == 'N'))) return false;
    std::u32string decoded;
    // The Punycode body must decode, and the decoded U-label must pass the contextual rules.
    if (!punycode_decode(label.substr(4), decoded)) return false;
    if (!u_label_ok(decoded)) return false;
  }
  return true;
}

bool hostname(std::string_view s) {
  // An empty label, as in "a..b" or after a trailing dot in "a.", reaches ascii_label as empty and
  // fails.
  if (s.empty() || s.size() > 253) return false;
  std::size_t pos = 0;
  while (true) {
    std::size_t dot = s.find('.', pos);
    std::string_view label = s.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
    if (!ascii_label(label)) return false;
    if (dot == std::string_view::npos) return true;
    pos = dot + 1;
  }
}

// Lenient internationalised host name: ASCII labels as for hostname, other
// labels of any non-ASCII letters, digits and hyphens, with the dot
// separators IDNA recognises.
bool idn_hostname(std::string_view s) {
  if (s.empty()) return false;
  std::string normalised;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // U+3002, U+FF0E, U+FF61 are label separators too.
    if (s.substr(i, 3) == "\xE3\x80\x82" || s.substr(i, 3) == "\xEF\xBC\x8E" ||
        s.substr(i, 3) == "\xEF\xBD\xA1") {
      normalised += '.';
      // Skips the other two bytes of the three-byte separator just matched.
      i += 2;
    } else {
      normalised += s[i];
    }
  }
  std::string_view n = normalised;
  std::size_t pos = 0;
  while (true) {
    std::size_t dot = n.find('.', pos);
    std::string_view label = n.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
    bool ascii = true;
    for (char c : label)
      if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    // All-ASCII labels, "xn--" forms included, take the strict hostname route.
    if (ascii) {
      if (!ascii_label(label)) return false;
    } else {
      // For non-ASCII labels, only the ASCII bytes are restricted to letters, digits and hyphens;
      // non-ASCII bytes go to u_label_ok after a raw decode.
      if (label.empty() || label.front() == '-' || label.back() == '-') return false;
      if (!u_label_ok(from_utf8(label))) return false;
      for (char c : label) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x80 && !alpha(c) && !digit(c) && c != '-') return false;
      }
    }
    if (dot == std::string_view::npos) return true;
    pos = dot + 1;
  }
}

bool email(std::string_view s, bool international) {
  // Splits at the last '@' because a quoted local part may itself contain '@'. A string with
  // nothing before or after it fails, which also keeps local and domain non-empty below.
  auto at = s.rfind('@');
  if (at == std::string_view::npos || at == 0 || at + 1 == s.size()) return false;
  std::string_view local = s.substr(0, at), domain = s.substr(at + 1);
  // In a quoted local part, a backslash escapes the next character. A bare quote or a control
  // character other than tab fails, and non-ASCII is allowed only in international mode.
  if (local.size() >= 2 && local.front() == '"' && local.back() == '"') {
    for (std::size_t i = 1; i + 1 < local.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(local[i]);
      if (c == '\\') {
        ++i;
        continue;
      }
      if (c == '"' || (c < 0x20 && c != '\t') || (c >= 0x80 && !international)) return false;
    }
  } else {
    static constexpr std::string_view kAtext = "!#$%&'*+-/=?^_`{|}~";
    // In an unquoted local part, dots may not lead, trail or repeat: "a..b@x" fails.
    if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos) return false;
    for (char ch : local) {
      unsigned char c = static_cast<unsigned char>(ch);
      if (c >= 0x80) {
        if (!international) return false;
        continue;
      }
      if (!alpha(ch) && !digit(ch) && ch != '.' && kAtext.find(ch) == std::string_view::npos) return false;
    }
  }
  if (domain.front() == '[' && domain.back() == ']') {
    std::string_view literal = domain.substr(1, domain.size() - 2);
    if (literal.substr(0, 5) == "IPv6:") return ipv6(literal.substr(5));
    return ipv4(literal);
  }
  return international ? idn_hostname(domain) : hostname(domain);
}

bool json_pointer(std::string_view s) {
  // The empty pointer refers to the whole document. Any other pointer starts with '/', and each
  // '~' must be followed by '0' or '1', so "/a~2" fails.
  if (s.empty()) return true;
  if (s[0] != '/') return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i] == '~' && (i + 1 >= s.size() || (s[i + 1] != '0' && s[i + 1] != '1'))) return false;
  return true;
}

bool relative_json_pointer(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size() && digit(s[pos])) ++pos;
  // Needs a non-negative integer without leading zeros, then "#" or a JSON pointer, which may be
  // empty: "0#" and "1/a" pass, while "01" and "/a" fail.
  if (pos == 0 || (pos > 1 && s[0] == '0')) return false;
  std::string_view rest = s.substr(pos);
  return rest == "#" || json_pointer(rest);
}

bool uuid(std::string_view s) {
  // Only the 8-4-4-4-12 hex layout is checked, with dashes at 8, 13, 18 and 23; the version and
  // variant digits may be any hex digit.
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !hexdigit(s[i])) return false;
  }
  return true;
}

// RFC 3986 (and RFC 3987 when `iri`) character classes.
bool unreserved(char c) { return alpha(c) || digit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool sub_delim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

// Checks that every character of `s` is unreserved, a sub-delimiter, one of
// `extra`, a valid percent escape, or (for IRIs) a non-ASCII character.
bool uri_chars(std::string_view s, std::string_view extra, bool iri) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      // A percent sign needs two hex digits after it, which are then skipped.
      if (i + 2 >= s.size() + 0 || !hexdigit(s[i + 1]) || !hexdigit(s[i + 2])) return false;
      i += 2;
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      if (!iri) return false;
    } else if (!unreserved(c) && !sub_delim(c) && extra.find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

bool authority(std::string_view a, bool iri) {
  std::string_view host = a;
  if (auto at = a.rfind('@'); at != std::string_view::npos) {
    // The userinfo before the last '@' may also contain ':'.
    if (!uri_chars(a.substr(0, at), ":", iri)) return false;
    host = a.substr(at + 1);
  }
  if (!host.empty() && host.front() == '[') {
    auto close = host.find(']');
    if (close == std::string_view::npos) return false;
    std::string_view literal = host.substr(1, close - 1);
    std::string_view port = host.substr(close + 1);
    // After ']' only an empty port or ':' followed by digits is accepted; ":" with no digits
    // passes.
    if (!port.empty()) {
      if (port[0] != ':') return false;
      for (char c : port.substr(1))
        if (!digit(c)) return false;
    }
    if (!literal.empty() && (literal[0] == 'v' || literal[0] == 'V')) {
      auto dot = literal.find('.');
      // An IPvFuture literal needs "v", at least one hex digit, a dot, then at least one more
      // character.
      if (dot == std::string_view::npos || dot < 2 || dot + 1 >= literal.size()) return false;
      for (char c : literal.substr(1, dot - 1))
        if (!hexdigit(c)) return false;
      return uri_chars(literal.substr(dot + 1), ":", false);
    }
    return ipv6(literal);
  }
  // For a reg-name or IPv4 host, a port after the last colon must be all digits. The host is then
  // checked only as generic URI characters, not as a hostname.
  if (auto colon = host.rfind(':'); colon != std::string_view::npos) {
    for (char c : host.substr(colon + 1))
      if (!digit(c)) return false;
    host = host.substr(0, colon);
  }
  return uri_chars(host, "", iri);
}

bool uri_reference(std::string_view s, bool require_scheme, bool iri) {
  for (char c : s)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  std::size_t pos = 0;
  bool has_scheme = false;
  // A scheme is a letter followed by letters, digits, '+', '-' or '.', ending in ':'. Without that
  // colon the text counts as a relative reference.
  if (!s.empty() && alpha(s[0])) {
    std::size_t j = 1;
    while (j < s.size() && (alpha(s[j]) || digit(s[j]) || s[j] == '+' || s[j] == '-' || s[j] == '.')) ++j;
    if (j < s.size() && s[j] == ':') {
      has_scheme = true;
      pos = j + 1;
    }
  }
  if (require_scheme && !has_scheme) return false;
  std::string_view rest = s.substr(pos);
  std::string_view fragment, query;
  // The fragment is cut at the first '#' before the query is looked for, so a '?' inside the
  // fragment stays there.
  if (auto h = rest.find('#'); h != std::string_view::npos) {
    fragment = rest.substr(h + 1);
    if (!uri_chars(fragment, ":@/?", iri)) return false;
    rest = rest.substr(0, h);
  }
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    query = rest.substr(q + 1);
    if (!uri_chars(query, ":@/?", iri)) return false;
    rest = rest.substr(0, q);
  }
  std::string_view path = rest;
  if (rest.substr(0, 2) == "//") {
    rest = rest.substr(2);
    auto slash = rest.find('/');
    if (!authority(rest.substr(0, slash), iri)) return false;
    path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  } else if (!has_scheme) {
    // A relative path's first segment may not contain ':'.
    auto first = path.substr(0, path.find('/'));
    if (first.find(':') != std::string_view::npos) return false;
  }
  return uri_chars(path, ":@/", iri);
}

bool uri_template(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    char c = s[pos];
    // A '}' outside any expression fails.
    if (c == '}') return false;
    if (c != '{') {
      unsigned char u = static_cast<unsigned char>(c);
      if (u <= 0x20 || u == 0x7F || std::string_view("\"'<>\\^`|").find(c) != std::string_view::npos) {
        if (c != '\'') return false;
      }
      // A percent sign in a literal needs two hex digits.
      if (c == '%' && (pos + 2 >= s.size() || !hexdigit(s[pos + 1]) || !hexdigit(s[pos + 2]))) return false;
      ++pos;
      continue;
    }
    auto close = s.find('}', pos);
    if (close == std::string_view::npos) return false;
    std::string_view expr = s.substr(pos + 1, close - pos - 1);
    if (!expr.empty() && std::string_view("+#./;?&=,!@|").find(expr[0]) != std::string_view::npos) {
      // Reserved operator characters fail. The other operators are stripped before the variable
      // list is parsed.
      if (std::string_view("=,!@|").find(expr[0]) != std::string_view::npos) return false;
      expr.remove_prefix(1);
    }
    if (expr.empty()) return false;
    std::size_t start = 0;
    while (true) {
      auto comma = expr.find(',', start);
      std::string_view varspec = expr.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
      std::string_view name = varspec;
      if (auto colon = varspec.find(':'); colon != std::string_view::npos) {
        name = varspec.substr(0, colon);
        std::string_view len = varspec.substr(colon + 1);
        // A prefix length must be 1 to 9999 with no leading zero: "{x:3}" passes and "{x:0}"
        // fails.
        if (len.empty() || len.size() > 4 || len[0] == '0') return false;
        for (char d : len)
          if (!digit(d)) return false;
      } else if (!varspec.empty() && varspec.back() == '*') {
        name = varspec.substr(0, varspec.size() - 1);
      }
      // Variable names are letters, digits, '_' and percent escapes, joined by single dots that
      // neither lead nor trail.
      if (name.empty() || name.front() == '.' || name.back() == '.' || name.find("..") != std::string_view::npos)
        return false;
      for (std::size_t i = 0; i < name.size(); ++i) {
        char ch = name[i];
        if (ch == '%') {
          if (i + 2 >= name.size() || !hexdigit(name[i + 1]) || !hexdigit(name[i + 2])) return false;
          i += 2;
        } else if (!alpha(ch) && !digit(ch) && ch != '_' && ch != '.') {
          return false;
        }
      }
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    pos = close + 1;
  }
  return true;
}

bool duration(std::string_view s) {
  // Date parts must appear in Y, M, D order and time parts in H, M, S order. A "T" needs at least
  // one time part, and weeks stand alone: "P1Y2M", "PT1H30M" and "P2W" pass, while "P", "P1DT" and
  // "P1Y2W" fail.
  static const auto re = EcmaRegex::compile(
      "^P(?:(?:[0-9]+Y(?:[0-9]+M(?:[0-9]+D)?)?|[0-9]+M(?:[0-9]+D)?|[0-9]+D)"
      "(?:T(?:[0-9]+H(?:[0-9]+M(?:[0-9]+S)?)?|[0-9]+M(?:[0-9]+S)?|[0-9]+S))?"
      "|T(?:[0-9]+H(?:[0-9]+M(?:[0-9]+S)?)?|[0-9]+M(?:[0-9]+S)?|[0-9]+S)|[0-9]+W)$");
  return re && re->search(s) == RegexOutcome::kMatch;
}

// ECMA-262 syntax that PCRE2 would accept but ECMA-262 does not.
bool ecma_regex(std::string_view s) {
  // Scans for escapes and group openers that the pattern compiler would accept but ECMA-262 does
  // not, before compiling.
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] == '\\') {
      char n = s[i + 1];
      if (n == 'a' || n == 'e' || n == 'A' || n == 'Z' || n == 'z' || n == 'G' || n == 'Q' || n == 'E' ||
          n == 'h' || n == 'H' || n == 'R' || n == 'X' || n == 'K' || n == 'C' || n == 'N' || n == 'o' ||
          n == 'g')
        return false;
      // Skips the escaped character, so an escaped "(" never looks like a group opener.
      ++i;
      continue;
    }
    if (s[i] == '(' && s[i + 1] == '?') {
      std::string_view after = s.substr(i + 2);
      // Allowed openers are non-capturing groups, lookahead, lookbehind and named groups whose
      // name starts with a letter, '_' or '$'.
      bool allowed = after.substr(0, 1) == ":" || after.substr(0, 1) == "=" || after.substr(0, 1) == "!" ||
                     after.substr(0, 2) == "<=" || after.substr(0, 2) == "<!" ||
                     (after.substr(0, 1) == "<" && after.size() > 1 && (alpha(after[1]) || after[1] == '_' || after[1] == '$'));
      if (!allowed) return false;
    }
  }
  // Even after the scan, the pattern must still compile.
  return EcmaRegex::compile(s).has_value();
}

}  // namespace

bool check_format(std::string_view format, const Json& instance) {
  if (!instance.is_string()) return true;
  // Borrows the stored string without copying it. Format names are matched exactly and are
  // case-sensitive.
  std::string_view s = instance.get_ref<const std::string&>();
  if (format == "date-time") return date_time(s);
  if (format == "date") return full_date(s);
  if (format == "time") return full_time(s);
  if (format == "duration") return duration(s);
  if (format == "email") return email(s, false);
  if (format == "idn-email") return email(s, true);
  if (format == "hostname") return hostname(s);
  if (format == "idn-hostname") return idn_hostname(s);
  if (format == "ipv4") return ipv4(s);
  if (format == "ipv6") return ipv6(s);
  if (format == "uri") return uri_reference(s, true, false);
  if (format == "uri-reference") return uri_reference(s, false, false);
  if (format == "iri") return uri_reference(s, true, true);
  if (format == "iri-reference") return uri_reference(s, false, true);
  if (format == "uri-template") return uri_template(s);
  if (format == "json-pointer") return json_pointer(s);
  if (format == "relative-json-pointer") return relative_json_pointer(s);
  if (format == "uuid") return uuid(s);
  if (format == "regex") return ecma_regex(s);
  return true;
}

}  // namespace tazu::json::detail
