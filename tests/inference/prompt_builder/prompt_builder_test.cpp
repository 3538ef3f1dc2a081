/*
 * Tests PromptBuilder, which turns system and user templates plus variables and an optional
 * history into a list of messages. The system message comes first, then the history rewritten
 * through a history formatter, then the user message with extra contents appended. Missing keys
 * and render errors are reported before the history shape is validated. Other tests cover required
 * keys from templates and defaults, the warning for surplus keys, the accepted forms of history
 * formatter, and the choice between the brace and Jinja strategies, including Jinja environment
 * validation.
 */
#include "tazu/inference/prompt_builder/prompt_builder.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/logger_manager.hpp"
#include "tazu/inference/prompt_builder/format_strategy/string_format_strategy.hpp"
#include "tazu/inference/schema/attachment/attachment.hpp"
#include "tazu/inference/schema/validation_error.hpp"
#include "tests/inference/prompt_builder/value_error.hpp"

namespace tazu::inference::prompt_builder {
namespace {

using schema::Message;
using schema::MessageContent;
using schema::MessageRole;

// Returns item i of a message as text; at throws when i is past the end and std::get throws when
// that item is not a string.
const std::string& text_at(const Message& m, std::size_t i) { return std::get<std::string>(m.contents.at(i)); }

TEST(PromptBuilder, BuildsSystemHistoryUserInOrder) {
  auto file = std::make_shared<schema::attachment::Attachment>(Bytes{1}, "f.bin", "application/octet-stream", "bin");
  // The history formatter is given as a JSON mapping of its fields; only the user prefix and the
  // assistant suffix are set here.
  PromptBuilder builder({.system_template = "You are {role}.",
                         .user_template = "Question: {question}",
                         .history_formatter = Json{{"prefix_user_message", "U: "}, {"suffix_assistant_message", " /A"}}});
  std::vector<Message> history = {
      Message::user(std::vector<MessageContent>{std::string("earlier"), schema::AttachmentPtr(file)}, Json{{"m", 1}}),
      Message::assistant(std::string("answer")),
  };
  std::vector<MessageContent> extras = {std::string("extra text"), schema::AttachmentPtr(file)};
  // Four messages are expected: the system message, the two history messages, and the user message
  // carrying both extras.
  auto messages = builder.format({{"role", "a tutor"}, {"question", "Why?"}}, history, extras);

  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[0].role, MessageRole::SYSTEM);
  EXPECT_EQ(messages[0].contents.size(), 1u);
  EXPECT_EQ(text_at(messages[0], 0), "You are a tutor.");
  EXPECT_EQ(messages[1].role, MessageRole::USER);
  // The user prefix goes onto the first text item only; the attachment after it is kept as the
  // same pointer.
  EXPECT_EQ(text_at(messages[1], 0), "U: earlier");
  EXPECT_EQ(std::get<schema::AttachmentPtr>(messages[1].contents[1]).get(), file.get());
  EXPECT_TRUE(messages[1].metadata.empty());  // the formatter's new message, not the caller's
  EXPECT_EQ(text_at(messages[2], 0), "answer /A");
  EXPECT_EQ(messages[3].role, MessageRole::USER);
  ASSERT_EQ(messages[3].contents.size(), 3u);
  EXPECT_EQ(text_at(messages[3], 0), "Question: Why?");
  EXPECT_EQ(text_at(messages[3], 1), "extra text");
  EXPECT_EQ(std::get<schema::AttachmentPtr>(messages[3].contents[2]).get(), file.get());
  EXPECT_EQ(text_at(history[0], 0), "earlier");  // the caller's history is unchanged
}

TEST(PromptBuilder, OneTemplateGivesOneMessage) {
  PromptBuilder user_only({.user_template = "Hi {name}"});
  auto messages = user_only.format({{"name", "Ada"}});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].role, MessageRole::USER);
  ASSERT_EQ(messages[0].contents.size(), 1u);
  EXPECT_EQ(text_at(messages[0], 0), "Hi Ada");

  PromptBuilder system_only({.system_template = "Rules"});
  // With no user template there is no user message, so the extra content is dropped and the system
  // message keeps its single item.
  messages = system_only.format(Json::object(), {}, {std::string("unused extra")});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].role, MessageRole::SYSTEM);
  EXPECT_EQ(messages[0].contents.size(), 1u);

  // A whitespace-only system template still counts as a template, so it is rendered and kept as
  // given.
  PromptBuilder blank_system({.system_template = "   ", .user_template = "{x}"});
  messages = blank_system.format({{"x", ""}});
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(text_at(messages[0], 0), "   ");
  EXPECT_EQ(text_at(messages[1], 0), "");  // an empty rendering still gives its message

  // Having neither template throws at construction, before any format call.
  EXPECT_EQ(value_error([] { PromptBuilder b({}); }),
            "At least one of `system_template` or `user_template` must be provided.");
}

TEST(PromptBuilder, KeyChecksUseVariablesAndDefaults) {
  PromptBuilder builder({.system_template = "Speak {lang}.",
                         .user_template = "{lang}: {text}",
                         .key_defaults = {{"lang", "French"}}});
  // prompt_key_set is the union of the keys of both templates; a default does not remove its key
  // from the set.
  EXPECT_EQ(builder.prompt_key_set(), (std::set<std::string>{"lang", "text"}));
  auto messages = builder.format({{"text", "hello"}});
  EXPECT_EQ(text_at(messages[0], 0), "Speak French.");
  EXPECT_EQ(text_at(messages[1], 0), "French: hello");
  messages = builder.format({{"text", "hello"}, {"lang", "Dutch"}});
  EXPECT_EQ(text_at(messages[0], 0), "Speak Dutch.");
  EXPECT_EQ(text_at(messages[1], 0), "Dutch: hello");

  // Only text is reported because lang has a default; the names are listed in a quoted set style.
  EXPECT_EQ(value_error([&] { builder.format(Json::object()); }), "Missing required keys: {'text'}");
  PromptBuilder two({.user_template = "{a}{b}"});
  // A null variables value counts as no variables, so both keys are missing; an array instead
  // throws TypeError.
  EXPECT_EQ(value_error([&] { two.format(nullptr); }), "Missing required keys: {'a', 'b'}");
  EXPECT_THROW(two.format(Json::array()), core::TypeError);
}

TEST(PromptBuilder, ExtraKeysAreLoggedAndIgnored) {
  core::LogCapture capture;
  // The template never reads unused_default, so it is reported together with the surplus variable.
  PromptBuilder builder({.user_template = "Hi {name}", .key_defaults = {{"unused_default", "x"}}});
  auto messages = builder.format({{"name", "Ada"}, {"surplus", 1}});
  EXPECT_EQ(text_at(messages[0], 0), "Hi Ada");
  bool found = false;
  for (const auto& r : capture.records()) {
    // The warning is matched on logger name, level and exact text across all captured records,
    // with the surplus variable and the unused default named in one set.
    if (r.logger == "PromptBuilder" && r.level == core::LogLevel::Warning &&
        r.message == "Ignoring extra keys: {'surplus', 'unused_default'}")
      found = true;
  }
  EXPECT_TRUE(found) << capture.text();
}

TEST(PromptBuilder, MissingKeysAndRenderErrorsComeBeforeTheHistoryCheck) {
  std::vector<Message> bad_history = {Message::user(std::string("a")), Message::assistant(std::string("b")),
                                      Message::user(std::string("c"))};
  // The system field {a.b} passes the key check when a.b is supplied but fails at render, because
  // the renderer looks up a. bad_history has three messages, so it would fail the history check on
  // its own.
  PromptBuilder missing({.system_template = "{a.b}", .user_template = "{c}"});
  // c is missing, so the key check fails first even though the history is also invalid.
  EXPECT_EQ(value_error([&] { missing.format({{"a.b", 1}}, bad_history); }), "Missing required keys: {'c'}");
  // With every key present, the render error comes next, still ahead of the history check.
  EXPECT_EQ(value_error([&] { missing.format({{"a.b", 1}, {"c", 2}}, bad_history); }),
            "Failed to format string template: 'a'");
}

TEST(PromptBuilder, HistoryMustBeUserAssistantPairs) {
  PromptBuilder builder({.user_template = "Next"});
  const auto u = Message::user(std::string("hi"));
  const auto a = Message::assistant(std::string("hello"));
  const auto s = Message::system(std::string("rules"));
  struct Case {
    std::vector<Message> history;
    std::string prefix;
  };
  // Both messages end with the offending history shown as a list of message reprs, as the exact
  // check below shows.
  const std::string odd = "History must contain an even number of messages. Invalid history: ";
  const std::string alternate = "History roles must alternate between user and assistant messages. Invalid history: ";
  // An odd count is reported for {u, a, u} even though its roles alternate. Even-length histories
  // fail when any slot breaks the user-then-assistant order, including when a system message fills
  // either slot.
  const Case cases[] = {
      {{u, a, u}, odd},
      {{u}, odd},
      {{a, u}, alternate},
      {{u, a, u, u}, alternate},
      {{s, u}, alternate},
      {{u, a, s, a}, alternate},
  };
  for (const auto& c : cases) {
    std::string message = value_error([&] { builder.format(Json::object(), c.history); });
    EXPECT_TRUE(message.starts_with(c.prefix)) << message;
  }
  EXPECT_EQ(value_error([&] { builder.format(Json::object(), {u}); }),
            odd + "[Message(role=<MessageRole.USER: 'user'>, contents=['hi'], metadata={})]");

  EXPECT_EQ(builder.format(Json::object(), {}).size(), 1u);  // no history, no check
  // Two valid pairs plus the new user message give five messages.
  EXPECT_EQ(builder.format(Json::object(), {u, a, u, a}).size(), 5u);
}

TEST(PromptBuilder, HistoryFormatterForms) {
  const auto u = Message::user(std::string("hi"), Json{{"k", 1}});
  const auto a = Message::assistant(std::string("yo"));

  PromptBuilder plain({.user_template = "x"});
  // With no formatter the history text passes through unchanged, but the rebuilt message carries
  // none of the caller's metadata.
  auto messages = plain.format(Json::object(), {u, a});
  EXPECT_EQ(text_at(messages[0], 0), "hi");
  EXPECT_TRUE(messages[0].metadata.empty());

  PromptBuilder from_record({.user_template = "x",
                             .history_formatter = schema::HistoryFormatter({.prefix_assistant_message = "> "})});
  EXPECT_EQ(text_at(from_record.format(Json::object(), {u, a})[1], 0), "> yo");

  // Overriding _format_user_message replaces every history user message, whatever its contents.
  struct Tagged : schema::HistoryFormatter {
    Message _format_user_message(const std::vector<MessageContent>&) const override {
      return Message::user(std::string("tagged"));
    }
  };
  PromptBuilder from_subclass({.user_template = "x", .history_formatter = std::make_shared<const Tagged>()});
  EXPECT_EQ(text_at(from_subclass.format(Json::object(), {u, a})[0], 0), "tagged");

  // An empty mapping gives a formatter with empty prefixes, while a mapping with a wrongly typed
  // field fails validation at construction.
  PromptBuilder from_empty_mapping({.user_template = "x", .history_formatter = Json::object()});
  EXPECT_EQ(from_empty_mapping.history_formatter().prefix_user_message, "");
  EXPECT_THROW(PromptBuilder({.user_template = "x", .history_formatter = Json{{"prefix_user_message", 1}}}),
               schema::ValidationError);
}

TEST(PromptBuilder, StrategyChoice) {
  // The Jinja case further down rejects the same integer environment at construction, so jinja_env
  // is only checked when use_jinja is set.
  PromptBuilder brace({.user_template = "{a}", .jinja_env = Json(5)});  // ignored without Jinja
  EXPECT_EQ(brace.strategy().class_name(), "StringFormatStrategy");

  PromptBuilder jinja({.system_template = "{% if formal %}Dear {name}{% else %}Hi {name}{% endif %}",
                       .user_template = "{% for q in questions %}{ loop.index }. {q}\n{% endfor %}",
                       .key_defaults = {{"formal", ""}},
                       .use_jinja = true});
  EXPECT_EQ(jinja.strategy().class_name(), "JinjaFormatStrategy");
  // q and loop are bound inside the template, so only formal, name and questions count as keys.
  EXPECT_EQ(jinja.prompt_key_set(), (std::set<std::string>{"formal", "name", "questions"}));
  auto messages = jinja.format({{"name", "Ada"}, {"questions", {"Why?", "How?"}}});
  // formal takes its empty-string default, which is falsy, so the else branch renders.
  EXPECT_EQ(text_at(messages[0], 0), "Hi Ada");
  EXPECT_EQ(text_at(messages[1], 0), "1. Why?\n2. How?\n");

  PromptBuilder jinja_default({.user_template = "{{ x }}", .use_jinja = true,
                               .jinja_env = schema::JinjaEnvType::JINJA_DEFAULT});
  EXPECT_EQ(text_at(jinja_default.format({{"x", 1}})[0], 0), "1");
  // With use_jinja set, an integer environment is refused as soon as the builder is constructed.
  EXPECT_EQ(value_error([] { PromptBuilder b({.user_template = "x", .use_jinja = true, .jinja_env = Json(5)}); }),
            "Invalid Jinja environment: 5");
  // A template the renderer refuses still builds; formatting reports the refusal unchanged.
  PromptBuilder dangerous({.user_template = "{ x.__class__ }", .use_jinja = true});
  EXPECT_EQ(dangerous.prompt_key_set(), (std::set<std::string>{"x"}));
  // The refusal surfaces as a ValueError whose message names the pattern that matched.
  EXPECT_EQ(value_error([&] { dangerous.format({{"x", 1}}); }),
            "Template contains dangerous pattern: '__[a-zA-Z_]+__'");
}

}  // namespace
}  // namespace tazu::inference::prompt_builder
