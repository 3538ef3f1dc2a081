/*
 * Tests CodeExecResult, a record of an execution id, the code that was run, and an ordered output
 * list mixing text with shared attachment pointers. It checks per-instance defaults, that
 * attachments keep their identity inside output, and the repr layout. It also checks that
 * from_json ignores undeclared keys but reports a bad output element by its index path.
 */
#include "tazu/inference/schema/code_exec_result.hpp"

#include <gtest/gtest.h>

#include "tazu/inference/schema/attachment/attachment.hpp"
#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema {
namespace {

TEST(CodeExecResult, DefaultsAndOutputOrder) {
  CodeExecResult a, b;
  EXPECT_TRUE(a.id.empty() && a.code.empty() && a.output.empty());
  a.output.emplace_back(std::string("x"));
  EXPECT_TRUE(b.output.empty());

  auto plot = std::make_shared<attachment::Attachment>(Bytes{1, 2}, "plot.png", "image/png", "png");
  // Output order is preserved, and the attachment entry holds the same pointer rather than a copy.
  CodeExecResult run{.id = "e1", .code = "print(1)", .output = {std::string("1\n"), plot, std::string("done")}};
  EXPECT_EQ(std::get<AttachmentPtr>(run.output[1]).get(), plot.get());
  EXPECT_EQ(run.repr().rfind("CodeExecResult(id='e1', code='print(1)', output=['1\\n', Attachment(", 0), 0u);
}

TEST(CodeExecResult, MappingValidation) {
  auto parsed = CodeExecResult::from_json({{"id", "e2"}, {"output", {"text"}}, {"undeclared", 1}});
  EXPECT_EQ(parsed.id, "e2");
  ASSERT_EQ(parsed.output.size(), 1u);
  try {
    CodeExecResult::from_json({{"output", {"ok", 3}}});
    FAIL();
  } catch (const ValidationError& e) {
    // The error names the list and the position, here the number 3 at index 1.
    EXPECT_EQ(e.field(), "output.1");
  }
  EXPECT_THROW(CodeExecResult::from_json({{"code", 5}}), ValidationError);
}

}  // namespace
}  // namespace tazu::inference::schema
