/*
 * Splits URI references into scheme, authority, path, query and fragment, and resolves a reference
 * against a base by the RFC 3986 section 5.2 rules, then joins the parts back into a normalised
 * string. resolve_uri drives the flow. It parses both texts and picks the target parts by which
 * components the reference carries. It cleans paths with remove_dot_segments, joins relative paths
 * through merge_paths, and rebuilds the text with compose. split_fragment and percent_decode work
 * on the resulting strings on their own.
 */
#include "tazu/json/detail/uri.hpp"

#include <cctype>
#include <optional>

namespace tazu::json::detail {
namespace {

// Optional fields tell an absent component from an empty one: "a?" has an empty query, "a" has
// none, and compose writes them differently.
struct UriParts {
  std::optional<std::string> scheme;
  std::optional<std::string> authority;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

UriParts parse(std::string_view s) {
  UriParts u;
  // Scheme: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
  std::size_t i = 0;
  if (!s.empty() && std::isalpha(static_cast<unsigned char>(s[0]))) {
    std::size_t j = 1;
    while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '+' ||
                            s[j] == '-' || s[j] == '.'))
      ++j;
    // Without the colon the leading letters stay in the path, as in "a.json".
    if (j < s.size() && s[j] == ':') {
      u.scheme = std::string(s.substr(0, j));
      i = j + 1;
    }
  }
  std::string_view rest = s.substr(i);
  if (auto h = rest.find('#'); h != std::string_view::npos) {
    u.fragment = std::string(rest.substr(h + 1));
    rest = rest.substr(0, h);
  }
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    u.query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  if (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/') {
    rest = rest.substr(2);
    auto slash = rest.find('/');
    u.authority = std::string(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  }
  u.path = std::string(rest);
  return u;
}

// Consumes the input one segment at a time. For example, "/a/b/../c/./d" becomes "/a/c/d".
std::string remove_dot_segments(std::string_view input) {
  std::string in(input);
  std::string out;
  while (!in.empty()) {
    if (in.rfind("../", 0) == 0) {
      in.erase(0, 3);
    } else if (in.rfind("./", 0) == 0) {
      in.erase(0, 2);
    } else if (in.rfind("/./", 0) == 0) {
      in.erase(0, 2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.rfind("/../", 0) == 0 || in == "/..") {
      in = in == "/.." ? std::string("/") : in.substr(3);
      // ".." drops the last output segment with its slash; when there is none, out is emptied
      // rather than climbing above the root.
      auto last = out.rfind('/');
      out.erase(last == std::string::npos ? 0 : last);
    } else if (in == "." || in == "..") {
      in.clear();
    } else {
      std::size_t start = in[0] == '/' ? 1 : 0;
      auto next = in.find('/', start);
      if (next == std::string::npos) next = in.size();
      out += in.substr(0, next);
      in.erase(0, next);
    }
  }
  return out;
}

std::string merge_paths(const UriParts& base, std::string_view ref_path) {
  if (base.authority && base.path.empty()) return "/" + std::string(ref_path);
  auto last = base.path.rfind('/');
  if (last == std::string::npos) return std::string(ref_path);
  return base.path.substr(0, last + 1) + std::string(ref_path);
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string compose(const UriParts& u) {
  std::string out;
  if (u.scheme) out += lower(*u.scheme) + ":";
  if (u.authority) {
    // Lower-case the host part only; user info keeps its case.
    std::string auth = *u.authority;
    auto at = auth.rfind('@');
    std::size_t host_start = at == std::string::npos ? 0 : at + 1;
    out += "//" + auth.substr(0, host_start) + lower(auth.substr(host_start));
  }
  out += u.path;
  if (u.query) out += "?" + *u.query;
  // An empty fragment is dropped, so "a#" and "a" compose to the same text.
  if (u.fragment && !u.fragment->empty()) out += "#" + *u.fragment;
  return out;
}

}  // namespace

std::string resolve_uri(std::string_view base_text, std::string_view reference) {
  UriParts r = parse(reference);
  // With an empty base, a reference without a scheme stays relative; a pure fragment like "#foo"
  // is only recomposed.
  if (base_text.empty() && !r.scheme) {
    if (r.path.empty() && !r.authority) return compose(r);
    r.path = remove_dot_segments(r.path);
    return compose(r);
  }
  UriParts b = parse(base_text);
  UriParts t;
  if (r.scheme) {
    t = r;
    t.path = remove_dot_segments(r.path);
  } else {
    if (r.authority) {
      t.authority = r.authority;
      t.path = remove_dot_segments(r.path);
      t.query = r.query;
    } else {
      // A reference like "#x" keeps the base path, and keeps the base query unless it brings its
      // own.
      if (r.path.empty()) {
        t.path = b.path;
        t.query = r.query ? r.query : b.query;
      } else {
        if (r.path[0] == '/') {
          t.path = remove_dot_segments(r.path);
        } else {
          t.path = remove_dot_segments(merge_paths(b, r.path));
        }
        t.query = r.query;
      }
      t.authority = b.authority;
    }
    t.scheme = b.scheme;
    // The base's fragment never carries over; only the reference's does.
    t.fragment = r.fragment;
  }
  return compose(t);
}

std::pair<std::string, std::string> split_fragment(std::string_view uri) {
  auto h = uri.find('#');
  if (h == std::string_view::npos) return {std::string(uri), {}};
  return {std::string(uri.substr(0, h)), std::string(uri.substr(h + 1))};
}

std::string percent_decode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' needs two following hex digits; otherwise it is copied as a plain character.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace tazu::json::detail
