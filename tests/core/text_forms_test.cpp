/*
 * Checks that the py helpers print Json exactly as Python does: repr and str for every Json kind,
 * float_repr with Python's shortest digits and exponent rules, and json_dumps with Python's
 * indent, sort_keys, separators, ensure_ascii and allow_nan options, including the typed errors
 * for bytes and disallowed NaN.
 */
#include "tazu/core/text_forms.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tazu/core/exceptions.hpp"

namespace tazu::core::py {
namespace {

struct ReprCase {
  Json value;
  std::string expected;
};

// Each expected text is what Python prints for the same value.
TEST(TextForms, ReprMatchesPython) {
  // A string is single-quoted unless it contains a single quote and no double quote; with both,
  // the single quote is escaped. Control bytes and non-printable code points such as no-break and
  // zero-width space are escaped, while printable ones like é and the emoji stay literal.
  const std::vector<ReprCase> cases = {
      {"abc", "'abc'"},
      {"it's", "\"it's\""},
      {"a\"b'c", "'a\"b\\'c'"},
      {"back\\slash", "'back\\\\slash'"},
      {"t\tn\nr\r", "'t\\tn\\nr\\r'"},
      {std::string("\x00\x7f", 2), "'\\x00\\x7f'"},
      {"\u00a0\u00e9\u200b\U0001F600\ue000", "'\\xa0\u00e9\\u200b\U0001F600\\ue000'"},
      {"", "''"},
      {true, "True"},
      {false, "False"},
      {nullptr, "None"},
      {42, "42"},
      {-7, "-7"},
      {2.0, "2.0"},
      {Json::array({1, "a", nullptr, 0.5}), "[1, 'a', None, 0.5]"},
      {Json::object({{"b", 1}, {"a", Json::array()}}), "{'b': 1, 'a': []}"},
      {Json::object(), "{}"},
      {Json::binary({'a', '\'', 0}), "b\"a'\\x00\""},
  };
  for (const auto& c : cases) EXPECT_EQ(repr(c.value), c.expected) << c.value.dump();
}

TEST(TextForms, ReprEscapesBrokenUtf8Bytes) {
  // Bytes that do not form valid UTF-8 are shown as \x escapes rather than dropped or replaced.
  EXPECT_EQ(repr(std::string_view("a\xff\xc3")), "'a\\xff\\xc3'");
}

TEST(TextForms, StrAndSets) {
  EXPECT_EQ(str(Json("plain")), "plain");
  EXPECT_EQ(str(Json::array({"x"})), "['x']");
  EXPECT_EQ(bool_text(true), "True");
  EXPECT_EQ(set_repr(std::vector<std::string>{"b", "a"}), "{'b', 'a'}");
  // An empty set prints as set(), since {} would be a dict in Python.
  EXPECT_EQ(set_repr(std::vector<std::string>{}), "set()");
  EXPECT_EQ(list_repr(std::vector<std::string_view>{"x", "it's"}), "['x', \"it's\"]");
}

TEST(TextForms, FloatReprMatchesPython) {
  // Fixed notation is used from 1e-4 up to just below 1e16 and exponent form elsewhere, with at
  // least two exponent digits and only as many significant digits as needed to round-trip.
  const std::vector<std::pair<double, std::string>> cases = {
      {1.0, "1.0"},
      {0.1, "0.1"},
      {1e-7, "1e-07"},
      {1e16, "1e+16"},
      {1e15, "1000000000000000.0"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {-0.0, "-0.0"},
      {123456789.125, "123456789.125"},
      {1.5e300, "1.5e+300"},
      {2.5e-300, "2.5e-300"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {1234567890123456789.0, "1.2345678901234568e+18"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::nan(""), "nan"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(float_repr(value), expected);
}

struct DumpsCase {
  DumpsCase(Json v, JsonDumpsOptions o, std::string e) : value(std::move(v)), options(std::move(o)), expected(std::move(e)) {}
  Json value;
  JsonDumpsOptions options;
  std::string expected;
};

TEST(TextForms, JsonDumpsMatchesPython) {
  const Json nested = Json::object({{"b", Json::object()}, {"a", Json::array({1, Json::object({{"x", nullptr}})})}});
  const std::vector<DumpsCase> cases = {
      {Json::object({{"a", Json::array({1, 2.0, 1e-7, std::nan("")})}, {"\u00e9", "\U0001F600\x7f\x01"}}),
       {},
       R"({"a": [1, 2.0, 1e-07, NaN], "\u00e9": "\ud83d\ude00\u007f\u0001"})"},
      {nested, {.indent = 2, .sort_keys = true},
       "{\n  \"a\": [\n    1,\n    {\n      \"x\": null\n    }\n  ],\n  \"b\": {}\n}"},
      {nested, {.indent = 0}, "{\n\"b\": {},\n\"a\": [\n1,\n{\n\"x\": null\n}\n]\n}"},
      {Json("\u00e9\U0001F600\x7f"), {.ensure_ascii = false}, "\"\u00e9\U0001F600\x7f\""},
      {Json("q\"\\\b\f\n\r\t"), {}, R"("q\"\\\b\f\n\r\t")"},
      {Json::object({{"k", Json::array({true, false})}}), {.separators = {{",", ":"}}}, R"({"k":[true,false]})"},
      {Json::array({std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}), {},
       "[Infinity, -Infinity]"},
      {Json(std::string_view("a\xff")), {}, R"("a\ufffd")"},
      {Json(-3), {}, "-3"},
      {Json(18446744073709551615ULL), {}, "18446744073709551615"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_dumps(c.value, c.options), c.expected);
}

TEST(TextForms, JsonDumpsRefusesBytesAndStrictNonFinite) {
  // Bytes have no JSON form and raise TypeError; with allow_nan false, only a value that actually
  // holds NaN raises ValueError.
  EXPECT_THROW(json_dumps(Json::object({{"b", Json::binary({1, 2})}})), TypeError);
  const Json nan = Json::array({1.5, std::nan("")});
  EXPECT_EQ(json_dumps(nan), "[1.5, NaN]");
  EXPECT_THROW(json_dumps(nan, {.allow_nan = false}), ValueError);
  EXPECT_EQ(json_dumps(Json::array({1.5}), {.allow_nan = false}), "[1.5]");
}

}  // namespace
}  // namespace tazu::core::py
