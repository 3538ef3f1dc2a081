/*
 * Tests the base class of invoker errors. It covers default messages, the "[class] message"
 * prefix, the debug-info object with entries taken from a wrapped raw error, the verbose dump
 * layout, the deprecated positional constructor, class-wide and per-instance str modes, and
 * registration of classes that define no code. Errors are built from a struct of named fields. The
 * tests use catalogue classes and three local classes declared through InvokerErrorClass, whose
 * optional second argument names the parent class.
 */
#include "tazu/inference/exceptions/base_invoker_error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/library_error.hpp"
#include "tazu/core/logger_manager.hpp"
#include "tazu/inference/exceptions/error_catalogue.hpp"

namespace tazu::inference::exceptions {
namespace {

// Custom classes for registration: no code at all, a subclass of a catalogue
// class without its own code, and an abstract one.
class NoCodeError : public InvokerErrorClass<NoCodeError> {
 public:
  static constexpr std::string_view kClassName = "NoCodeError";
  using InvokerErrorClass::InvokerErrorClass;
};
// Names ProviderRateLimitError as its parent, so it inherits that class's code and default
// message.
class SpecialRateLimitError : public InvokerErrorClass<SpecialRateLimitError, ProviderRateLimitError> {
 public:
  static constexpr std::string_view kClassName = "SpecialRateLimitError";
  using InvokerErrorClass::InvokerErrorClass;
};
class AbstractFamilyError : public InvokerErrorClass<AbstractFamilyError> {
 public:
  static constexpr std::string_view kClassName = "AbstractFamilyError";
  // Marks the class abstract, so it gets no code and registration logs no warning for it.
  static constexpr bool kAbstract = true;
  using InvokerErrorClass::InvokerErrorClass;
};

class StrModeTest : public ::testing::Test {
 protected:
  // The str mode is class-wide state, so each test resets it to verbose to keep later tests
  // unaffected.
  void TearDown() override { BaseInvokerError::set_class_str_mode(ErrorStrMode::VERBOSE); }
};

// With no class name the message has no prefix, and debug_info holds only an empty class_name. An
// explicitly empty class name gives the same message.
TEST(BaseInvokerErrorTest, NoArgumentsGivesDefaultMessageAndEmptyClassName) {
  InvokerRuntimeError e;
  EXPECT_EQ(e.message(),
            "An unexpected error occurred during model invocation. Please try again or contact support if the "
            "problem persists.");
  EXPECT_EQ(e.class_name(), "");
  EXPECT_EQ(e.debug_info(), Json({{"class_name", ""}}));
  const std::string dump = e.verbose();
  EXPECT_TRUE(dump.ends_with("\nDebug Info:\n  class_name: ")) << dump;

  InvokerRuntimeError explicit_empty({.class_name = ""});
  EXPECT_EQ(explicit_empty.message(), e.message());
}

TEST(BaseInvokerErrorTest, VerboseDumpAndWhatIsCleanMessage) {
  ProviderRateLimitError e({.class_name = "OpenAILMInvoker"});
  EXPECT_EQ(e.verbose(),
            "ProviderRateLimitError: [OpenAILMInvoker] The request was rate limited. Please try again later.\n"
            "Debug Info:\n"
            "  class_name: OpenAILMInvoker");
  // what() never carries the dump, whatever the text-form mode.
  EXPECT_STREQ(e.what(), "[OpenAILMInvoker] The request was rate limited. Please try again later.");
  EXPECT_EQ(e.code(), "TAZU-INF-RATE-LIMIT");
}

// The caller's debug info is copied, not changed, and its keys keep their order, with the caller's
// class_name winning. After them come error_type, the last segment of the raw error's qualified
// name ("openai.RateLimitError" gives "RateLimitError"), original_message and traceback.
TEST(BaseInvokerErrorTest, DebugInfoOrderAndRawErrorEntries) {
  const Json caller = {{"request_id", "r-1"}, {"class_name", "FromCaller"}};
  const Json before = caller;
  auto raw = std::make_exception_ptr(core::LibraryError("slow down", {"openai.RateLimitError"}));
  ProviderRateLimitError e({.class_name = "OpenAILMInvoker", .debug_info = caller, .error = raw});
  EXPECT_EQ(caller, before);

  std::vector<std::string> keys;
  for (const auto& [k, v] : e.debug_info().items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"request_id", "class_name", "error_type", "original_message", "traceback"}));
  EXPECT_EQ(e.debug_info()["class_name"], "FromCaller");
  EXPECT_EQ(e.debug_info()["error_type"], "RateLimitError");
  EXPECT_EQ(e.debug_info()["original_message"], "slow down");
  const std::string traceback = e.debug_info()["traceback"];
  EXPECT_TRUE(traceback.ends_with("\n"));
  EXPECT_NE(traceback.find("openai.RateLimitError: slow down"), std::string::npos);
  // The traceback's final line break shows as a continuation indent.
  EXPECT_TRUE(e.verbose().ends_with("\n    ")) << e.verbose();

  // An empty caller "class_name" is replaced in place, not appended.
  ProviderRateLimitError replaced({.class_name = "X", .debug_info = {{"class_name", ""}, {"k", 1}}});
  EXPECT_EQ(replaced.debug_info().begin().key(), "class_name");
  EXPECT_EQ(replaced.debug_info()["class_name"], "X");
}

// The traceback lists the cause chain from root to top, each entry as "Type: message", joined by
// the direct-cause separator and ending in a newline. A null error gives nullopt.
TEST(BaseInvokerErrorTest, TracebackListsTheCauseChainEarliestFirst) {
  auto root = std::make_exception_ptr(core::ValueError("bad field"));
  auto top = std::make_exception_ptr(core::RuntimeError("request failed", root));
  auto tb = BaseInvokerError::_format_traceback(top);
  ASSERT_TRUE(tb.has_value());
  EXPECT_EQ(*tb,
            "ValueError: bad field\n"
            "\nThe above exception was the direct cause of the following exception:\n\n"
            "RuntimeError: request failed\n");
  EXPECT_FALSE(BaseInvokerError::_format_traceback(nullptr).has_value());
}

// Four spaces follow every newline, including a trailing one. Non-string values are rendered in a
// Python-like form: null as None, true as True, and object keys in single quotes. In the verbose
// dump, entries sit two spaces in and their continuation lines four.
TEST(BaseInvokerErrorTest, ContinuationIndent) {
  EXPECT_EQ(BaseInvokerError::_indent_continuation_lines("a\nb"), "a\n    b");
  EXPECT_EQ(BaseInvokerError::_indent_continuation_lines("plain"), "plain");
  EXPECT_EQ(BaseInvokerError::_indent_continuation_lines("end\n"), "end\n    ");
  EXPECT_EQ(BaseInvokerError::_indent_continuation_lines(nullptr), "None");
  EXPECT_EQ(BaseInvokerError::_indent_continuation_lines(Json({{"a", true}})), "{'a': True}");

  InvokerRuntimeError e({.class_name = "X", .debug_info = {{"note", "a\nb"}}});
  EXPECT_NE(e.verbose().find("\n  note: a\n    b"), std::string::npos);
}

// The first positional argument is the class name and the second the message, and both override
// the named fields. A null second argument falls back to the named message, and an empty named
// message falls back to the class default. Every use logs the deprecation warning, including the
// three-argument call that throws TypeError.
TEST(BaseInvokerErrorTest, DeprecatedPositionalArguments) {
  struct Case {
    std::vector<std::optional<std::string>> args;
    std::string message;
    std::string expected_message;
    std::string expected_class;
  };
  const std::string dflt = "The request was rate limited. Please try again later.";
  const std::vector<Case> cases = {
      {{"Inv"}, "named", "[Inv] named", "Inv"},
      {{"Inv", "positional"}, "named", "[Inv] positional", "Inv"},
      {{"Inv", std::nullopt}, "named", "[Inv] named", "Inv"},
      {{"Inv", std::nullopt}, "", "[Inv] " + dflt, "Inv"},
  };
  const std::string warning =
      "Passing class_name as first positional argument will be removed in v0.7. Use keyword arguments instead.";
  for (const auto& c : cases) {
    core::LogCapture capture;
    ProviderRateLimitError e(PositionalArgs{c.args}, {.message = c.message, .class_name = "Ignored"});
    EXPECT_EQ(e.message(), c.expected_message);
    EXPECT_EQ(e.class_name(), c.expected_class);
    EXPECT_TRUE(capture.contains(warning));
  }
  core::LogCapture capture;
  try {
    ProviderRateLimitError e(PositionalArgs{{"a", "b", "c"}});
    FAIL() << "three positional arguments must fail";
  } catch (const core::TypeError& e) {
    EXPECT_STREQ(e.what(), "BaseInvokerError() takes at most 2 positional arguments but 3 were given.");
  }
  EXPECT_TRUE(capture.contains(warning));
}

// In message mode, str gives the clean message and repr wraps it in the class name and quotes,
// switching to double quotes when the message holds a single quote. After an unrecognised mode
// string, str still gives the clean message, and nothing is logged.
TEST_F(StrModeTest, MessageModeGivesCleanFormsWithoutNotice) {
  core::LogCapture capture;
  BaseInvokerError::set_class_str_mode("message");
  InvokerRuntimeError e({.message = "boom", .class_name = "X"});
  EXPECT_EQ(e.str(), "[X] boom");
  EXPECT_EQ(e.repr(), "InvokerRuntimeError('[X] boom')");
  ProviderAuthError quoted({.message = "it's", .class_name = ""});
  EXPECT_EQ(quoted.repr(), "ProviderAuthError(\"it's\")");

  BaseInvokerError::set_class_str_mode("anything else");
  EXPECT_EQ(e.str(), "[X] boom");
  EXPECT_TRUE(capture.records().empty());
}

// In verbose mode, str and repr return the verbose dump and log the notice once, guarded by
// _verbose_warned, which the test clears first. So one str and two reprs leave one record, and a
// direct verbose() call logs nothing.
TEST_F(StrModeTest, VerboseModeWarnsOnceAndVerboseCallNever) {
  BaseInvokerError::_verbose_warned = false;
  InvokerRuntimeError e({.message = "boom", .class_name = "X"});
  core::LogCapture capture;
  (void)e.verbose();
  EXPECT_TRUE(capture.records().empty());
  EXPECT_EQ(e.str(), e.verbose());
  EXPECT_EQ(ProviderAuthError({.class_name = "Y"}).repr(), ProviderAuthError({.class_name = "Y"}).verbose());
  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].message,
            "`str()` and `repr()` of invoker errors currently return the verbose debug dump and will return only "
            "the clean message in v0.7. Use `.verbose()` to get the debug dump explicitly.");

  // An instance mode wins over the class mode.
  InvokerRuntimeError own({.message = "boom", .class_name = "X"});
  own.set_str_mode(ErrorStrMode::MESSAGE);
  EXPECT_EQ(own.str(), "[X] boom");
}

// A class without a code gets TAZU-INF-UNKNOWN, a generic message, and is marked abstract. A
// subclass of a catalogue class takes its parent's code and message, and type_name still reports
// the most-derived class through a base reference. Each class warns once, at first construction,
// so only two records appear.
TEST(BaseInvokerErrorTest, RegistrationOfClassesWithoutCode) {
  core::LogCapture capture;
  NoCodeError plain;
  EXPECT_EQ(plain.code(), "TAZU-INF-UNKNOWN");
  EXPECT_EQ(plain.message(), "An error occurred during model invocation.");
  EXPECT_TRUE(NoCodeError::class_info().abstract);

  SpecialRateLimitError special({.class_name = "Inv"});
  EXPECT_EQ(special.code(), "TAZU-INF-RATE-LIMIT");
  EXPECT_EQ(special.message(), "[Inv] The request was rate limited. Please try again later.");
  const ProviderRateLimitError& as_base = special;
  EXPECT_EQ(as_base.type_name(), "SpecialRateLimitError");

  AbstractFamilyError abstract_one;
  EXPECT_FALSE(abstract_one.code().has_value());

  // Registration runs once per class; a second use logs nothing more.
  NoCodeError again;
  const auto text = capture.text();
  EXPECT_NE(text.find("NoCodeError does not define a `code`. Using TAZU-INF-UNKNOWN. Define a `code` such as "
                      "`TAZU-INF-<NAME>` to make this error identifiable."),
            std::string::npos);
  EXPECT_NE(text.find("SpecialRateLimitError does not define a `code`. Using TAZU-INF-RATE-LIMIT."),
            std::string::npos);
  EXPECT_EQ(text.find("AbstractFamilyError"), std::string::npos);
  EXPECT_EQ(capture.records().size(), 2u);
}

}  // namespace
}  // namespace tazu::inference::exceptions
