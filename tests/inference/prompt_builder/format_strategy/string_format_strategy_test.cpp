/*
 * Tests the brace-placeholder formatting strategy. It covers key extraction from single-brace
 * fields and rendering where caller variables take priority over constructor defaults. It also
 * checks the shape of the returned content list and how each rendering failure is wrapped in a
 * core::ValueError that carries the underlying message and a cause. A small subclass exposes the
 * protected renderer so its default fallback can be tested alone. A direct subclass of the base
 * strategy checks that the base operations throw NotImplementedError.
 */
#include "tazu/inference/prompt_builder/format_strategy/string_format_strategy.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "tazu/core/exceptions.hpp"
#include "tazu/inference/schema/attachment/attachment.hpp"

namespace tazu::inference::prompt_builder::format_strategy {
namespace {

using schema::MessageContent;

// Reaches the protected renderer the way a subclass would.
class OpenStringStrategy : public StringFormatStrategy {
 public:
  using StringFormatStrategy::StringFormatStrategy;
  // Forwards straight to the protected _render_template, so a test can get the rendered string
  // without format wrapping it into a content list.
  std::string render(std::string_view t, const Json& vars) const { return _render_template(t, vars); }
};

// Expects exactly one content item and returns it as text; at(0) throws on an empty list and
// std::get throws std::bad_variant_access if that item is not a string.
std::string only_text(const std::vector<MessageContent>& contents) {
  EXPECT_EQ(contents.size(), 1u);
  return std::get<std::string>(contents.at(0));
}

TEST(StringFormatStrategy, ExtractsEachSingleBraceKeyOnce) {
  struct Case {
    std::string tmpl;
    std::set<std::string> keys;
  };
  // Doubled braces are literals and give no key. Inner spaces stay part of the key, and an empty
  // field gives the empty key. Attribute, index, conversion and format-spec suffixes are kept
  // whole, while a newline inside braces gives no key at all.
  const Case cases[] = {
      {"", {}},
      {"Dear {name}, about {topic}: {name}", {"name", "topic"}},
      {"{{literal}} and {{{tripled}}}", {}},
      {"{ spaced key }", {" spaced key "}},
      {"{}", {""}},
      {"{user.name} {items[0]} {value!r} {count:>5}", {"user.name", "items[0]", "value!r", "count:>5"}},
      {"{a\nb}", {}},
  };
  StringFormatStrategy s;
  for (const auto& c : cases) EXPECT_EQ(s.extract_keys(c.tmpl), c.keys) << c.tmpl;
}

TEST(StringFormatStrategy, RendersVariablesOverDefaults) {
  struct Case {
    std::string tmpl;
    Json vars;
    KeyDefaults defaults;
    std::string expected;
  };
  // A variable overrides a default of the same name, null variables fall back to defaults, unused
  // variables are ignored and a repeated key renders each time. Non-string values render in the
  // style of the long case: True, None, and lists and mappings with single-quoted strings.
  const Case cases[] = {
      {"Hello {name}", {{"name", "Ada"}}, {}, "Hello Ada"},
      {"Hello {name}", Json::object(), {{"name", "Bob"}}, "Hello Bob"},
      {"Hello {name}", {{"name", "Ada"}}, {{"name", "Bob"}}, "Hello Ada"},
      {"Hello {name}", nullptr, {{"name", "Bob"}}, "Hello Bob"},
      {"{a}-{a}", {{"a", "x"}}, {}, "x-x"},
      {"Hi {name}", {{"name", "Ada"}, {"unused", "ignored"}}, {}, "Hi Ada"},
      {R"(Reply as {{"answer": "{answer}"}})", {{"answer", "yes"}}, {}, R"(Reply as {"answer": "yes"})"},
      {"{ spaced }|{-}|{a b}", {{" spaced ", 1}, {"-", 2}, {"a b", 3}}, {}, "1|2|3"},
      {"{n} {f} {t} {z} {l} {m}",
       {{"n", 3}, {"f", 0.5}, {"t", true}, {"z", nullptr}, {"l", {1, "a"}}, {"m", {{"k", "v"}}}},
       {},
       "3 0.5 True None [1, 'a'] {'k': 'v'}"},
      {"no keys {{}}", Json::object(), {}, "no keys {}"},
  };
  for (const auto& c : cases) {
    StringFormatStrategy s(c.defaults);
    EXPECT_EQ(only_text(s.format(c.tmpl, c.vars)), c.expected) << c.tmpl;
  }
}

TEST(StringFormatStrategy, RenderedTextComesFirstThenExtraContents) {
  StringFormatStrategy s;
  auto file = std::make_shared<schema::attachment::Attachment>(Bytes{1}, "f.bin", "application/octet-stream", "bin");
  std::vector<MessageContent> extras = {std::string("second"), schema::AttachmentPtr(file)};
  auto contents = s.format("", Json::object(), extras);
  ASSERT_EQ(contents.size(), 3u);
  EXPECT_EQ(std::get<std::string>(contents[0]), "");  // empty text still first
  EXPECT_EQ(std::get<std::string>(contents[1]), "second");
  EXPECT_EQ(std::get<schema::AttachmentPtr>(contents[2]).get(), file.get());
  // With no variables and no extras, format still returns exactly one item, the rendered text.
  EXPECT_EQ(s.format("x").size(), 1u);
}

TEST(StringFormatStrategy, FailuresNameTheUnderlyingError) {
  struct Case {
    std::string tmpl;
    Json vars;
    std::string detail;  // after "Failed to format string template: "
  };
  // Each detail is the underlying formatter's message. For dotted, indexed, converted or spec'd
  // fields the full extracted key is supplied, but the renderer looks up only the name before the
  // suffix, so 'user', 'items', 'value' and 'count' are reported. Empty and numeric fields are
  // read as positional indices, and unbalanced braces are reported as such.
  const Case cases[] = {
      {"Hello {name}", Json::object(), "'name'"},
      {"{{{word}}}", {{"word", "w"}}, "'word'"},  // no key, yet the renderer reads a placeholder
      {"{a\nb}", Json::object(), "'a\\nb'"},
      {R"({"answer": 1})", {{R"("answer": 1)", "x"}}, R"('"answer"')"},  // literal JSON needs doubled braces
      {"{user.name}", {{"user.name", "x"}}, "'user'"},
      {"{items[0]}", {{"items[0]", "x"}}, "'items'"},
      {"{value!r}", {{"value!r", "x"}}, "'value'"},
      {"{count:>5}", {{"count:>5", "x"}}, "'count'"},
      {"{a{b}c}", {{"a{b", "x"}}, "unexpected '{' in field name"},
      {"{}", {{"", "x"}}, "Replacement index 0 out of range for positional args tuple"},
      {"{0}", {{"0", "x"}}, "Replacement index 0 out of range for positional args tuple"},
      {"a } b", Json::object(), "Single '}' encountered in format string"},
      {"a {", Json::object(), "Single '{' encountered in format string"},
      {"{a} {b", {{"a", "x"}}, "expected '}' before end of string"},
  };
  for (const auto& c : cases) {
    StringFormatStrategy s;
    try {
      s.format(c.tmpl, c.vars);
      ADD_FAILURE() << "no error for " << c.tmpl;
    } catch (const core::ValueError& e) {
      EXPECT_EQ(e.message(), "Failed to format string template: " + c.detail) << c.tmpl;
      // The ValueError keeps the original error as its cause, not only its text.
      EXPECT_TRUE(e.cause()) << c.tmpl;
    }
  }
}

TEST(StringFormatStrategy, ConvertingOrSelectingASuppliedKeyIsRefused) {
  // "{v}" supplies v; "{v!r}" would then convert it, which brace templates do not do.
  StringFormatStrategy s;
  try {
    s.format("{v} {v!r}", Json{{"v", "x"}, {"v!r", "y"}});
    FAIL();
  } catch (const core::ValueError& e) {
    // Only the presence of the converted key in the message is checked, not the full wording.
    EXPECT_NE(e.message().find("'v!r'"), std::string::npos) << e.message();
  }
}

TEST(StringFormatStrategy, RendererFallsBackToDefaultsAndNamesAMissingKey) {
  OpenStringStrategy s(KeyDefaults{{"tone", "calm"}});
  // tone comes from the constructor defaults and who from the variables.
  EXPECT_EQ(s.render("{tone} {who}", Json{{"who", "Ada"}}), "calm Ada");
  try {
    s.render("{tone} {absent}", Json::object());
    FAIL();
  } catch (const core::ValueError& e) {
    EXPECT_EQ(e.message(), "Failed to format string template: 'absent'");
  }
}

TEST(StringFormatStrategy, VariablesMustBeAMapping) {
  StringFormatStrategy s;
  // A JSON array is not a mapping, so format throws TypeError rather than ValueError.
  EXPECT_THROW(s.format("x", Json::array({1})), core::TypeError);
}

TEST(BasePromptFormattingStrategy, AbstractOperationsRaiseNotImplemented) {
  // Both overrides call straight back into the base implementations, so the base class's own
  // versions are what runs.
  struct Direct : BasePromptFormattingStrategy {
    std::set<std::string> extract_keys(std::string_view t) const override {
      return BasePromptFormattingStrategy::extract_keys(t);
    }
    std::string _render_template(std::string_view t, const Json& v) const override {
      return BasePromptFormattingStrategy::_render_template(t, v);
    }
  } direct;
  EXPECT_THROW(direct.extract_keys("x"), core::NotImplementedError);
  // format relies on the base operations, so it throws NotImplementedError as well.
  EXPECT_THROW(direct.format("x"), core::NotImplementedError);
}

}  // namespace
}  // namespace tazu::inference::prompt_builder::format_strategy
