#include "tazu/core/utf8.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tazu::core::utf8 {
namespace {

TEST(Utf8, CountsAndSlicesCodePoints) {
  const std::string text = "h\u00e9\u4e16\U0001F600!";  // 1, 2, 3, 4 and 1 bytes
  EXPECT_EQ(length(text), 5u);
  EXPECT_EQ(substr(text, 1, 3), "\u00e9\u4e16\U0001F600");
  EXPECT_EQ(substr(text, 3), "\U0001F600!");
  EXPECT_EQ(substr(text, 9, 2), "");
  EXPECT_EQ(truncate(text, 2), "h\u00e9");
  EXPECT_EQ(truncate(text, 50), text);
  EXPECT_EQ(truncate(std::string(10, 'x'), 0), "");
  EXPECT_EQ(byte_offset(text, 3), 6u);
}

TEST(Utf8, BrokenInputNeverReadsPastTheEnd) {
  struct Case {
    std::string text;
    std::size_t code_points;
  };
  const std::vector<Case> cases = {
      {"\xe4\xb8", 2},          // truncated three-byte sequence
      {"\xf0\x9f\x98", 3},      // truncated four-byte sequence
      {"\xc0\xaf", 2},          // overlong "/"
      {"\xed\xa0\x80", 3},      // encoded surrogate
      {"\xf4\x90\x80\x80", 4},  // above U+10FFFF
      {"a\x80z", 3},            // stray continuation byte
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(is_valid(c.text));
    EXPECT_EQ(length(c.text), c.code_points);
    const Decoded d = decode(c.text, 0);
    EXPECT_GE(d.size, 1u);
    EXPECT_EQ(substr(c.text, 0, 100), c.text);  // bytes are kept as they are
  }
  // A lead byte at the very end of a view must not look behind it.
  const std::string backing = "ab\xe4\xb8\x96";
  EXPECT_FALSE(decode(std::string_view(backing).substr(0, 3), 2).valid);
  EXPECT_EQ(decode("", 0).size, 0u);
  EXPECT_TRUE(is_valid("h\u00e9\U0001F600"));
}

TEST(Utf8, EncodeRoundTrips) {
  for (char32_t cp : {U'a', U'\u00e9', U'\u4e16', U'\U0001F600', U'\U0010FFFF'}) {
    const std::string s = encode(cp);
    const Decoded d = decode(s, 0);
    EXPECT_TRUE(d.valid);
    EXPECT_EQ(d.code_point, cp);
    EXPECT_EQ(d.size, s.size());
  }
  EXPECT_EQ(encode(0xD800), "\uFFFD");
}

TEST(Utf8, StripsPythonWhitespace) {
  EXPECT_EQ(strip(" \t\n\u3000\u00a0x y\u2029\x1f\u0085 "), "x y");
  EXPECT_EQ(lstrip("\u2003 a "), "a ");
  EXPECT_EQ(rstrip(" a \u202f"), " a");
  EXPECT_EQ(strip("\u200b x"), "\u200b x");  // zero-width space is not whitespace
  EXPECT_EQ(strip(" \u3000 "), "");
  EXPECT_EQ(strip(" \xe3\x80 "), "\xe3\x80");  // a broken sequence is content
  EXPECT_TRUE(is_space(U'\u1680'));
  EXPECT_FALSE(is_space(U'\ufeff'));
}

}  // namespace
}  // namespace tazu::core::utf8
