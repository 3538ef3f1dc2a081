/*
 * Gives JSON values the value semantics schema checks need. Numbers compare and hash by numeric
 * value across signed, unsigned and floating storage, and objects compare and hash regardless of
 * key order, so json_equal and json_hash agree: 1 equals 1.0 and both hash alike. Small helpers
 * count UTF-8 code points, make short one-line previews and escape JSON Pointer tokens.
 */
#include "tazu/json/detail/json_value.hpp"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

namespace tazu::json::detail {
namespace {

// Compares a signed integer to a double exactly.
int compare_int_double(long double i, double d) {
  // A NaN operand yields 0, so it compares as equal to any integer.
  if (std::isnan(d)) return 0;
  if (i < d) return -1;
  if (i > d) return 1;
  return 0;
}

// Three-way result of -1, 0 or 1, using only operator<.
template <typename A, typename B>
int cmp(A a, B b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

bool is_integer(const Json& v) {
  if (v.is_number_integer()) return true;
  if (v.is_number_float()) {
    double d = v.get<double>();
    // A float counts as an integer when it is finite and whole: 2.0 passes, while 2.5 and infinity
    // fail.
    return std::isfinite(d) && std::floor(d) == d;
  }
  return false;
}

int compare_numbers(const Json& a, const Json& b) {
  if (a.is_number_unsigned() && b.is_number_unsigned())
    return cmp(a.get<std::uint64_t>(), b.get<std::uint64_t>());
  if (a.is_number_integer() && b.is_number_integer()) {
    // Mixed signed/unsigned.
    if (a.is_number_unsigned()) {
      auto bi = b.get<std::int64_t>();
      // A negative signed value is below every unsigned value, so the mixed case needs no
      // widening.
      if (bi < 0) return 1;
      return cmp(a.get<std::uint64_t>(), static_cast<std::uint64_t>(bi));
    }
    // Swapping the operands and negating the result funnels the other mixed order into the branch
    // above.
    if (b.is_number_unsigned()) return -compare_numbers(b, a);
    return cmp(a.get<std::int64_t>(), b.get<std::int64_t>());
  }
  if (a.is_number_float() && b.is_number_float()) return cmp(a.get<double>(), b.get<double>());
  // Float-versus-integer is reversed into the integer-versus-float path below.
  if (a.is_number_float()) return -compare_numbers(b, a);
  // a integer, b float: long double holds 64-bit integers exactly on x86-64.
  long double ai = a.is_number_unsigned() ? static_cast<long double>(a.get<std::uint64_t>())
                                          : static_cast<long double>(a.get<std::int64_t>());
  return compare_int_double(ai, b.get<double>());
}

bool json_equal(const Json& a, const Json& b) {
  // Numbers are compared before types because integer and float storage report different types.
  if (a.is_number() && b.is_number()) return compare_numbers(a, b) == 0;
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Json::value_t::object: {
      // Keys are unique, so equal sizes plus every key of a having an equal value in b proves
      // equality.
      if (a.size() != b.size()) return false;
      for (auto it = a.begin(); it != a.end(); ++it) {
        auto other = b.find(it.key());
        if (other == b.end() || !json_equal(it.value(), *other)) return false;
      }
      return true;
    }
    case Json::value_t::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!json_equal(a[i], b[i])) return false;
      return true;
    }
    default:
      return a == b;
  }
}

std::size_t json_hash(const Json& v) {
  // Every number kind starts from seed 7, so 1 and 1.0 follow the same path.
  std::size_t seed = static_cast<std::size_t>(v.is_number() ? 7 : static_cast<int>(v.type()) + 11);
  auto mix = [&seed](std::size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
  if (v.is_number()) {
    // Integral values hash by their double value so that 1 and 1.0 agree.
    double d = v.is_number_float()            ? v.get<double>()
               : v.is_number_unsigned()       ? static_cast<double>(v.get<std::uint64_t>())
                                              : static_cast<double>(v.get<std::int64_t>());
    // -0.0 == 0 is true, so the assignment replaces -0.0 with +0.0, and both hash alike, as
    // json_equal needs.
    if (d == 0) d = 0;  // -0.0 and 0.0
    mix(std::hash<double>{}(d));
  } else if (v.is_string()) {
    mix(std::hash<std::string>{}(v.get_ref<const std::string&>()));
  } else if (v.is_boolean()) {
    mix(v.get<bool>() ? 1 : 2);
  } else if (v.is_array()) {
    // Element order feeds the order-dependent mix, so [1,2] and [2,1] usually hash differently.
    for (const auto& e : v) mix(json_hash(e));
  } else if (v.is_object()) {
    std::size_t sum = 0;  // order-independent
    for (auto it = v.begin(); it != v.end(); ++it)
      sum += std::hash<std::string>{}(it.key()) * 31 + json_hash(it.value());
    mix(sum);
  }
  return seed;
}

std::size_t utf8_length(std::string_view text) {
  std::size_t n = 0;
  // Counts bytes that are not continuation bytes (10xxxxxx): "é" is two bytes but counts as 1.
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string preview(const Json& value) {
  // Replacing invalid UTF-8 stops dump from throwing on bad strings.
  std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  constexpr std::size_t kMax = 80;
  if (text.size() > kMax) {
    std::size_t cut = kMax;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text = text.substr(0, cut) + "...";
  }
  return text;
}

// Escapes character by character, so "a/b~c" becomes "a~1b~0c" with no risk of double escaping.
std::string escape_pointer_token(std::string_view token) {
  std::string out;
  out.reserve(token.size());
  for (char c : token) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out += c;
  }
  return out;
}

}  // namespace tazu::json::detail
