// The standard filter table.
#include <algorithm>
#include <cmath>

#include "tazu/jinja/builtins.hpp"
#include "tazu/jinja/detail/numbers.hpp"
#include "tazu/jinja/detail/operations.hpp"
#include "tazu/jinja/detail/text.hpp"
#include "tazu/jinja/errors.hpp"

namespace tazu::jinja {

namespace {

using detail::iterate;

// Strings are returned as their own content; every other value is turned into text with str().
std::string text_of(const Value& v) { return v.is_string() ? v.as_string() : v.str(); }

std::int64_t int_arg(const Value& v, const char* filter, const char* name) {
  if (v.is_int() || v.is_bool()) return v.as_int();
  if (v.is_float()) return static_cast<std::int64_t>(v.as_double());
  throw TemplateRuntimeError(std::string(filter) + "(): '" + name + "' must be an integer, not " + v.type_name());
}

// Looks up a dotted attribute path ("a.b", "0") the way map/sort/groupby do.
Value attribute_path(const Value& item, const std::string& path, CallContext& ctx) {
  Value cur = item;
  std::size_t start = 0;
  while (true) {
    // Each pass takes the piece between the current start and the next dot, so "a.b" yields "a"
    // and then "b". An empty piece, as in "a..b", is looked up as the key "".
    std::size_t dot = path.find('.', start);
    std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    auto idx = detail::parse_int(part);
    // A piece is used as an integer index only if it parses and begins with a digit. So "0"
    // becomes index 0, while "-1" or "x1" are looked up as string keys.
    if (idx && !part.empty() && std::isdigit(static_cast<unsigned char>(part[0])))
      cur = detail::get_item(cur, Value(*idx));
    else
      cur = detail::get_item(cur, Value(part));
    // The last piece has no dot after it, so the loop ends once that piece has been applied.
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  (void)ctx;
  return cur;
}

// Only strings are lowered. Numbers, lists and other values come back unchanged even when the
// comparison is case-insensitive.
Value fold_case(const Value& v, bool case_sensitive) {
  if (!case_sensitive && v.is_string()) return Value(detail::lower(v.as_string()));
  return v;
}

// A key getter over items: an attribute path (possibly several, comma
// separated), folded to lower case unless case-sensitive.
struct KeyGetter {
  // With no paths the item itself is the key. One path gives a single value, and several paths
  // give a list with one value per path.
  std::vector<std::string> paths;
  bool case_sensitive = false;
  // Replaces an undefined lookup result, unless this default is itself undefined.
  Value dflt;
  Value operator()(const Value& item, CallContext& ctx) const {
    auto one = [&](const std::string& p) {
      // An empty path stands for the item itself. This comes from an empty attribute string or an
      // empty piece such as the one after a trailing comma.
      Value v = p.empty() ? item : attribute_path(item, p, ctx);
      // The default is put in before folding, so a string default is lowered along with real
      // values.
      if (v.is_undefined() && !dflt.is_undefined()) v = dflt;
      return fold_case(v, case_sensitive);
    };
    // With zero or one path the key is a plain value rather than a one-element list, so
    // single-attribute keys compare directly.
    if (paths.size() <= 1) return one(paths.empty() ? std::string() : paths[0]);
    List keys;
    // For several paths each piece is resolved and folded on its own, and the whole list becomes
    // the key.
    for (const auto& p : paths) keys.push_back(one(p));
    return Value::list(std::move(keys));
  }
};

// Turns a filter's attribute argument into a KeyGetter. Undefined or None leaves no paths, so the
// item itself is compared.
KeyGetter key_getter(const Value& attribute, bool case_sensitive, Value dflt = Value()) {
  KeyGetter g;
  g.case_sensitive = case_sensitive;
  g.dflt = std::move(dflt);
  if (attribute.is_undefined() || attribute.is_none()) return g;
  // An integer attribute becomes its decimal text. For example 1 becomes "1", which attribute_path
  // then treats as index 1.
  if (attribute.is_int()) {
    g.paths.push_back(std::to_string(attribute.as_int()));
    return g;
  }
  std::string a = text_of(attribute);
  std::size_t start = 0;
  // String attributes are split at commas and each piece is stripped, so "name, age" gives the
  // paths "name" and "age".
  while (true) {
    std::size_t comma = a.find(',', start);
    std::string part = detail::strip(a.substr(start, comma == std::string::npos ? std::string::npos : comma - start),
                                     std::nullopt, true, true);
    g.paths.push_back(part);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return g;
}

// Each key is computed once, up front, and kept paired with its item. The sort then compares
// stored keys instead of running the attribute lookup on every comparison.
List sorted_items(List items, const KeyGetter& key, bool reverse, CallContext& ctx) {
  // The whole input is charged to the iteration budget before any work, so an oversized list is
  // refused before keys are built.
  ctx.count_iterations(items.size());
  std::vector<std::pair<Value, Value>> keyed;
  keyed.reserve(items.size());
  // The key is computed from the item before the item is moved into the pair.
  for (auto& i : items) keyed.emplace_back(key(i, ctx), std::move(i));
  // A stable sort keeps items with equal keys in input order. Reverse swaps the comparison
  // arguments rather than reversing the result, so equal keys keep their input order in both
  // directions.
  std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    return reverse ? detail::less_than(b.first, a.first) : detail::less_than(a.first, b.first);
  });
  List out;
  out.reserve(keyed.size());
  for (auto& k : keyed) out.push_back(std::move(k.second));
  return out;
}

// select / reject / selectattr / rejectattr
Value select_like(const Value& seq, Arguments& args, CallContext& ctx, bool with_attr, bool keep, const char* name) {
  // With with_attr set, the first positional argument names the attribute and the test name moves
  // to the next position. For example, in selectattr("age", "gt", 18) the attribute is "age", the
  // test is "gt" and the remaining argument is 18.
  std::string attr;
  std::size_t at = 0;
  if (with_attr) {
    if (args.positional.empty()) throw TemplateRuntimeError(std::string(name) + "() missing the attribute name");
    attr = text_of(args.positional[0]);
    at = 1;
  }
  std::string test;
  // Without a test name, each probe is judged by its truthiness.
  bool has_test = args.positional.size() > at;
  if (has_test) test = text_of(args.positional[at]);
  Arguments rest;
  // Only arguments after the test name are passed to the test. All keywords are forwarded as they
  // are.
  if (has_test) rest.positional.assign(args.positional.begin() + static_cast<std::ptrdiff_t>(at + 1), args.positional.end());
  rest.keywords = args.keywords;
  List out;
  List items = iterate(seq);
  ctx.count_iterations(items.size());
  for (const auto& item : items) {
    // The test sees the attribute value, but the original item is what is kept.
    Value probe = with_attr ? attribute_path(item, attr, ctx) : item;
    bool ok = has_test ? ctx.test(test, probe, rest) : probe.truthy();
    // keep selects the mode: true keeps items that pass (select), false keeps items that fail
    // (reject).
    if (ok == keep) out.push_back(item);
  }
  return Value::list(std::move(out));
}

std::string indent_text(const std::string& s, const Value& width, bool first, bool blank) {
  // A string width is used as the indent text itself. A number gives that many spaces, and
  // negative numbers count as zero.
  std::string ind = width.is_string() ? width.as_string() : std::string(static_cast<std::size_t>(std::max<std::int64_t>(0, int_arg(width, "indent", "width"))), ' ');
  // The added newline makes the last line end with a terminator, so the loop captures it. A
  // trailing newline in s therefore gives an empty last line, which survives the rejoin.
  std::string src = s + "\n";
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < src.size(); ++i) {
    // "\n", "\r" and "\r\n" each end a line, and all of them come back joined by "\n".
    if (src[i] == '\n' || src[i] == '\r') {
      lines.push_back(src.substr(start, i - start));
      if (src[i] == '\r' && i + 1 < src.size() && src[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < src.size()) lines.push_back(src.substr(start));
  std::string rv;
  // In blank mode every line after the first gets the indent, even empty ones. For "a\n\nb" with
  // width 4 the result is "a\n    \n    b".
  if (blank) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i) rv += "\n" + ind;
      rv += lines[i];
    }
  } else {
    // Otherwise empty lines stay bare. For "a\n\nb" with width 4 the result is "a\n\n    b".
    rv = lines.empty() ? std::string() : lines[0];
    if (lines.size() > 1) {
      rv += "\n";
      for (std::size_t i = 1; i < lines.size(); ++i) {
        if (i > 1) rv += "\n";
        if (!lines[i].empty()) rv += ind;
        rv += lines[i];
      }
    }
  }
  // The first line is indented only when asked for, after the other lines are built.
  if (first) rv = ind + rv;
  return rv;
}

std::string jinja_title(const std::string& s) {
  // Words start after runs of "-", white space, "(", "{", "[", "<".
  std::u32string cps = detail::decode_utf8(s);
  std::string out;
  bool at_start = true;
  // The start of the string counts as a word start. The code point after a separator is uppercased
  // and the rest lowercased, so "hELLO-wORLD" becomes "Hello-World".
  for (char32_t c : cps) {
    bool sep = c == '-' || c == '(' || c == '{' || c == '[' || c == '<' || detail::is_space(c);
    if (sep) {
      // Separators are copied unchanged and begin a new word.
      detail::append_utf8(out, c);
      at_start = true;
    } else {
      detail::append_utf8(out, at_start ? detail::to_upper(c) : detail::to_lower(c));
      at_start = false;
    }
  }
  return out;
}

Value to_int(const Value& v, const Value& dflt, std::int64_t base) {
  if (v.is_string()) {
    // The sign is held apart so a base prefix can be dropped after it. For example "-0x1F" with
    // base 16 becomes "-1F" before parsing.
    std::string s = detail::strip(v.as_string(), std::nullopt, true, true);
    std::string digits = s;
    bool neg = !digits.empty() && (digits[0] == '-' || digits[0] == '+');
    std::string sign = neg ? digits.substr(0, 1) : "";
    if (neg) digits.erase(0, 1);
    const char* prefix = base == 16 ? "0x" : base == 8 ? "0o" : base == 2 ? "0b" : nullptr;
    // The prefix is removed only when it matches the base and at least one character follows it,
    // so "0x" alone is left as it is.
    if (prefix && digits.size() > 2 && detail::lower(digits.substr(0, 2)) == prefix) s = sign + digits.substr(2);
    if (auto i = detail::parse_int(s, static_cast<int>(base))) return Value(*i);
    // The float fallback reads the original string, so "3.7" gives 3. The 9.2e18 limit keeps the
    // cast within the int64 range; anything outside that limit falls to the default.
    if (auto f = detail::parse_float(v.as_string())) {
      if (std::isfinite(*f) && std::fabs(*f) < 9.2e18) return Value(static_cast<std::int64_t>(*f));
    }
    return dflt;
  }
  if (v.is_int() || v.is_bool()) return Value(v.as_int());
  if (v.is_float()) {
    double d = v.as_double();
    // NaN gives the default. Infinities and magnitudes at or above 9.2e18 raise instead, because
    // the cast could not hold them.
    if (std::isnan(d)) return dflt;
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) throw TemplateRuntimeError("cannot convert float infinity to integer");
    return Value(static_cast<std::int64_t>(d));
  }
  // Any type other than string, number or bool gives the default.
  return dflt;
}

Value to_float(const Value& v, const Value& dflt) {
  if (v.is_string()) {
    // Strings that do not parse as floats give the default.
    if (auto f = detail::parse_float(v.as_string())) return Value(*f);
    return dflt;
  }
  // Every other type that is not a number gives the default.
  if (v.is_number()) return Value(v.as_double());
  return dflt;
}

Value min_max(const Value& seq, Arguments& a, CallContext& ctx, bool want_max) {
  // case_sensitive is read at position 0 and attribute at position 1, so min(true, "x") compares
  // by x case-sensitively.
  bool cs = a.get(0, "case_sensitive", Value(false)).truthy();
  Value attr = a.get(1, "attribute");
  a.check_consumed(2, want_max ? "max" : "min");
  List items = iterate(seq);
  // An empty sequence gives an undefined value carrying the message, not an error.
  if (items.empty()) return Value::undefined("No aggregated item, sequence was empty.");
  KeyGetter key = key_getter(attr, cs);
  ctx.count_iterations(items.size());
  std::size_t best = 0;
  Value best_key = key(items[0], ctx);
  for (std::size_t i = 1; i < items.size(); ++i) {
    Value k = key(items[i], ctx);
    // The comparison is strict, so on ties the earliest item wins for both min and max.
    if (want_max ? detail::less_than(best_key, k) : detail::less_than(k, best_key)) best = i, best_key = k;
  }
  // The item is returned, not its key. Case folding therefore affects only the comparison: a
  // case-insensitive max of "a" and "B" returns "B".
  return items[best];
}

std::string url_quote(const std::string& s, bool for_query) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    // ASCII letters, digits and _ . - ~ are kept. '/' is kept only outside query mode.
    if (std::isalnum(c) || c == '_' || c == '.' || c == '-' || c == '~' || (!for_query && c == '/')) {
      out.push_back(static_cast<char>(c));
    } else if (for_query && c == ' ') {
      out.push_back('+');
    } else {
      // Every other byte, including each byte of a multibyte UTF-8 character, becomes '%' followed
      // by two uppercase hex digits.
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

}  // namespace

// Each entry takes the value, its Arguments and the CallContext. Arguments are read by position or
// keyword with get or require, and check_consumed is then called with the count read. Aliases are
// copies of the same callable stored under a second name.
FilterTable default_filters() {
  FilterTable t;
  t["abs"] = [](const Value& v, Arguments& a, CallContext&) {
    a.check_consumed(0, "abs");
    if (v.is_float()) return Value(std::fabs(v.as_double()));
    if (v.is_int() || v.is_bool()) {
      // Negating INT64_MIN cannot be represented, so it is refused instead of being computed.
      if (v.as_int() == INT64_MIN) throw TemplateRuntimeError("integer overflow");
      return Value(v.as_int() < 0 ? -v.as_int() : v.as_int());
    }
    throw TemplateRuntimeError("bad operand type for abs(): '" + v.type_name() + "'");
  };
  t["attr"] = [](const Value& v, Arguments& a, CallContext& ctx) {
    Value name = a.require(0, "name", "attr");
    a.check_consumed(1, "attr");
    // Goes through the context's attribute lookup, unlike the attribute paths in map or sort,
    // which use item lookup.
    return ctx.attribute(v, text_of(name));
  };
  t["batch"] = [](const Value& v, Arguments& a, CallContext& ctx) {
    std::int64_t n = int_arg(a.require(0, "linecount", "batch"), "batch", "linecount");
    Value fill = a.get(1, "fill_with", Value(nullptr));
    a.check_consumed(2, "batch");
    // Zero or negative sizes are refused before any grouping, since no chunk could ever fill.
    if (n <= 0) throw TemplateRuntimeError("batch(): linecount must be positive");
    List out, cur;
    List items = iterate(v);
    ctx.count_iterations(items.size());
    for (auto& i : items) {
      cur.push_back(i);
      // The chunk is moved out and cleared, so the same buffer starts the next chunk empty.
      if (static_cast<std::int64_t>(cur.size()) == n) out.push_back(Value::list(std::move(cur))), cur.clear();
    }
    // Only a final partial chunk can remain. For example, 1..5 with batch(2, "x") gives
    // [[1,2],[3,4],[5,"x"]]. With a None fill the short chunk is kept unpadded.
    if (!cur.empty()) {
      if (!fill.is_none()) {
        // cur is non-empty and shorter than n here, so n - cur.size() is positive.
        ctx.count_iterations(static_cast<std::size_t>(n) - cur.size());  // the padding is built item by item
        while (static_cast<std::int64_t>(cur.size()) < n) cur.push_back(fill);
      }
      out.push_back(Value::list(std::move(cur)));
    }
    return Value::list(std::move(out));
  };
  t["capitalize"] = [](const Value& v, Arguments& a, CallContext&) {
    a.check_consumed(0, "capitalize");
    std::u32string cps = detail::decode_utf8(text_of(v));
    // Works on code points, so a multibyte first letter is uppercased whole. Everything after it
    // is lowercased.
    for (std::size_t i = 0; i < cps.size(); ++i) cps[i] = i == 0 ? detail::to_upper(cps[i]) : detail::to_lower(cps[i]);
    return Value(detail::encode_utf8(cps));
  };
  t["center"] = [](const Value& v, Arguments& a, CallContext& ctx) {
    std::int64_t width = int_arg(a.get(0, "width", Value(80)), "center", "width");
    a.check_consumed(1, "center");
    std::string s = text_of(v);
    // Width is measured in code points, not bytes.
    std::int64_t len = static_cast<std::int64_t>(detail::utf8_length(s));
    if (width <= len) return Value(s);
    // The result size is checked before the padding is allocated.
    ctx.check_text_size(static_cast<std::size_t>(width));
    std::int64_t marg = width - len;
    // The extra space goes left only when both the margin and the width are odd. "ab" at width 7
    // has margin 5 and gives 3 left and 2 right. "abc" at width 8 has margin 5, but the width is
    // even, so it gives 2 left and 3 right.
    std::int64_t left = marg / 2 + (marg & width & 1);
    return Value(std::string(static_cast<std::size_t>(left), ' ') + s + std::string(static_cast<std::size_t>(marg - left), ' '));
  };
  t["length"] = [](const Value& v, Arguments& a, CallContext&) {
    a.check_consumed(0, "length");
    return Value(static_cast<std::int64_t>(detail::length_of(v)));
  };
  t["count"] = t["length"];
  t["default"] = [](const Value& v, Arguments& a, CallContext&) {
    Value dflt = a.get(0, "default_value", Value(""));
    bool boolean = a.get(1, "boolean", Value(false)).truthy();
    a.check_consumed(2, "default");
    // Only undefined values are replaced unless boolean is true. With boolean set, falsy values
    // such as "" or 0 are replaced too.
    if (v.is_undefined() || (boolean && !v.truthy())) return dflt;
    return v;
  };
  t["d"] = t["default"];
  t["dictsort"] = [](const Value& v, Arguments& a, CallContext& ctx) {
    bool cs = a.get(0, "case_sensitive", Value(false)).truthy();
    std::string by = text_of(a.get(1, "by", Value("key")));
    bool reverse = a.get(2, "reverse", Value(false)).truthy();
    a.check_consumed(3, "dictsort");
    // by is validated before the value's type.
    if (by != "key" && by != "value") throw TemplateRuntimeError("You can only sort by either \"key\" or \"value\"");
    if (!v.is_dict()) throw TemplateRuntimeError("dictsort(): a mapping is required, not " + v.type_name());
    List pairs;
    // Each entry becomes a [key, value] pair, so the paths "0" and "1" below select the key or the
    // value by index.
    for (const auto& [k, x] : v.as_dict().entries()) pairs.push_back(Value::list({Value(k), x}, true));
    KeyGetter key;
    key.paths = {by == "key" ? "0" : "1"};
    key.case_sensitive = cs;
    return Value::list(sorted_items(std::move(pairs), key, reverse, ctx));
  };
  t["escape"] = [](const Value& v, Arguments& a, CallContext&) {
    a.check_consumed(0, "escape");
    return detail::escape_value(v);
  };
  t["e"] = t["escape"];
  t["forceescape"] = [](const Value& v, Arguments& a, CallContext&) {
    a.check_consumed(0, "forceescape");
    // Escapes the text form and marks the result as markup.
    return Value::markup(detail::html_escape(text_of(v)));
  };
  t["first"] = [](const Value& v, Arguments& a, CallContext&) {
    a.check_consumed(0, "first");
    // Lists are read directly. Other iterables are first collected into a list by iterate.
    if (v.is_list()) return v.as_list().empty() ? Value::undefined("No first item, sequence was empty.") : v.as_list().front();
    List items = iterate(v);
    return items.empty() ? Value::undefined("No first item, sequence was empty.") : items.front();
  };
  t["last"] = [](const Value& v, Arguments& a, CallContext&) {
    a.check_consumed(0, "last");
    if (v.is_list()) return v.as_list().empty() ? Value::undefined("No last item, sequence was empty.") : v.as_list().back();
    List items = iterate(v);
    return items.empty() ? Value::undefined("No last item, sequence was empty.") : items.back();
  };
  t["float"] = [](const Value& v, Arguments& a, CallContext&) {
    Value dflt = a.get(0, "default", Value(0.0));
    a.check_consumed(1, "float");
    return to_float(v, dflt);
  };
  t["format"] = [](const Value& v, Arguments& a, CallContext& ctx) {
    // Positional arguments fill a list, and keyword arguments fill a mapping for percent_format.
    // Both cannot be used at once.
    if (!a.positional.empty() && !a.keywords.empty())
      throw TemplateRuntimeError("can't handle positional and keyword arguments at the same time");
    Value args;
    if (!a.keywords.empty()) {
      Dict d;
      for (auto& [k, x] : a.keywords) d.set(k, x);
      args = Value::dict(std::move(d));
    } else {
      args = Value::list(a.positional, true);
    }
    std::string s = detail::percent_format(text_of(v), args);
    // The formatted text is checked against the size limit only after it is built.
    ctx.check_text_size(s.size());
    return Value(std::move(s));
  };
  t["groupby"] = [](const Value& v, Arguments& a, CallContext& ctx) {
    Value attr = a.require(0, "attribute", "groupby");
    Value dflt = a.get(1, "default", Value());
    bool cs = a.get(2, "case_sensitive", Value(false)).truthy();
    a.check_consumed(3, "groupby");
    KeyGetter key = key_getter(attr, cs, dflt);
    // Items are sorted by the folded key with its default, so items with equal keys end up next to
    // each other.
    List items = sorted_items(iterate(v), key, false, ctx);
    // The unfolded key supplies the label each group reports, while grouping itself uses the
    // folded key.
    KeyGetter raw = key_getter(attr, true, dflt);
    List out;
    std::size_t i = 0;
    while (i < items.size()) {
      Value k = key(items[i], ctx);
      // The label comes from the first item of the run. Because the sort is stable, a
      // case-insensitive grouping of "b" and "B" is labelled by whichever came first in the input.
      Value grouper = raw(items[i], ctx);
      List group;
      while (i < items.size() && key(items[i], ctx) == k) group.push_back(items[i++]);
      out.push_back(Value::list({grouper, Value::list(std::move(group))}, true));
    }
    return Value::list(std::move(out));
  };
  t["indent"] = [](const Value& v, Arguments& a, CallContext& ctx) {
    Value width = a.get(0, "width", Value(4));
    bool first = a.get(1, "first", Value(false)).truthy();
    bool blank = a.get(2, "blank", Value(false)).truthy();
    a.check_consumed(3, "indent");
    std::string text = text_of(v);
    // Bound the result before building it: every line may get the indent.
    std::size_t ind = width.is_string() ? width.as_string().size()
                                        : static_cast<std::size_t>(std::max<std::int64_t>(0, int_arg(width, "indent", "width")));
    // Counting both "\n" and "\r" over-counts "\r\n" endings, which keeps the estimate an upper
    // bound. For "a\nb" at width 4 the bound is 2 * 4 + 3 = 11.
    std::size_t lines = 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
                        static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r'));
    std::size_t bound = 0;
    // On overflow the bound is set to SIZE_MAX, so the size check rejects the input rather than
    // passing a wrapped small number.
    if (__builtin_mul_overflow(lines, ind, &bound) || __builtin_add_overflow(bound, text.size(), &bound))
      bound = SIZE_MAX;
    ctx.check_text_size(bound);
    std::string out = indent_text(text, width, first, blank);
    // The built text is checked again by its real size.
    ctx.check_text_size(out.size());
    return Value(std::move(out));
  };
  t["int"] = [](const Value& v, Arguments& a, CallContext&) {
    Value dflt = a.get(0, "default", Value(0));
    std::int64_t base = int_arg(a.get(1, "base", Value(10)), "int", "base");
    a.check_consumed(2, "int");
    // The base is checked after default and base are read but before the value is converted.
    if (base < 2 || base > 36) throw TemplateRuntimeError("int() base must be >= 2 and <= 36");
    return to_int(v, dflt, base);
  };
  t["items"] = [](const Value& v, Arguments& a, CallContext&) {
    a.check_consumed(0, "items");
    // An undefined value gives an empty list. Any other value that is not a mapping raises.
    if (v.is_undefined()) return Value::list({});
    if (!v.is_dict()) throw TemplateRuntimeError("Can only get item pairs from a mapping.");
    List out;
    for (const auto& [k, x] : v.as_dict().entries()) out.push_back(Value::list({Value(k), x}, true));
    return Value::list(std::move(out));
  };
  t["join"] = [](const Value& v, Arguments& a, CallContext& ctx) {
    // The separator is read as an argument named "d" at position 0.
    std::string sep = text_of(a.get(0, "d", Value("")));
    Value attr = a.get(1, "attribute");
    a.check_consumed(2, "join");
    List items = iterate(v);
    ctx.count_iterations(items.size());
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i) out += sep;
      // With an attribute, a case-sensitive KeyGetter is built for each item, so the text is
      // joined unfolded.
      Value x = attr.is_undefined() || attr.is_none() ? items[i] : key_getter(attr, true)(items[i], ctx);
      out += text_of(x);
      // The size is checked after each piece, so oversized output stops as soon as it passes the
      // limit.
      ctx.check_text_size(out.size());
    }
    return Value(std::move(out));
  };
  t["list"] = [](const Value& v, Arguments& a, CallContext&) {
    a.check_consumed(0, "list");
    return Value::list(iterate(v));
  };
  t["lower"] = [](const Value& v, Arguments& a, CallContext&) {
    a.check_consumed(0, "lower");
    return Value(detail::lower(text_of(v)));
  };
  t["upper"] = [](const Value& v, Arguments& a, CallContext&) {
    a.check_consumed(0, "upper");
    return Value(detail::upper(text_of(v)));
  };
  t["map"] = [](const Value& v, Arguments& a, CallContext& ctx) {
    List items = iterate(v);
    // The budget is charged before either mode runs.
    ctx.count_iterations(items.size());
    List out;
    out.reserve(items.size());
    // With no positional arguments, attribute and default can only arrive as keywords. Both are
    // read at position 0, but that slot is empty.
    if (a.positional.empty()) {
      Value attr = a.get(0, "attribute");
      Value dflt = a.get(0, "default");
      a.check_consumed(0, "map");
      if (attr.is_undefined()) throw TemplateRuntimeError("map requires a filter argument");
      KeyGetter key = key_getter(attr, true, dflt);
      for (const auto& i : items) out.push_back(key(i, ctx));
      return Value::list(std::move(out));
    }
    // Otherwise the first positional argument names a filter. That filter is applied to each item
    // with the remaining positional arguments and all keywords.
    std::string name = text_of(a.positional[0]);
    Arguments rest;
    rest.positional.assign(a.positional.begin() + 1, a.positional.end());
    rest.keywords = a.keywords;
    for (const auto& i : items) out.push_back(ctx.filter(name, i, rest));
    return Value::list(std::move(out));
  };
  // The flag chooses max or min. The shared helper handles arguments, folding and ties.
  t["max"] = [](const Value& v, Arguments& a, CallContext& ctx) { return min_max(v, a, ctx, true); };
  t["min"] = [](const Value& v, Arguments& a, CallContext& ctx) { return min_max(v, a, ctx, false); };
  // The flags are with_attr, then keep, matching select_like's parameters.
  t["reject"] = [](const Value& v, Arguments& a, CallContext& ctx) { return select_like(v, a, ctx, false, false, "reject"); };
  t["rejectattr"] = [](const Value& v, Arguments& a, CallContext& ctx) { return select_like(v, a, ctx, true, false, "rejectattr"); };
  t["select"] = [](const Value& v, Arguments& a, CallContext& ctx) { return select_like(v, a, ctx, false, true, "select"); };
  t["selectattr"] = [](const Value& v, Arguments& a, CallContext& ctx) { return select_like(v, a, ctx, true, true, "selectattr"); };
  t["replace"] = [](const Value& v, Arguments& a, CallContext& ctx) {
    Value old = a.require(0, "old", "replace"), neu = a.require(1, "new", "replace");
    Value count = a.get(2, "count", Value(nullptr));
    a.check_consumed(3, "replace");
    Arguments m;
    // Old and new are passed as text. count, when given, must be integer-like.
    m.positional = {Value(text_of(old)), Value(text_of(neu))};
    if (!count.is_none()) m.positional.push_back(Value(int_arg(count, "replace", "count")));
    // Delegates to the string's own replace method through the context, so the filter and the
    // method give the same result.
    return ctx.call(detail::get_attribute(Value(text_of(v)), "replace"), std::move(m));
  };
  t["reverse"] = [](const Value& v, Arguments& a, CallContext&) {
    a.check_consumed(0, "reverse");
    if (v.is_string()) {
      // Reversed by code point so multibyte characters are not split apart.
      std::u32string cps = detail::decode_utf8(v.as_string());
      std::reverse(cps.begin(), cps.end());
      return Value(detail::encode_utf8(cps));
    }
    List items = iterate(v);
    std::reverse(items.begin(), items.end());
    return Value::list(std::move(items));
  };
  t["round"] = [](const Value& v, Arguments& a, CallContext&) {
    std::int64_t precision = int_arg(a.get(0, "precision", Value(0)), "round", "precision");
    std::string method = text_of(a.get(1, "method", Value("common")));
    a.check_consumed(2, "round");
    // The method is validated before the value's type.
    if (method != "common" && method != "ceil" && method != "floor")
      throw TemplateRuntimeError("method must be common, ceil or floor");
    if (!v.is_number()) throw TemplateRuntimeError("round(): a number is required, not " + v.type_name());
    if (method == "common") return detail::round_number(v, precision);
    // ceil and floor scale by 10 to the precision. For example 2.341 with precision 2 and floor
    // gives 234.1, then 234, then 2.34. With precision -1 and ceil, 157 gives 160. The result is a
    // double.
    double p = std::pow(10.0, static_cast<double>(precision));
    double x = v.as_double() * p;
    return Value((method == "ceil" ? std::ceil(x) : std::floor(x)) / p);
  };
  t["safe"] = [](const Value& v, Arguments& a, CallContext&) {
    a.check_consumed(0, "safe");
    return v.is_markup() ? v : Value::markup(text_of(v));
  };
  t["slice"] = [](const Value& v, Arguments& a, CallContext& ctx) {
    std::int64_t slices = int_arg(a.require(0, "slices", "slice"), "slice", "slices");
    Value fill = a.get(1, "fill_with", Value(nullptr));
    a.check_consumed(2, "slice");
    if (slices <= 0) throw TemplateRuntimeError("slice(): slices must be positive");
    List seq = iterate(v);
    // The slice count is capped at a million for the budget charge only.
    ctx.count_iterations(seq.size() + static_cast<std::size_t>(std::min<std::int64_t>(slices, 1'000'000)));
    std::size_t length = seq.size();
    std::size_t n = static_cast<std::size_t>(slices);
    // The first `extra` slices get one more item. For 7 items in 3 slices: per is 2 and extra is
    // 1.
    std::size_t per = length / n, extra = length % n, offset = 0;
    List out;
    for (std::size_t i = 0; i < n; ++i) {
      // offset counts the extra items given to earlier slices. In the 7-in-3 case the slices are
      // [0,3), [3,5) and [5,7).
      std::size_t start = offset + i * per;
      if (i < extra) ++offset;
      std::size_t end = offset + (i + 1) * per;
      List part(seq.begin() + static_cast<std::ptrdiff_t>(start), seq.begin() + static_cast<std::ptrdiff_t>(end));
      // The fill is added to slices at or after index extra. In the 7-in-3 case only the last two
      // slices get it.
      if (!fill.is_none() && i >= extra) part.push_back(fill);
      out.push_back(Value::list(std::move(part)));
    }
    return Value::list(std::move(out));
  };
  t["sort"] = [](const Value& v, Arguments& a, CallContext& ctx) {
    // Positions: reverse first, then case_sensitive, then attribute.
    bool reverse = a.get(0, "reverse", Value(false)).truthy();
    bool cs = a.get(1, "case_sensitive", Value(false)).truthy();
    Value attr = a.get(2, "attribute");
    a.check_consumed(3, "sort");
    return Value::list(sorted_items(iterate(v), key_getter(attr, cs), reverse, ctx));
  };
  t["string"] = [](const Value& v, Arguments& a, CallContext&) {
    a.check_consumed(0, "string");
    // Strings are returned unchanged. Any other value becomes its text form.
    return v.is_string() ? v : Value(text_of(v));
  };
  t["striptags"] = [](const Value& v, Arguments& a, CallContext&) {
    a.check_consumed(0, "striptags");
    std::string s = text_of(v), no_tags;
    for (std::size_t i = 0; i < s.size(); ++i) {
      // A comment is dropped only if "-->" follows it. Setting i to the end position plus 2 lets
      // the loop's increment step past the closing "-->".
      if (s.compare(i, 4, "<!--") == 0) {
        std::size_t e = s.find("-->", i + 4);
        if (e != std::string::npos) {
          i = e + 2;
          continue;
        }
      }
      // A '<' with no later '>' is kept as plain text.
      if (s[i] == '<') {
        std::size_t e = s.find('>', i + 1);
        if (e != std::string::npos) {
          i = e;
          continue;
        }
      }
      no_tags.push_back(s[i]);
    }
    std::string joined;
    std::u32string cps = detail::decode_utf8(no_tags);
    std::string word;
    // Runs of white space collapse to one space, and leading and trailing white space disappear.
    // For example " a \n b " becomes "a b".
    for (char32_t c : cps) {
      if (detail::is_space(c)) {
        if (!word.empty()) joined += (joined.empty() ? "" : " ") + word, word.clear();
      } else {
        detail::append_utf8(word, c);
      }
    }
    if (!word.empty()) joined += (joined.empty() ? "" : " ") + word;
    // Entities are decoded after tags are removed, so "&lt;b&gt;" comes out as the text "<b>"
    // instead of being stripped. A non-breaking space decoded from "&nbsp;" is not collapsed,
    // since collapsing already happened.
    static const std::pair<const char*, const char*> entities[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&#34;", "\""}, {"&#39;", "'"}, {"&quot;", "\""}, {"&nbsp;", "\xC2\xA0"}};
    std::string out;
    for (std::size_t i = 0; i < joined.size(); ++i) {
      bool hit = false;
      for (auto [ent, rep] : entities) {
        std::size_t n = std::char_traits<char>::length(ent);
        if (joined.compare(i, n, ent) == 0) {
          out += rep;
          // The loop's own increment supplies the last step past the entity.
          i += n - 1;
          hit = true;
          break;
        }
      }
      if (!hit) out.push_back(joined[i]);
    }
    return Value(std::move(out));
  };
  t["sum"] = [](const Value& v, Arguments& a, CallContext& ctx) {
    Value attr = a.get(0, "attribute");
    // The total starts at start, 0 by default.
    Value total = a.get(1, "start", Value(0));
    a.check_consumed(2, "sum");
    List items = iterate(v);
    ctx.count_iterations(items.size());
    bool by_attr = !attr.is_undefined() && !attr.is_none();
    KeyGetter key = key_getter(attr, true);
    // Uses the template "+" operation, so the start value and item types decide whether numbers
    // add or values join.
    for (const auto& i : items) total = detail::binary_op(detail::BinaryOp::Add, total, by_attr ? key(i, ctx) : i, ctx);
    return total;
  };
  t["title"] = [](const Value& v, Arguments& a, CallContext&) {
    a.check_consumed(0, "title");
    return Value(jinja_title(text_of(v)));
  };
  t["tojson"] = [](const Value& v, Arguments& a, CallContext& ctx) {
    Value indent = a.get(0, "indent", Value(nullptr));
    a.check_consumed(1, "tojson");
    std::optional<int> ind;
    // Indent is clamped to the range 0 to 64. None leaves it unset.
    if (!indent.is_none()) ind = static_cast<int>(std::clamp<std::int64_t>(int_arg(indent, "tojson", "indent"), 0, 64));
    std::string out = detail::dump_json(v, ind, true, true, true);
    ctx.check_text_size(out.size());
    // The output is returned as markup.
    return Value::markup(std::move(out));
  };
  t["trim"] = [](const Value& v, Arguments& a, CallContext&) {
    Value chars = a.get(0, "chars", Value(nullptr));
    a.check_consumed(1, "trim");
    std::optional<std::string> c;
    // Both None and undefined mean the default strip.
    if (!chars.is_none() && !chars.is_undefined()) c = text_of(chars);
    return Value(detail::strip(text_of(v), c, true, true));
  };
  t["truncate"] = [](const Value& v, Arguments& a, CallContext&) {
    std::int64_t length = int_arg(a.get(0, "length", Value(255)), "truncate", "length");
    bool killwords = a.get(1, "killwords", Value(false)).truthy();
    std::string end = text_of(a.get(2, "end", Value("...")));
    Value lw = a.get(3, "leeway", Value(nullptr));
    a.check_consumed(4, "truncate");
    // A None leeway means 5.
    std::int64_t leeway = lw.is_none() ? 5 : int_arg(lw, "truncate", "leeway");
    std::u32string s = detail::decode_utf8(text_of(v));
    std::int64_t end_len = static_cast<std::int64_t>(detail::utf8_length(end));
    // Lengths count code points. The end text must fit inside length.
    if (length < end_len) throw TemplateRuntimeError("expected length >= " + std::to_string(end_len) + ", got " + std::to_string(length));
    if (leeway < 0) throw TemplateRuntimeError("expected leeway >= 0, got " + std::to_string(leeway));
    // Text is left alone while it fits within length plus leeway. With the defaults of 255 and 5,
    // up to 260 code points pass unchanged.
    if (static_cast<std::int64_t>(s.size()) <= length + leeway) return Value(detail::encode_utf8(s));
    // Room is kept for the end text. For "hello world foo bar" with length 10, the head is the
    // first 7 code points, "hello w".
    std::u32string head = s.substr(0, static_cast<std::size_t>(length - end_len));
    if (killwords) return Value(detail::encode_utf8(head) + end);
    std::size_t sp = head.rfind(U' ');
    // Without killwords the head is cut back to its last space, so "hello w" becomes "hello" and
    // the result is "hello...". A head with no space is kept whole.
    if (sp != std::u32string::npos) head = head.substr(0, sp);
    return Value(detail::encode_utf8(head) + end);
  };
  t["unique"] = [](const Value& v, Arguments& a, CallContext& ctx) {
    bool cs = a.get(0, "case_sensitive", Value(false)).truthy();
    Value attr = a.get(1, "attribute");
    a.check_consumed(2, "unique");
    List items = iterate(v);
    // The search of seen is linear for each item, so the budget is charged items times items, with
    // the second factor capped at 1000.
    ctx.count_iterations(items.size() * std::min<std::size_t>(items.size(), 1000));
    KeyGetter key = key_getter(attr, cs);
    List out, seen;
    for (const auto& i : items) {
      Value k = key(i, ctx);
      // The first item for each key is kept in its original case. Later items with an equal key,
      // for example "A" after "a" when case-insensitive, are dropped.
      if (std::find(seen.begin(), seen.end(), k) != seen.end()) continue;
      seen.push_back(k);
      out.push_back(i);
    }
    return Value::list(std::move(out));
  };
  t["urlencode"] = [](const Value& v, Arguments& a, CallContext&) {
    a.check_consumed(0, "urlencode");
    // Strings are quoted in path mode, where '/' is kept and a space becomes "%20".
    if (v.is_string()) return Value(url_quote(v.as_string(), false));
    if (v.is_dict()) {
      std::string out;
      // A mapping becomes key=value pairs in entry order, joined by '&'. Both sides are quoted in
      // query mode.
      for (const auto& [k, x] : v.as_dict().entries()) {
        if (!out.empty()) out += "&";
        out += url_quote(k, true) + "=" + url_quote(text_of(x), true);
      }
      return Value(std::move(out));
    }
    return Value(url_quote(text_of(v), false));
  };
  t["wordcount"] = [](const Value& v, Arguments& a, CallContext&) {
    a.check_consumed(0, "wordcount");
    std::int64_t n = 0;
    bool in_word = false;
    for (char32_t c : detail::decode_utf8(text_of(v))) {
      // A word is a run of letters, digits or underscores. "don't stop" counts 3: "don", "t" and
      // "stop".
      bool w = detail::is_alpha(c) || detail::is_digit(c) || c == '_';
      if (w && !in_word) ++n;
      in_word = w;
    }
    return Value(n);
  };
  t["xmlattr"] = [](const Value& v, Arguments& a, CallContext&) {
    bool autospace = a.get(0, "autospace", Value(true)).truthy();
    a.check_consumed(1, "xmlattr");
    if (!v.is_dict()) throw TemplateRuntimeError("xmlattr(): a mapping is required, not " + v.type_name());
    std::string out;
    for (const auto& [k, x] : v.as_dict().entries()) {
      // Entries whose value is None or undefined are left out entirely.
      if (x.is_none() || x.is_undefined()) continue;
      for (char c : k)
        if (c == ' ' || c == '/' || c == '>' || c == '=' || c == '\t' || c == '\n' || c == '\f')
          throw TemplateRuntimeError("Invalid character in attribute name: " + detail::repr_string(k));
      if (!out.empty()) out += " ";
      // Both names and values are HTML-escaped, and values are wrapped in double quotes.
      out += detail::html_escape(k) + "=\"" + detail::html_escape(text_of(x)) + "\"";
    }
    // With autospace, a non-empty result gets a leading space so it can follow a tag name
    // directly.
    if (autospace && !out.empty()) out = " " + out;
    return Value(std::move(out));
  };
  return t;
}

}  // namespace tazu::jinja
