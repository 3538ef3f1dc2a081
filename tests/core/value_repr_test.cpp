/*
 * Checks get_value_repr, which prints a Json value in Python form but cuts long strings, long
 * lists and deep nesting.
 */
#include "tazu/core/value_repr.hpp"

#include <string>

#include <gtest/gtest.h>

#include "tazu/core/utf8.hpp"

namespace tazu::core {
namespace {

TEST(ValueRepr, ShortValuesShowInPythonForm) {
  EXPECT_EQ(get_value_repr(Json::object({{"a", 1}, {"b", Json::array({true, nullptr, "x"})}})),
            "{'a': 1, 'b': [True, None, 'x']}");
  EXPECT_EQ(get_value_repr(Json(0.5)), "0.5");
}

TEST(ValueRepr, LongValuesAreCut) {
  const std::string long_text(150, 'y');
  EXPECT_EQ(get_value_repr(Json(long_text)), "'" + std::string(100, 'y') + "...'");
  const std::string accents = [] {
    std::string s;
    for (int i = 0; i < 120; ++i) s += "\u00e9";
    return s;
  }();
  // The cut counts code points, not bytes: 120 two-byte é characters keep 100 of them, plus two
  // quotes and three dots.
  EXPECT_EQ(utf8::length(get_value_repr(Json(accents))), 100u + 5u);  // quotes and "..."
  Json list = Json::array();
  for (int i = 0; i < 12; ++i) list.push_back(i);
  EXPECT_EQ(get_value_repr(list), "[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, ...]");
  const Json deep = Json::array({Json::array({Json::array({Json::array({1})})})});
  // The innermost list, four levels down, is shown as ... instead of its contents.
  EXPECT_EQ(get_value_repr(deep), "[[[[...]]]]");
}

}  // namespace
}  // namespace tazu::core
