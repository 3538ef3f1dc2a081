/*
 * Checks that TAZU_STRING_ENUM binds each enumerator to one text used by to_string, from_string,
 * string_view comparison and stream output, and that unknown text raises ValueError naming the
 * enum type.
 */
#include "tazu/core/string_enum.hpp"

#include <sstream>

#include <gtest/gtest.h>

namespace demo {
enum class Colour { RED, DARK_BLUE };
}
TAZU_STRING_ENUM(demo::Colour, {demo::Colour::RED, "red"}, {demo::Colour::DARK_BLUE, "dark_blue"});

namespace tazu::core {
namespace {

using demo::Colour;

TEST(StringEnum, RoundTripsCompareAndPrint) {
  EXPECT_EQ(to_string(Colour::DARK_BLUE), "dark_blue");
  EXPECT_EQ(from_string<Colour>("red"), Colour::RED);
  EXPECT_TRUE(Colour::RED == std::string_view("red"));
  // The match is case-sensitive, so the enumerator's spelling does not count.
  EXPECT_FALSE(Colour::RED == std::string_view("RED"));
  std::ostringstream os;
  os << Colour::RED;
  EXPECT_EQ(os.str(), "red");
  EXPECT_EQ(enum_members<Colour>().size(), 2u);
}

TEST(StringEnum, UnknownTextRaisesValueError) {
  try {
    validate_enum<Colour>("green");
    FAIL();
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "'green' is not a valid Colour");
  }
}

}  // namespace
}  // namespace tazu::core
