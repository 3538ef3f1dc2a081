/*
 * Gives template expressions Python's runtime meaning: iteration, ordering, length, arithmetic,
 * membership, attribute and item lookup, slicing, bound methods of strings, dicts and lists,
 * printf-style % formatting and JSON output. Most operations call fail_undefined on an undefined
 * operand, which always throws. iterate (when not strict), length_of and contains instead treat an
 * undefined operand as empty. Failed lookups do not throw; they return undefined Values that carry
 * a hint. Lookups that the dunder/underscore guard blocks also carry an unsafe flag, and using
 * such a value later raises SecurityError. Size limits come from the CallContext: check_text_size,
 * count_iterations and the policy's max_output_bytes and max_range.
 */
#include "tazu/jinja/detail/operations.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "tazu/jinja/detail/text.hpp"
#include "tazu/jinja/errors.hpp"

namespace tazu::jinja::detail {

using K = Value::Kind;

// Error text uses Python's bare "None", and "<type> object" for every other kind.
std::string object_name(const Value& v) {
  if (v.is_none()) return "None";
  return v.type_name() + " object";
}

// Always throws. An undefined marked unsafe by a blocked lookup raises SecurityError with its
// hint; any other undefined raises UndefinedError, with a generic message when the hint is empty.
void fail_undefined(const Value& v) {
  const std::string& hint = v.undefined_hint();
  if (v.undefined_is_unsafe()) throw SecurityError(hint);
  throw UndefinedError(hint.empty() ? "value is undefined" : hint);
}

// Returns a fresh List. Dicts yield their keys in entry order, and strings yield one-code-point
// strings, so "né" gives ["n", "é"]. An undefined yields nothing unless strict is set.
List iterate(const Value& v, bool strict) {
  switch (v.kind()) {
    case K::List:
      return v.as_list();
    case K::Dict: {
      List keys;
      keys.reserve(v.as_dict().size());
      for (const auto& e : v.as_dict().entries()) keys.emplace_back(e.first);
      return keys;
    }
    case K::String: {
      List chars;
      for (char32_t c : decode_utf8(v.as_string())) {
        std::string s;
        append_utf8(s, c);
        chars.emplace_back(std::move(s));
      }
      return chars;
    }
    case K::Undefined:
      if (strict) fail_undefined(v);
      return {};
    default:
      throw TemplateRuntimeError("'" + v.type_name() + "' object is not iterable");
  }
}

// Follows Python ordering. If either number is a float, both are compared as doubles. A tuple and
// a list never compare with each other.
bool less_than(const Value& a, const Value& b) {
  if (a.is_undefined()) fail_undefined(a);
  if (b.is_undefined()) fail_undefined(b);
  if (a.is_number() && b.is_number()) {
    if (a.is_float() || b.is_float()) return a.as_double() < b.as_double();
    return a.as_int() < b.as_int();
  }
  // The comparison is bytewise, and for UTF-8 this matches code point order.
  if (a.is_string() && b.is_string()) return a.as_string() < b.as_string();
  if (a.is_list() && b.is_list() && a.is_tuple() == b.is_tuple()) {
    const auto& x = a.as_list();
    const auto& y = b.as_list();
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
      // Equal elements are skipped, and the first difference decides through recursion, so [1, 2]
      // < [1, 3]. When one list is a prefix of the other, the shorter one is less: [1] < [1, 0].
      if (x[i] == y[i]) continue;
      return less_than(x[i], y[i]);
    }
    return x.size() < y.size();
  }
  throw TemplateRuntimeError("'<' not supported between instances of '" + a.type_name() + "' and '" +
                             b.type_name() + "'");
}

// Strings count code points, not bytes: "né" has length 2 though it is 3 bytes. An undefined has
// length 0 instead of raising.
std::size_t length_of(const Value& v) {
  switch (v.kind()) {
    case K::String:
      return utf8_length(v.as_string());
    case K::List:
      return v.as_list().size();
    case K::Dict:
      return v.as_dict().size();
    case K::Undefined:
      return 0;
    default:
      throw TemplateRuntimeError("object of type '" + v.type_name() + "' has no len()");
  }
}

namespace {

[[noreturn]] void unsupported(const char* op, const Value& a, const Value& b) {
  throw TemplateRuntimeError(std::string("unsupported operand type(s) for ") + op + ": '" + a.type_name() +
                             "' and '" + b.type_name() + "'");
}

Value checked_int(long double v) {
  (void)v;
  return Value();
}

// C++ division truncates toward zero, so the quotient drops by one when there is a remainder and
// the signs differ: -7 / 2 gives -3 with remainder -1, so the result is -4. Callers must rule out
// b == 0 and INT64_MIN / -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// The remainder takes the divisor's sign: fmod(-7, 2) is -1, so 2 is added to give 1. A zero
// result also takes b's sign, so it is -0.0 when b is negative.
double py_fmod(double a, double b) {
  double m = std::fmod(a, b);
  if (m != 0 && ((m < 0) != (b < 0))) m += b;
  if (m == 0) m = std::copysign(0.0, b);
  return m;
}

// Negative counts give an empty result. Anything that is not a string must be a list, since
// as_list is called on it.
Value repeat(const Value& seq, std::int64_t n, CallContext& ctx) {
  if (n < 0) n = 0;
  if (seq.is_string()) {
    const std::string& s = seq.as_string();
    // The limit is tested by dividing, so s.size() * n cannot overflow before reserve runs. With a
    // limit of 1000 bytes and a 3-byte string, counts up to 333 pass.
    if (!s.empty() && static_cast<std::uint64_t>(n) > ctx.policy().max_output_bytes / s.size())
      throw SecurityError("the text would exceed the sandbox's limit of " +
                          std::to_string(ctx.policy().max_output_bytes) + " bytes");
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) out += s;
    return Value(std::move(out));
  }
  // List repeats are limited by max_range items, and the result keeps the tuple flag of seq.
  const List& items = seq.as_list();
  if (!items.empty() && static_cast<std::uint64_t>(n) > ctx.policy().max_range / items.size())
    throw SecurityError("the list would exceed the sandbox's limit of " + std::to_string(ctx.policy().max_range) +
                        " items");
  List out;
  for (std::int64_t i = 0; i < n; ++i) out.insert(out.end(), items.begin(), items.end());
  return Value::list(std::move(out), seq.is_tuple());
}

}  // namespace

// Undefined operands throw before any operator is tried. A float operand makes the result a float.
// Int results go through the overflow builtins, so INT64_MAX + 1 raises "integer overflow" rather
// than wrapping.
Value binary_op(BinaryOp op, const Value& a, const Value& b, CallContext& ctx) {
  (void)checked_int;
  if (a.is_undefined()) fail_undefined(a);
  if (b.is_undefined()) fail_undefined(b);
  bool nums = a.is_number() && b.is_number();
  bool floats = nums && (a.is_float() || b.is_float());
  switch (op) {
    case BinaryOp::Add:
      if (nums) {
        if (floats) return Value(a.as_double() + b.as_double());
        std::int64_t r;
        if (__builtin_add_overflow(a.as_int(), b.as_int(), &r)) throw TemplateRuntimeError("integer overflow");
        return Value(r);
      }
      if (a.is_string() && b.is_string()) {
        // The size is checked before concatenating, so text over the limit is never built.
        ctx.check_text_size(a.as_string().size() + b.as_string().size());
        // When either side is markup, the other side is escaped and the result is markup: markup
        // "<b>" + "a&b" gives "<b>a&amp;b". escape_value leaves markup as it is.
        if (a.is_markup() || b.is_markup())
          return Value::markup(escape_value(a).as_string() + escape_value(b).as_string());
        return Value(a.as_string() + b.as_string());
      }
      // Two sequences join only when both are tuples or both are lists; the result keeps a's kind.
      if (a.is_list() && b.is_list() && a.is_tuple() == b.is_tuple()) {
        List out = a.as_list();
        out.insert(out.end(), b.as_list().begin(), b.as_list().end());
        return Value::list(std::move(out), a.is_tuple());
      }
      // unsupported is [[noreturn]], so control never falls into the next case.
      unsupported("+", a, b);
    case BinaryOp::Sub:
      if (!nums) unsupported("-", a, b);
      if (floats) return Value(a.as_double() - b.as_double());
      {
        std::int64_t r;
        if (__builtin_sub_overflow(a.as_int(), b.as_int(), &r)) throw TemplateRuntimeError("integer overflow");
        return Value(r);
      }
    case BinaryOp::Mul:
      if (nums) {
        if (floats) return Value(a.as_double() * b.as_double());
        std::int64_t r;
        if (__builtin_mul_overflow(a.as_int(), b.as_int(), &r)) throw TemplateRuntimeError("integer overflow");
        return Value(r);
      }
      // A string or list times an int or bool repeats it, with the operands in either order; a
      // bool counts as 0 or 1.
      if ((a.is_string() || a.is_list()) && (b.is_int() || b.is_bool())) return repeat(a, b.as_int(), ctx);
      if ((b.is_string() || b.is_list()) && (a.is_int() || a.is_bool())) return repeat(b, a.as_int(), ctx);
      unsupported("*", a, b);
    case BinaryOp::Div:
      if (!nums) unsupported("/", a, b);
      // True division always gives a float, even for two ints: 7 / 2 is 3.5. The divisor is tested
      // as a double, so both 0 and 0.0 are caught.
      if (b.as_double() == 0) throw TemplateRuntimeError("division by zero");
      return Value(a.as_double() / b.as_double());
    case BinaryOp::FloorDiv:
      if (!nums) unsupported("//", a, b);
      if (floats) {
        if (b.as_double() == 0) throw TemplateRuntimeError("float floor division by zero");
        // Gives the floor of the float quotient: -7.0 // 2 is -4.0.
        return Value(std::floor(a.as_double() / b.as_double()));
      }
      if (b.as_int() == 0) throw TemplateRuntimeError("integer division or modulo by zero");
      // INT64_MIN / -1 does not fit in int64 and is undefined in C++, so it is rejected.
      if (a.as_int() == INT64_MIN && b.as_int() == -1) throw TemplateRuntimeError("integer overflow");
      return Value(floor_div(a.as_int(), b.as_int()));
    case BinaryOp::Mod:
      // str % anything goes to percent_format whatever b is. A markup format escapes its arguments
      // and stays markup.
      if (a.is_string()) {
        std::string s = percent_format(a.as_string(), b, a.is_markup());
        ctx.check_text_size(s.size());
        return a.is_markup() ? Value::markup(std::move(s)) : Value(std::move(s));
      }
      if (!nums) unsupported("%", a, b);
      if (floats) {
        if (b.as_double() == 0) throw TemplateRuntimeError("float modulo");
        return Value(py_fmod(a.as_double(), b.as_double()));
      }
      if (b.as_int() == 0) throw TemplateRuntimeError("integer division or modulo by zero");
      // Any value mod -1 is 0. Returning early also keeps INT64_MIN / -1 out of floor_div.
      if (b.as_int() == -1) return Value(std::int64_t{0});
      // a - floor(a / b) * b gives a remainder with the divisor's sign: -7 % 3 gives floor_div -3,
      // so -7 + 9 = 2.
      return Value(a.as_int() - floor_div(a.as_int(), b.as_int()) * b.as_int());
    case BinaryOp::Pow:
      if (!nums) unsupported("** or pow()", a, b);
      // A negative int exponent switches to float, as in Python: 2 ** -1 is 0.5.
      if (floats || b.as_int() < 0) {
        if (a.as_double() == 0 && b.as_double() < 0)
          throw TemplateRuntimeError("0.0 cannot be raised to a negative power");
        return Value(std::pow(a.as_double(), b.as_double()));
      } else {
        // Square-and-multiply: for 3 ** 5, bit 1 makes r=3 and base=9; bit 0 makes base=81; the
        // last bit makes r=243. An exponent of 0 leaves r=1.
        std::int64_t base = a.as_int(), e = b.as_int(), r = 1;
        while (e > 0) {
          if (e & 1)
            if (__builtin_mul_overflow(r, base, &r)) throw TemplateRuntimeError("integer overflow");
          e >>= 1;
          // The base is not squared after the last bit, so a square that is never used cannot
          // raise a false overflow.
          if (e > 0 && __builtin_mul_overflow(base, base, &base)) throw TemplateRuntimeError("integer overflow");
        }
        return Value(r);
      }
    default:
      break;
  }
  throw TemplateRuntimeError("unsupported operator");
}

// Strings test for a byte substring, lists compare items with ==, and dicts match only string
// keys. An undefined container contains nothing.
bool contains(const Value& container, const Value& item) {
  switch (container.kind()) {
    case K::String:
      if (!item.is_string())
        throw TemplateRuntimeError("'in <string>' requires string as left operand, not " + item.type_name());
      return container.as_string().find(item.as_string()) != std::string::npos;
    case K::List:
      for (const auto& v : container.as_list())
        if (v == item) return true;
      return false;
    case K::Dict:
      return item.is_string() && container.as_dict().find(item.as_string()) != nullptr;
    case K::Undefined:
      return false;
    default:
      throw TemplateRuntimeError("argument of type '" + container.type_name() + "' is not iterable");
  }
}

// ---- bound methods of texts, lists and mappings

namespace {

// Wraps a callable as a function Value; the name is used in its messages.
Value method(std::string name, Function fn) { return Value::function(std::move(fn), std::move(name)); }

// An undefined or None argument means the argument was left out, and gives nullopt.
std::optional<std::string> opt_text(const Value& v, const char* what) {
  if (v.is_undefined() || v.is_none()) return std::nullopt;
  if (!v.is_string()) throw TemplateRuntimeError(std::string(what) + " arg must be None or str");
  return v.as_string();
}

// Python str.split/rsplit. With an explicit separator, empty pieces are kept: "a,,b" split on ","
// gives ["a", "", "b"]. A negative maxsplit means no limit, so rsplit("a,b,c", ",", 1) gives
// ["a,b", "c"].
List split_text(const std::string& s, const std::optional<std::string>& sep, std::int64_t maxsplit, bool from_right) {
  List out;
  if (sep) {
    if (sep->empty()) throw TemplateRuntimeError("empty separator");
    std::vector<std::string> parts;
    if (!from_right) {
      std::size_t start = 0;
      while (true) {
        if (maxsplit >= 0 && static_cast<std::int64_t>(parts.size()) >= maxsplit) break;
        std::size_t p = s.find(*sep, start);
        if (p == std::string::npos) break;
        parts.push_back(s.substr(start, p - start));
        start = p + sep->size();
      }
      // The rest of the text is always appended, so the result has one more piece than there were
      // splits.
      parts.push_back(s.substr(start));
    } else {
      std::size_t end = s.size();
      std::vector<std::string> rev;
      while (true) {
        if (maxsplit >= 0 && static_cast<std::int64_t>(rev.size()) >= maxsplit) break;
        // Without this test, end - sep->size() would wrap around as an unsigned value.
        if (end < sep->size()) break;
        // Starting rfind at end - sep size keeps the match wholly before end.
        std::size_t p = s.rfind(*sep, end - sep->size());
        if (p == std::string::npos) break;
        rev.push_back(s.substr(p + sep->size(), end - p - sep->size()));
        end = p;
      }
      rev.push_back(s.substr(0, end));
      parts.assign(rev.rbegin(), rev.rend());
    }
    for (auto& p : parts) out.emplace_back(std::move(p));
    return out;
  }
  // split on runs of white space
  std::u32string cps = decode_utf8(s);
  // White-space mode drops empty words, so leading, trailing and repeated white space produce
  // nothing.
  std::vector<std::u32string> words;
  std::size_t i = 0, n = cps.size();
  if (!from_right) {
    while (i < n) {
      while (i < n && is_space(cps[i])) ++i;
      if (i >= n) break;
      // Once maxsplit is reached, the rest becomes one word with its trailing white space cut and
      // inner spacing kept: "a b  c " with maxsplit 1 gives ["a", "b  c"].
      if (maxsplit >= 0 && static_cast<std::int64_t>(words.size()) >= maxsplit) {
        std::size_t e = n;
        while (e > i && is_space(cps[e - 1])) --e;
        words.push_back(cps.substr(i, e - i));
        break;
      }
      std::size_t j = i;
      while (j < n && !is_space(cps[j])) ++j;
      words.push_back(cps.substr(i, j - i));
      i = j;
    }
  } else {
    std::size_t e = n;
    std::vector<std::u32string> rev;
    while (e > 0) {
      while (e > 0 && is_space(cps[e - 1])) --e;
      if (e == 0) break;
      // Mirrors the forward case, so the leftover head has its leading white space cut.
      if (maxsplit >= 0 && static_cast<std::int64_t>(rev.size()) >= maxsplit) {
        std::size_t b = 0;
        while (b < e && is_space(cps[b])) ++b;
        rev.push_back(cps.substr(b, e - b));
        break;
      }
      std::size_t b = e;
      while (b > 0 && !is_space(cps[b - 1])) --b;
      rev.push_back(cps.substr(b, e - b));
      e = b;
    }
    words.assign(rev.rbegin(), rev.rend());
  }
  for (auto& w : words) out.emplace_back(encode_utf8(w));
  return out;
}

// Digits and other non-letters reset the state, so "hello 2world" becomes "Hello 2World".
std::string title_case(const std::string& s) {
  // str.title(): a letter after a non-letter is upper-cased, others lowered.
  std::string out;
  bool prev_cased = false;
  for (char32_t c : decode_utf8(s)) {
    bool alpha = is_alpha(c);
    append_utf8(out, alpha ? (prev_cased ? to_lower(c) : to_upper(c)) : c);
    prev_cased = alpha;
  }
  return out;
}

// For a tuple or list, the first matching affix gives true. An empty affix always matches. The
// comparison is bytewise.
bool affix_match(const std::string& s, const Value& affix, bool prefix) {
  auto one = [&](const Value& a) {
    if (!a.is_string()) throw TemplateRuntimeError("startswith/endswith first arg must be str or a tuple of str");
    const std::string& x = a.as_string();
    if (x.size() > s.size()) return false;
    return prefix ? s.compare(0, x.size(), x) == 0 : s.compare(s.size() - x.size(), x.size(), x) == 0;
  };
  if (affix.is_list()) {
    for (const auto& a : affix.as_list())
      if (one(a)) return true;
    return false;
  }
  return one(affix);
}

// Each bound method captures its own copy of the text. Unknown names give an undefined with a hint
// instead of throwing.
Value string_method(const Value& self, std::string_view name) {
  const std::string s = self.as_string();
  auto m = [&](Function f) { return method(std::string(name), std::move(f)); };
  if (name == "strip" || name == "lstrip" || name == "rstrip") {
    // Plain strip trims both ends, lstrip only the left and rstrip only the right.
    bool l = name != "rstrip", r = name != "lstrip";
    return m([s, l, r](Arguments& a, CallContext&) {
      auto chars = opt_text(a.get(0, "chars"), "strip");
      a.check_consumed(1, "strip");
      return Value(strip(s, chars, l, r));
    });
  }
  if (name == "split" || name == "rsplit") {
    bool right = name == "rsplit";
    return m([s, right](Arguments& a, CallContext& ctx) {
      auto sep = opt_text(a.get(0, "sep"), "split");
      // A maxsplit of -1 means no limit.
      Value maxv = a.get(1, "maxsplit", Value(-1));
      a.check_consumed(2, "split");
      if (!maxv.is_int()) throw TemplateRuntimeError("maxsplit must be an integer");
      // Charge the resulting items before making them: one per separator, or per blank
      // when splitting at white space (an upper bound).
      std::size_t items = 1;
      // An empty separator counts as one item here; split_text then rejects it.
      if (sep && !sep->empty()) {
        for (std::size_t p = s.find(*sep); p != std::string::npos; p = s.find(*sep, p + sep->size())) ++items;
      } else if (!sep) {
        // Counts ASCII blanks (space and \t through \r), which is at least the number of word
        // boundaries.
        items += static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) {
          return c == ' ' || (c >= '\t' && c <= '\r');
        }));
      }
      // A maxsplit of n allows at most n + 1 items: "a,b,c" on "," is charged 3, or 2 with
      // maxsplit 1.
      if (maxv.as_int() >= 0) items = std::min<std::size_t>(items, static_cast<std::size_t>(maxv.as_int()) + 1);
      // Charging before split_text runs means an oversized split fails before its items exist.
      ctx.count_iterations(items);
      return Value::list(split_text(s, sep, maxv.as_int(), right));
    });
  }
  if (name == "splitlines") {
    return m([s](Arguments& a, CallContext&) {
      a.check_consumed(0, "splitlines");
      List out;
      std::size_t start = 0;
      // Each of \n, \r and \r\n ends a line, the breaks are dropped, and no empty line follows the
      // last break: "a\r\nb\n" gives ["a", "b"].
      for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n' || s[i] == '\r') {
          out.emplace_back(s.substr(start, i - start));
          if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
          start = i + 1;
        }
      }
      if (start < s.size()) out.emplace_back(s.substr(start));
      return Value::list(std::move(out));
    });
  }
  if (name == "startswith" || name == "endswith") {
    bool prefix = name == "startswith";
    return m([s, prefix](Arguments& a, CallContext&) {
      Value affix = a.require(0, "prefix", prefix ? "startswith" : "endswith");
      a.check_consumed(1, "startswith");
      return Value(affix_match(s, affix, prefix));
    });
  }
  if (name == "upper" || name == "lower" || name == "title" || name == "capitalize" || name == "swapcase") {
    std::string n(name);
    return m([s, n](Arguments& a, CallContext&) {
      a.check_consumed(0, n);
      if (n == "upper") return Value(upper(s));
      if (n == "lower") return Value(lower(s));
      if (n == "title") return Value(title_case(s));
      if (n == "swapcase") {
        std::string out;
        // If upper-casing changes c, then c is lower case and gets upper-cased; otherwise it is
        // lower-cased.
        for (char32_t c : decode_utf8(s)) append_utf8(out, to_upper(c) != c ? to_upper(c) : to_lower(c));
        return Value(out);
      }
      // What remains is capitalize: upper-case the first code point and lower-case the rest.
      std::u32string cps = decode_utf8(s);
      for (std::size_t i = 0; i < cps.size(); ++i) cps[i] = i == 0 ? to_upper(cps[i]) : to_lower(cps[i]);
      return Value(encode_utf8(cps));
    });
  }
  if (name == "replace") {
    return m([s](Arguments& a, CallContext& ctx) {
      Value old = a.require(0, "old", "replace"), neu = a.require(1, "new", "replace");
      Value count = a.get(2, "count", Value(-1));
      a.check_consumed(3, "replace");
      if (!old.is_string() || !neu.is_string() || !count.is_int())
        throw TemplateRuntimeError("replace() argument must be str");
      const std::string &o = old.as_string(), &n = neu.as_string();
      std::int64_t left = count.as_int();
      std::string out;
      // An empty old puts new before every code point and at the end, up to count times:
      // "ab".replace("", "-") gives "-a-b-".
      if (o.empty()) {
        std::u32string cps = decode_utf8(s);
        for (std::size_t i = 0; i <= cps.size(); ++i) {
          if (left != 0) {
            out += n;
            if (left > 0) --left;
          }
          if (i < cps.size()) append_utf8(out, cps[i]);
          // The size is checked at each step, so growth stops as soon as the limit is passed.
          ctx.check_text_size(out.size());
        }
        return Value(std::move(out));
      }
      std::size_t start = 0;
      // Only positive counts are decremented, so -1 never reaches zero and means no limit, while 0
      // replaces nothing.
      while (left != 0) {
        std::size_t p = s.find(o, start);
        if (p == std::string::npos) break;
        out.append(s, start, p - start);
        out += n;
        ctx.check_text_size(out.size());
        start = p + o.size();
        if (left > 0) --left;
      }
      out.append(s, start, std::string::npos);
      return Value(std::move(out));
    });
  }
  if (name == "find" || name == "rfind" || name == "count" || name == "index" || name == "rindex") {
    std::string n(name);
    return m([s, n](Arguments& a, CallContext&) {
      Value sub = a.require(0, "sub", n);
      a.check_consumed(1, n);
      if (!sub.is_string()) throw TemplateRuntimeError("must be str, not " + sub.type_name());
      const std::string& x = sub.as_string();
      if (n == "count") {
        // An empty substring is counted once per gap, which is the number of code points plus 1.
        if (x.empty()) return Value(static_cast<std::int64_t>(utf8_length(s) + 1));
        std::int64_t c = 0;
        // Matches do not overlap, so "aaa".count("aa") is 1.
        for (std::size_t p = s.find(x); p != std::string::npos; p = s.find(x, p + x.size())) ++c;
        return Value(c);
      }
      std::size_t p = (n == "find" || n == "index") ? s.find(x) : s.rfind(x);
      if (p == std::string::npos) {
        if (n == "index" || n == "rindex") throw TemplateRuntimeError("substring not found");
        return Value(std::int64_t{-1});
      }
      // The byte offset becomes a code-point index: "!" in "né!" is at byte 3 but index 2.
      return Value(static_cast<std::int64_t>(utf8_length(std::string_view(s).substr(0, p))));
    });
  }
  if (name == "join") {
    return m([s](Arguments& a, CallContext& ctx) {
      Value items = a.require(0, "iterable", "join");
      a.check_consumed(1, "join");
      std::string out;
      bool first = true;
      // The items go through iterate, so a dict joins its keys and a string joins its characters.
      for (const auto& v : iterate(items)) {
        if (!v.is_string()) throw TemplateRuntimeError("sequence item: expected str instance, " + v.type_name() + " found");
        if (!first) out += s;
        first = false;
        out += v.as_string();
        ctx.check_text_size(out.size());
      }
      return Value(std::move(out));
    });
  }
  if (name == "isdigit" || name == "isalpha" || name == "isspace" || name == "isalnum" || name == "islower" ||
      name == "isupper" || name == "isnumeric" || name == "isdecimal") {
    std::string n(name);
    return m([s, n](Arguments& a, CallContext&) {
      a.check_consumed(0, n);
      std::u32string cps = decode_utf8(s);
      // A code point that upper-casing changes is lower case; one that lower-casing changes is
      // upper case. The result also needs at least one cased code point, so "123".islower() is
      // false and "a1".islower() is true.
      if (n == "islower" || n == "isupper") {
        bool cased = false;
        for (char32_t c : cps) {
          if (to_upper(c) != c) {
            cased = true;
            if (n == "isupper") return Value(false);
          } else if (to_lower(c) != c) {
            cased = true;
            if (n == "islower") return Value(false);
          }
        }
        return Value(cased);
      }
      // Every other test is false on the empty string.
      if (cps.empty()) return Value(false);
      for (char32_t c : cps) {
        // isdigit, isnumeric and isdecimal all go through is_digit.
        bool ok = n == "isspace" ? is_space(c)
                  : n == "isalpha" ? is_alpha(c)
                  : n == "isalnum" ? (is_alpha(c) || is_digit(c))
                                   : is_digit(c);
        if (!ok) return Value(false);
      }
      return Value(true);
    });
  }
  return Value::undefined("'str object' has no attribute '" + std::string(name) + "'");
}

// items, keys and values build their list from the captured dict at call time, with each item a
// 2-tuple. For other names the empty Value tells get_attribute to look up the key next.
Value dict_method(const Value& self, std::string_view name) {
  if (name == "items" || name == "keys" || name == "values") {
    std::string n(name);
    return method(n, [self, n](Arguments& a, CallContext&) {
      a.check_consumed(0, n);
      List out;
      for (const auto& [k, v] : self.as_dict().entries()) {
        if (n == "items")
          out.push_back(Value::list({Value(k), v}, true));
        else if (n == "keys")
          out.emplace_back(k);
        else
          out.push_back(v);
      }
      return Value::list(std::move(out));
    });
  }
  if (name == "get") {
    return method("get", [self](Arguments& a, CallContext&) {
      Value key = a.require(0, "key", "get");
      Value dflt = a.get(1, "default", Value(nullptr));
      a.check_consumed(2, "get");
      // Dict keys here are strings, so a non-string key gives the default, which is None when none
      // is given.
      if (!key.is_string()) return dflt;
      const Value* v = self.as_dict().find(key.as_string());
      return v ? *v : dflt;
    });
  }
  return Value();
}

Value list_method(const Value& self, std::string_view name) {
  if (name == "index" || name == "count") {
    std::string n(name);
    return method(n, [self, n](Arguments& a, CallContext&) {
      Value x = a.require(0, "value", n);
      a.check_consumed(1, n);
      std::int64_t c = 0, i = 0;
      for (const auto& v : self.as_list()) {
        if (v == x) {
          // index returns the first equal position; count tallies every equal element.
          if (n == "index") return Value(i);
          ++c;
        }
        ++i;
      }
      if (n == "index") throw TemplateRuntimeError(x.repr() + " is not in list");
      return Value(c);
    });
  }
  return Value::undefined("'" + self.type_name() + " object' has no attribute '" + std::string(name) + "'");
}

// Needs at least four characters, starting and ending with "__", so "____" matches too.
bool is_dunder(std::string_view n) { return n.size() >= 4 && n.substr(0, 2) == "__" && n.substr(n.size() - 2) == "__"; }

// The second argument marks the undefined as unsafe, so using it later raises SecurityError
// through fail_undefined.
Value unsafe(const Value& obj, std::string_view name) {
  return Value::undefined("access to attribute '" + std::string(name) + "' of '" + obj.type_name() +
                              "' object is unsafe.",
                          true);
}

}  // namespace

// Dunder names are blocked on built-in kinds, and any leading underscore is blocked on objects.
// For dicts, methods come before keys, so d.items is the method even when an "items" key exists.
Value get_attribute(const Value& obj, std::string_view name) {
  switch (obj.kind()) {
    case K::Undefined:
      // fail_undefined always throws, so control never reaches the Dict case.
      fail_undefined(obj);
    case K::Dict: {
      if (is_dunder(name)) return unsafe(obj, name);
      Value m = dict_method(obj, name);
      if (!m.is_undefined()) return m;
      if (const Value* v = obj.as_dict().find(name)) return *v;
      return Value::undefined("'dict object' has no attribute '" + std::string(name) + "'");
    }
    case K::String:
      if (is_dunder(name)) return unsafe(obj, name);
      return string_method(obj, name);
    case K::List:
      if (is_dunder(name)) return unsafe(obj, name);
      return list_method(obj, name);
    case K::Object:
      if (name.size() > 0 && name[0] == '_') return unsafe(obj, name);
      return obj.as_object()->attribute(name);
    default:
      if (is_dunder(name)) return unsafe(obj, name);
      return Value::undefined("'" + object_name(obj) + "' has no attribute '" + std::string(name) + "'");
  }
}

// Dicts check their keys before attributes, so d["items"] gives the stored value when that key
// exists and the method otherwise. Negative indices count from the end. An index out of range
// gives an undefined rather than an error, and strings are indexed by code point.
Value get_item(const Value& obj, const Value& key) {
  if (obj.is_undefined()) fail_undefined(obj);
  if (obj.is_dict()) {
    if (key.is_string()) {
      if (const Value* v = obj.as_dict().find(key.as_string())) return *v;
      // A dunder string that is not a stored key is blocked here, before the attribute fallback
      // could reach it.
      if (is_dunder(key.as_string())) return unsafe(obj, key.as_string());
      return get_attribute(obj, key.as_string());
    }
    return Value::undefined("'dict object' has no element " + key.repr());
  }
  // A bool works as an index, so True selects item 1.
  if ((obj.is_list() || obj.is_string()) && (key.is_int() || key.is_bool())) {
    std::int64_t i = key.as_int();
    if (obj.is_list()) {
      const auto& items = obj.as_list();
      std::int64_t n = static_cast<std::int64_t>(items.size());
      if (i < 0) i += n;
      if (i < 0 || i >= n) return Value::undefined("'" + object_name(obj) + "' has no element " + key.repr());
      return items[static_cast<std::size_t>(i)];
    }
    std::u32string cps = decode_utf8(obj.as_string());
    std::int64_t n = static_cast<std::int64_t>(cps.size());
    if (i < 0) i += n;
    if (i < 0 || i >= n) return Value::undefined("'str object' has no element " + key.repr());
    std::string out;
    append_utf8(out, cps[static_cast<std::size_t>(i)]);
    return Value(std::move(out));
  }
  // Other kinds treat a string key as an attribute, so obj["name"] behaves like obj.name.
  if (key.is_string()) return get_attribute(obj, key.as_string());
  if (obj.is_object()) return Value::undefined("'" + object_name(obj) + "' has no element " + key.repr());
  return Value::undefined("'" + object_name(obj) + "' has no element " + key.repr());
}

// Python slicing. Undefined or None bounds take their defaults, and the step must not be zero.
// Bounds are clamped, not rejected: with n=5 and step 1, a start of -7 becomes -2 and then 0, and
// a stop of 9 becomes 5.
Value slice_of(const Value& obj, const Value& start, const Value& stop, const Value& step) {
  if (obj.is_undefined()) fail_undefined(obj);
  auto bound = [](const Value& v, const char* what) -> std::optional<std::int64_t> {
    if (v.is_undefined() || v.is_none()) return std::nullopt;
    if (!(v.is_int() || v.is_bool()))
      throw TemplateRuntimeError(std::string("slice ") + what + " must be an integer or None");
    return v.as_int();
  };
  auto b = bound(start, "indices"), e = bound(stop, "indices"), st = bound(step, "indices");
  std::int64_t s = st.value_or(1);
  if (s == 0) throw TemplateRuntimeError("slice step cannot be zero");
  std::u32string cps;
  std::int64_t n;
  if (obj.is_string()) {
    cps = decode_utf8(obj.as_string());
    n = static_cast<std::int64_t>(cps.size());
  } else if (obj.is_list()) {
    n = static_cast<std::int64_t>(obj.as_list().size());
  } else {
    return Value::undefined("'" + object_name(obj) + "' is not subscriptable");
  }
  auto clamp = [&](std::optional<std::int64_t> v, std::int64_t dflt) {
    if (!v) return dflt;
    std::int64_t x = *v;
    if (x < 0) {
      x += n;
      if (x < 0) x = s < 0 ? -1 : 0;
    } else if (x >= n) {
      x = s < 0 ? n - 1 : n;
    }
    return x;
  };
  // With a negative step the defaults are n-1 and -1, where -1 is an exclusive sentinel and not a
  // wrapped index: "hello"[::-2] visits 4, 2, 0 and gives "olh".
  std::int64_t lo = clamp(b, s < 0 ? n - 1 : 0), hi = clamp(e, s < 0 ? -1 : n);
  std::vector<std::int64_t> idx;
  if (s > 0)
    for (std::int64_t i = lo; i < hi; i += s) idx.push_back(i);
  else
    for (std::int64_t i = lo; i > hi; i += s) idx.push_back(i);
  if (obj.is_string()) {
    std::string out;
    for (auto i : idx) append_utf8(out, cps[static_cast<std::size_t>(i)]);
    return Value(std::move(out));
  }
  List out;
  for (auto i : idx) out.push_back(obj.as_list()[static_cast<std::size_t>(i)]);
  return Value::list(std::move(out), obj.is_tuple());
}

// ---- printf-style formatting

std::string html_escape(std::string_view s) {
  // The five HTML-special characters become entities, with both quote marks written as numeric
  // references.
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Markup passes through unchanged, so it is never escaped twice; any other value is converted with
// str() and escaped.
Value escape_value(const Value& v) {
  if (v.is_markup()) return v;
  return Value::markup(html_escape(v.str()));
}

// A tuple supplies positional arguments and a dict supplies %(name) lookups. Any other value, a
// list included, is a single argument. Each directive is parsed as optional (key), flags, width or
// *, .precision, ignored length letters, and then the conversion.
std::string percent_format(const std::string& fmt, const Value& args, bool escape_args) {
  List positional;
  const Dict* mapping = nullptr;
  if (args.is_tuple())
    positional = args.as_list();
  else if (args.is_dict())
    mapping = &args.as_dict();
  else
    positional.push_back(args);
  std::size_t next = 0;
  bool used_mapping = false;
  auto take = [&]() -> Value {
    if (next >= positional.size()) throw TemplateRuntimeError("not enough arguments for format string");
    return positional[next++];
  };
  std::string out;
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%') {
      out.push_back(fmt[i]);
      continue;
    }
    // A lone % at the end of the format is rejected.
    if (++i >= fmt.size()) throw TemplateRuntimeError("incomplete format");
    Value arg;
    bool have_arg = false;
    if (fmt[i] == '(') {
      std::size_t close = fmt.find(')', i);
      if (close == std::string::npos || !mapping) throw TemplateRuntimeError("format requires a mapping");
      std::string key = fmt.substr(i + 1, close - i - 1);
      const Value* v = mapping->find(key);
      if (!v) throw TemplateRuntimeError("KeyError: " + repr_string(key));
      arg = *v;
      have_arg = true;
      used_mapping = true;
      // Moves i past ')' so that flag parsing starts there.
      i = close + 1;
    }
    std::string flags;
    while (i < fmt.size() && std::string("-+ #0").find(fmt[i]) != std::string::npos) flags.push_back(fmt[i++]);
    int width = -1, precision = -1;
    // A * width takes the next positional argument and is capped at 10000.
    if (i < fmt.size() && fmt[i] == '*') {
      Value w = take();
      if (!w.is_int() && !w.is_bool()) throw TemplateRuntimeError("* wants int");
      if (w.as_int() > 10000) throw TemplateRuntimeError("width too big");
      // A negative width becomes -1, which means no padding.
      width = static_cast<int>(std::max<std::int64_t>(w.as_int(), -1));  // negative: no padding
      ++i;
    } else {
      while (i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i]))) {
        // width starts at -1 for "none", and max turns that into 0 before the first digit. In
        // "%05d" the 0 has already been taken as a flag, so the width is 5.
        width = std::max(width, 0) * 10 + (fmt[i++] - '0');
        if (width > 10000) throw TemplateRuntimeError("width too big");
      }
    }
    if (i < fmt.size() && fmt[i] == '.') {
      ++i;
      precision = 0;
      while (i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i]))) {
        precision = precision * 10 + (fmt[i++] - '0');
        if (precision > 1000) throw TemplateRuntimeError("precision too big");
      }
    }
    while (i < fmt.size() && (fmt[i] == 'l' || fmt[i] == 'h' || fmt[i] == 'L')) ++i;
    if (i >= fmt.size()) throw TemplateRuntimeError("incomplete format");
    char conv = fmt[i];
    // "%%" writes a literal percent sign and uses no argument.
    if (conv == '%') {
      out.push_back('%');
      continue;
    }
    // A %(key) directive already has its argument, so only other directives take the next
    // positional one.
    if (!have_arg) arg = take();
    std::string body;
    bool numeric = false;
    switch (conv) {
      case 's':
      case 'r':
      case 'a': {
        // %s uses str; %r and %a use repr. With escape_args, non-markup text is escaped, and
        // precision then cuts the escaped text to that many code points.
        body = conv == 's' ? arg.str() : arg.repr();
        if (escape_args && !arg.is_markup()) body = html_escape(body);
        if (precision >= 0) {
          std::u32string cps = decode_utf8(body);
          if (cps.size() > static_cast<std::size_t>(precision)) body = encode_utf8(cps.substr(0, precision));
        }
        break;
      }
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
      case 'o':
      case 'c': {
        if (!arg.is_number()) throw TemplateRuntimeError(std::string("%") + conv + " format: a number is required, not " + arg.type_name());
        numeric = true;
        // Floats are truncated toward zero, so "%d" % 3.9 gives "3". 0 - uint64 gives the
        // magnitude even for INT64_MIN.
        std::int64_t v = arg.is_float() ? static_cast<std::int64_t>(arg.as_double()) : arg.as_int();
        if (conv == 'c') {
          // %c writes the value as a code point and gets no sign or zero padding.
          append_utf8(body, static_cast<char32_t>(v));
          numeric = false;
          break;
        }
        char buf[64];
        std::uint64_t mag = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        // d, i and u all print as unsigned decimal; the sign is added separately below.
        const char* f = conv == 'x' ? "%llx" : conv == 'X' ? "%llX" : conv == 'o' ? "%llo" : "%llu";
        std::snprintf(buf, sizeof buf, f, static_cast<unsigned long long>(mag));
        std::string digits = buf;
        // Precision pads the digits with zeros: "%.3d" % 7 gives "007".
        if (precision >= 0 && digits.size() < static_cast<std::size_t>(precision))
          digits.insert(0, precision - digits.size(), '0');
        // '#' adds Python's prefixes, so octal gets "0o" rather than C's leading 0.
        if (flags.find('#') != std::string::npos)
          digits.insert(0, conv == 'x' ? "0x" : conv == 'X' ? "0X" : conv == 'o' ? "0o" : "");
        // Negatives get "-"; otherwise the '+' flag gives "+" and the ' ' flag gives a space.
        std::string sign = v < 0 ? "-" : flags.find('+') != std::string::npos ? "+" : flags.find(' ') != std::string::npos ? " " : "";
        body = sign + digits;
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G': {
        if (!arg.is_number()) throw TemplateRuntimeError("must be real number, not " + arg.type_name());
        numeric = true;
        // '-' and '0' are left out of the snprintf format because padding is applied after the
        // switch.
        std::string f = "%";
        for (char c : flags)
          if (c != '-' && c != '0') f.push_back(c);
        f += "." + std::to_string(precision < 0 ? 6 : precision) + conv;
        char buf[512];
        double d = arg.as_double();
        // From 1e50 up, f and F print in exponent form instead: "%.2f" % 1e60 gives "1.00e+60".
        if (std::fabs(d) >= 1e50 && (conv == 'f' || conv == 'F')) {
          f = "%." + std::to_string(precision < 0 ? 6 : precision) + "e";
        }
        std::snprintf(buf, sizeof buf, f.c_str(), d);
        body = buf;
        break;
      }
      default:
        throw TemplateRuntimeError(std::string("unsupported format character '") + conv + "'");
    }
    // '-' pads with spaces on the right, '0' on a number puts zeros after any sign, and otherwise
    // spaces go on the left: "%05d" % -42 gives "-0042".
    if (width > 0 && body.size() < static_cast<std::size_t>(width)) {
      std::size_t pad = width - utf8_length(body);
      if (flags.find('-') != std::string::npos) {
        body.append(pad, ' ');
      } else if (numeric && flags.find('0') != std::string::npos) {
        std::size_t at = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
        body.insert(at, pad, '0');
      } else {
        body.insert(0, pad, ' ');
      }
    }
    out += body;
  }
  // Unused positional arguments are an error unless a mapping was given.
  if (!mapping && next < positional.size() && !used_mapping)
    throw TemplateRuntimeError("not all arguments converted during string formatting");
  return out;
}

// ---- JSON text

namespace {
void json_string(std::string& out, const std::string& s, bool ensure_ascii, bool html_safe) {
  out.push_back('"');
  for (char32_t c : decode_utf8(s)) {
    char buf[16];
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      default: break;
    }
    bool esc = c < 0x20 || (ensure_ascii && c >= 0x7F) ||
               (html_safe && (c == '<' || c == '>' || c == '&' || c == '\''));
    if (c == 0x7F && !ensure_ascii) esc = false;
    if (!esc) {
      append_utf8(out, c);
    } else if (c >= 0x10000) {
      char32_t v = c - 0x10000;
      std::snprintf(buf, sizeof buf, "\\u%04x\\u%04x", static_cast<unsigned>(0xD800 + (v >> 10)),
                    static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
      out += buf;
    } else {
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    }
  }
  out.push_back('"');
}

// Nesting beyond 200 levels is rejected. With indent, each item goes on its own line indented
// indent × depth spaces, and items are separated by ","; without indent, everything stays on one
// line with ", ". Keys keep their entry order unless sort_keys sorts them stably by bytes. NaN and
// infinities are written bare, as Python's json writes them.
void json_value(std::string& out, const Value& v, std::optional<int> indent, int level, bool sort_keys,
                bool ensure_ascii, bool html_safe) {
  if (level > 200) throw TemplateRuntimeError("value is nested too deeply for JSON");
  auto newline = [&](int lvl) {
    out.push_back('\n');
    // Only called when indent has a value, so dereferencing it is defined.
    out.append(static_cast<std::size_t>(*indent) * lvl, ' ');
  };
  const char* item_sep = indent ? "," : ", ";
  switch (v.kind()) {
    case K::None: out += "null"; return;
    case K::Bool: out += v.as_bool() ? "true" : "false"; return;
    case K::Int: out += std::to_string(v.as_int()); return;
    case K::Float: {
      double d = v.as_double();
      if (std::isnan(d)) out += "NaN";
      else if (std::isinf(d)) out += d < 0 ? "-Infinity" : "Infinity";
      else out += repr_float(d);
      return;
    }
    case K::String: json_string(out, v.as_string(), ensure_ascii, html_safe); return;
    case K::List: {
      const auto& items = v.as_list();
      if (items.empty()) {
        out += "[]";
        return;
      }
      out.push_back('[');
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += item_sep;
        if (indent) newline(level + 1);
        json_value(out, items[i], indent, level + 1, sort_keys, ensure_ascii, html_safe);
      }
      if (indent) newline(level);
      out.push_back(']');
      return;
    }
    case K::Dict: {
      std::vector<const Dict::Entry*> entries;
      for (const auto& e : v.as_dict().entries()) entries.push_back(&e);
      if (entries.empty()) {
        out += "{}";
        return;
      }
      if (sort_keys)
        std::stable_sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
      out.push_back('{');
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i) out += item_sep;
        if (indent) newline(level + 1);
        json_string(out, entries[i]->first, ensure_ascii, html_safe);
        // Keys and values are separated by ": " in both layouts.
        out += ": ";
        json_value(out, entries[i]->second, indent, level + 1, sort_keys, ensure_ascii, html_safe);
      }
      if (indent) newline(level);
      out.push_back('}');
      return;
    }
    default:
      throw TemplateRuntimeError("Object of type " + v.type_name() + " is not JSON serializable");
  }
}
}  // namespace

// Serializes from depth 0 into a fresh string.
std::string dump_json(const Value& v, std::optional<int> indent, bool sort_keys, bool ensure_ascii, bool html_safe) {
  std::string out;
  json_value(out, v, indent, 0, sort_keys, ensure_ascii, html_safe);
  return out;
}

}  // namespace tazu::jinja::detail
