/*
 * Tests Regex, which offers Python-style search, match, fullmatch, find_all, sub and split over
 * UTF-8 text. It gives byte offsets, numbered and named groups, and case, multiline and dotall
 * flags, and raises RegexLimitError when matching runs away. whole_matches collects each match's
 * full text so that runs of empty matches can be compared.
 */
#include "tazu/core/regex.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tazu::core {
namespace {

std::vector<std::string> whole_matches(const Regex& re, std::string_view text) {
  std::vector<std::string> out;
  for (const auto& m : re.find_all(text)) out.push_back(m.text);
  return out;
}

TEST(Regex, LookBehindFindsBraceKeys) {
  const Regex keys(R"((?<!\{)\{(?!\{)(.*?)(?<!\})\}(?!\}))");
  std::vector<std::string> found;
  // {{b}} is skipped as doubled, {} gives an empty key, and {d\n} fails because the dot does not
  // cross the newline.
  for (const auto& m : keys.find_all("{a} {{b}} {c:>3} {} {d\n} {e}")) found.push_back(*m.group(1));
  EXPECT_EQ(found, (std::vector<std::string>{"a", "c:>3", "", "e"}));
}

TEST(Regex, GroupsNamedGroupsAndOffsets) {
  const Regex re(R"((?P<key>\w+)=(\d+)?(x)?)");
  const auto m = re.find("  h\u00e9=12 ");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->start, 2u);
  // Offsets count bytes: after two spaces come h, the two-byte é, =, 1 and 2, ending at byte 8.
  EXPECT_EQ(m->end, 8u);
  EXPECT_EQ(*m->group("key"), "h\u00e9");
  EXPECT_EQ(*m->group(2), "12");
  // An unmatched group, an out-of-range number and an unknown name all give no value instead of an
  // error.
  EXPECT_FALSE(m->group(3));
  EXPECT_FALSE(m->group(9));
  EXPECT_FALSE(m->group("missing"));
  EXPECT_EQ(re.group_count(), 3u);
  EXPECT_FALSE(re.find("a=1", 4));
  // Look-behind sees the text before the start offset.
  EXPECT_EQ(Regex("(?<=a)b").find("ab", 1)->start, 1u);
}

TEST(Regex, SearchMatchFullmatchAndFlags) {
  const Regex re("b+");
  EXPECT_TRUE(re.search("abb"));
  EXPECT_FALSE(re.match("abb"));
  EXPECT_TRUE(re.match("bba"));
  EXPECT_FALSE(re.fullmatch("bba"));
  EXPECT_TRUE(re.fullmatch("bbb"));
  EXPECT_TRUE(Regex("a|ab").fullmatch("ab"));  // backtracks into the longer branch
  EXPECT_TRUE(Regex("\u00c9T\u00c9", {.ignore_case = true}).search("\u00e9t\u00e9"));
  EXPECT_TRUE(Regex("^b$", {.multiline = true}).search("a\nb\nc"));
  EXPECT_FALSE(Regex("^b$").search("a\nb\nc"));
  EXPECT_TRUE(Regex("a.b", {.dotall = true}).search("a\nb"));
  EXPECT_FALSE(Regex("a.b").search("a\nb"));
  EXPECT_TRUE(Regex(R"(^\w+$)").search("\u00e9t\u00e9"));  // Unicode word characters
  EXPECT_FALSE(Regex(R"(a\Z)").search("a\n"));              // \Z is end of text only
  EXPECT_TRUE(Regex(R"(\u00e9)").search("\u00e9"));
  EXPECT_FALSE(Regex("x").search("\xff\xfe"));               // broken UTF-8 subject is no error
}

TEST(Regex, EmptyMatchesFollowPython) {
  const Regex re("x*");
  // x* matches empty at 0 and 1, then x at 2, then empty at 3 and at the end, so an empty match
  // right after a non-empty one still counts.
  EXPECT_EQ(whole_matches(re, "abxd"), (std::vector<std::string>{"", "", "x", "", ""}));
  EXPECT_EQ(re.sub("-", "abxd"), "-a-b--d-");
  EXPECT_EQ(re.split("axb"), (std::vector<std::string>{"", "a", "", "b", ""}));
  // The two-byte é gives two empty matches, one before it and one after it, and none inside it.
  EXPECT_EQ(whole_matches(Regex(""), "\u00e9"), (std::vector<std::string>{"", ""}));
}

TEST(Regex, SubUsesPythonTemplates) {
  const Regex re(R"((?P<first>\w+) (\w+))");
  EXPECT_EQ(re.sub(R"(\2 \1)", "hello world, big sky"), "world hello, sky big");
  EXPECT_EQ(re.sub(R"(\g<2>-\g<first>\n\\)", "a b"), "b-a\n\\");
  EXPECT_EQ(re.sub(R"([\1])", "a b c d e f", 2), "[a] [c] e f");
  EXPECT_EQ(Regex("(a)|(b)").sub(R"(<\2>)", "ab"), "<><b>");
  EXPECT_EQ(Regex("a").sub(R"(\&)", "a"), R"(\&)");
  EXPECT_EQ(Regex("(a)").sub(R"(\101\0)", "a"), std::string("A\0", 2));
  EXPECT_EQ(Regex(R"(\d)").sub([](const RegexMatch& m) { return "<" + m.text + ">"; }, "a1b2"),
            "a<1>b<2>");
  // Each template names a missing group, is malformed, or uses an unknown escape.
  for (const char* bad : {R"(\3)", R"(\g<9>)", R"(\g<nope>)", R"(\g<1)", R"(\q)", "\\", R"(\g1)"}) {
    EXPECT_THROW(re.sub(bad, "a b"), ValueError) << bad;
  }
}

TEST(Regex, SplitKeepsGroups) {
  EXPECT_EQ(Regex(",").split("a,b,,c"), (std::vector<std::string>{"a", "b", "", "c"}));
  // Captured separators go into the result, and an unmatched group adds an empty string.
  EXPECT_EQ(Regex("(,)|(;)").split("a,b;c"), (std::vector<std::string>{"a", ",", "", "b", "", ";", "c"}));
  EXPECT_EQ(Regex(",").split("a,b,c", 1), (std::vector<std::string>{"a", "b,c"}));
  EXPECT_EQ(Regex(",").split(""), (std::vector<std::string>{""}));
}

TEST(Regex, BadPatternAndRunawayMatching) {
  try {
    Regex("(unclosed");
    FAIL();
  } catch (const ValueError& e) {
    EXPECT_NE(std::string(e.what()).find("missing closing parenthesis"), std::string::npos);
  }
  EXPECT_THROW(Regex("a{2,1}"), ValueError);
  const Regex runaway("(a|aa)+$");
  const std::string subject = std::string(5000, 'a') + "b";
  // Each run of a's can be split many ways, and the final b defeats $, so backtracking explodes;
  // the library raises RegexLimitError instead of running on.
  EXPECT_THROW(runaway.search(subject), RegexLimitError);
  // A long subject with a simple pattern is fine.
  EXPECT_TRUE(Regex("needle").search(std::string(2'000'000, 'x') + "needle"));
}

}  // namespace
}  // namespace tazu::core
