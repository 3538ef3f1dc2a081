/*
 * Checks Chunk's debug text, from debug_string and from the stream operator: quotes in content are
 * escaped, empty fields show as '' or None, and long content is cut to a preview.
 */
#include "tazu/core/chunk.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace tazu::core {
namespace {

TEST(Chunk, DebugTextForm) {
  Chunk c{.id = "c1", .content = "It's here", .metadata = {{"source", "atlas"}}, .score = 0.5};
  EXPECT_EQ(c.debug_string(), R"(Chunk(id='c1', content='It\'s here', metadata={"source":"atlas"}, score=0.5))");
  std::ostringstream os;
  os << Chunk{.content = "x"};
  EXPECT_EQ(os.str(), "Chunk(id='', content='x', metadata={}, score=None)");
  // Long content is cut by code points, never inside a UTF-8 sequence.
  std::string long_text;
  // Each é is two bytes, so 120 of them make 240 bytes; the preview keeps the first 100 code
  // points (200 bytes), then an ellipsis.
  for (int i = 0; i < 120; ++i) long_text += "é";
  std::string form = Chunk{.content = long_text}.debug_string();
  std::string expected_preview;
  for (int i = 0; i < 100; ++i) expected_preview += "é";
  EXPECT_NE(form.find("content='" + expected_preview + "...'"), std::string::npos);
}

}  // namespace
}  // namespace tazu::core
