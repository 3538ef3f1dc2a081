/*
 * Exercises the pipeline of the base extraction strategy. parse tries the response detail, then
 * the message patterns, then the status code, then the error's own type name, and finally an
 * optional default factory, and returns nullptr when none of them resolves. Hooks supply the
 * detail and the status, and the four table accessors supply the mappings, so a subclass changes
 * behavior by overriding them. AcmeExtractionStrategy fills every table, and resolve_with reduces
 * each result to its type name and the debug keys that show which stage decided. Further tests
 * cover the default status table, throwing hooks and factories, the default factory and a pattern
 * that backtracks badly.
 */
#include "tazu/inference/exceptions/extractor_strategy/extractor_strategy.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tazu/clients/provider_error.hpp"
#include "tazu/core/exceptions.hpp"
#include "tazu/inference/exceptions/error_cast.hpp"
#include "tazu/inference/exceptions/error_catalogue.hpp"
#include "tazu/inference/exceptions/extractor_strategy/http_status_map.hpp"

namespace tazu::inference::exceptions::extractor_strategy {
namespace {

// A provider error whose "code" attribute, message and status the test sets.
std::exception_ptr provider_error(std::string message, std::optional<std::string> code = std::nullopt,
                                  std::optional<int> status = std::nullopt,
                                  std::vector<std::string> types = {"acme.APIError"}) {
  Json attributes = Json::object();
  // The code attribute is set only when given, so an empty string reaches the detail hook as a
  // real but empty detail.
  if (code) attributes["code"] = *code;
  std::optional<core::ErrorResponse> response;
  // A status of 0 is still passed on as a reply, to show that the strategy treats it as no status.
  if (status) response = core::ErrorResponse{*status, Json::object(), {}};
  return std::make_exception_ptr(
      clients::ProviderError(std::move(message), std::move(types), std::move(response), std::move(attributes)));
}

// A strategy with a table for every stage and hooks that read ProviderError.
class AcmeExtractionStrategy : public BaseExtractionStrategy {
 public:
  static constexpr std::string_view kClassName = "AcmeExtractionStrategy";
  std::string_view class_name() const override { return kClassName; }

  // The no_factory entry holds an empty factory: matching it resolves nothing, and parsing moves
  // on to the later stages.
  const ErrorMapping& response_detail_mapping() const override {
    static const ErrorMapping t = {{"context_length_exceeded", error_class<ContextOverflowError>()},
                                   {"no_factory", ErrorFactory()}};
    return t;
  }
  const ErrorMapping& message_pattern_mapping() const override {
    // Order matters here: the specific billing hard limit entry sits before the bare billing one,
    // and the first matching entry wins.
    static const ErrorMapping t = {
        {"quota", error_factory("ProviderRateLimitError.insufficient_quota", &ProviderRateLimitError::insufficient_quota)},
        {".*billing hard limit", error_class<ProviderBillingError>()},
        {".*(?P<what>model) (?:is )?overloaded\\b", error_class<ProviderOverloadedError>()},
        {".*billing", error_class<ProviderInvalidArgsError>()},
    };
    return t;
  }
  const ErrorMapping& status_code_mapping() const override {
    // Only 409 is listed, and this table replaces the default one, so a 404 resolves nothing here.
    static const ErrorMapping t = {{409, error_class<ProviderConflictError>()}};
    return t;
  }
  const ErrorMapping& exception_mapping() const override {
    // acme.Base shows that base type names are never looked up; only the error's own name is.
    static const ErrorMapping t = {{"acme.APIError", error_class<InvokerRuntimeError>()},
                                   {"acme.Base", error_class<ProviderInternalError>()}};
    return t;
  }
  // The detail is the code attribute of a ProviderError; any other error, or a ProviderError
  // without the attribute, yields none.
  std::optional<std::string> _extract_response_detail(const std::exception_ptr& error) const override {
    const auto* e = error_cast<clients::ProviderError>(error);
    if (!e || !e->attribute("code")) return std::nullopt;
    return e->attribute("code")->get<std::string>();
  }
  std::optional<int> _extract_status_code(const std::exception_ptr& error) const override {
    const auto* e = error_cast<clients::ProviderError>(error);
    return e ? e->status_code() : std::nullopt;
  }
};

struct Resolved {
  std::string type;  // "" when unresolved
  Json debug;
};

// The debug info is cut to the four keys that name the deciding stage, which drops others such as
// class_name. When nothing resolves, the result has an empty type and null debug. A result that is
// not an invoker error gives "?".
Resolved resolve_with(const BaseExtractionStrategy& s, const std::exception_ptr& raw) {
  auto out = s.parse(raw, "AcmeLMInvoker");
  if (!out) return {"", nullptr};
  const auto* e = error_cast<BaseInvokerError>(out);
  EXPECT_NE(e, nullptr);
  if (!e) return {"?", nullptr};
  EXPECT_EQ(e->class_name(), "AcmeLMInvoker");
  Json only = Json::object();
  for (const auto& [k, v] : e->debug_info().items()) {
    if (k == "response_detail" || k == "message" || k == "status_code" || k == "exception_name") only[k] = v;
  }
  return {std::string(e->type_name()), only};
}

TEST(ExtractionStrategyTest, BaseStrategyResolvesNothing) {
  BaseExtractionStrategy base;
  // The base status hook yields nothing, so even a 429 reply never reaches the default table.
  EXPECT_EQ(base.parse(provider_error("Rate limit", "x", 429), "X"), nullptr);
  EXPECT_EQ(base.parse(std::make_exception_ptr(core::ValueError("v")), "X"), nullptr);
}

TEST(ExtractionStrategyTest, StagesInOrderOfPrecedence) {
  AcmeExtractionStrategy s;
  struct Case {
    const char* name;
    std::exception_ptr raw;
    std::string type;
    Json debug;
  };
  // In the first row, the code context_length_exceeded decides before the quota message and status
  // 409. In the third row, no_factory and the message "nothing" both fail, so 409 decides. "We hit
  // the quota" misses the quota pattern, which is anchored at the start, and falls to the
  // acme.APIError name.
  const std::vector<Case> cases = {
      {"detail wins over everything", provider_error("quota", "context_length_exceeded", 409), "ContextOverflowError",
       {{"response_detail", "context_length_exceeded"}}},
      {"unknown detail falls to the pattern stage", provider_error("quota exceeded", "other", 409),
       "ProviderRateLimitError", {{"message", "quota"}}},
      {"entry without factory resolves nothing", provider_error("nothing", "no_factory", 409),
       "ProviderConflictError", {{"status_code", 409}}},
      {"empty detail is not looked up", provider_error("nothing", "", 409), "ProviderConflictError",
       {{"status_code", 409}}},
      {"pattern anchored at start", provider_error("We hit the quota"), "InvokerRuntimeError",
       {{"exception_name", "acme.APIError"}}},
      {"leading .* matches later words, first pattern wins",
       provider_error("Your BILLING HARD LIMIT was reached"), "ProviderBillingError",
       {{"message", ".*billing hard limit"}}},
      {"named group, optional word and word boundary", provider_error("the Model is overloaded now"),
       "ProviderOverloadedError", {{"message", ".*(?P<what>model) (?:is )?overloaded\\b"}}},
      {"dot does not cross a line break", provider_error("first line\nbilling"), "InvokerRuntimeError",
       {{"exception_name", "acme.APIError"}}},
      {"status zero is not looked up", provider_error("x", std::nullopt, 0), "InvokerRuntimeError",
       {{"exception_name", "acme.APIError"}}},
      {"own status table replaces the default", provider_error("x", std::nullopt, 404, {"acme.Other"}), "", nullptr},
      {"base type names are not consulted", provider_error("x", std::nullopt, std::nullopt, {"acme.Derived", "acme.Base"}),
       "", nullptr},
  };
  for (const auto& c : cases) {
    auto r = resolve_with(s, c.raw);
    EXPECT_EQ(r.type, c.type) << c.name;
    EXPECT_EQ(r.debug, c.debug) << c.name;
  }
}

TEST(ExtractionStrategyTest, DefaultStatusTable) {
  class StatusOnly : public BaseExtractionStrategy {
   public:
    explicit StatusOnly(int s) : status(s) {}
    // The raw error is a plain RuntimeError, so the fixed status is the only thing parse can use.
    std::optional<int> _extract_status_code(const std::exception_ptr&) const override { return status; }
    int status;
  };
  // Ten of these statuses have rows; 408, 409, 502 and 504 do not, and they resolve nothing.
  const std::vector<std::pair<int, std::string>> rows = {
      {404, "ModelNotFoundError"},      {400, "ProviderInvalidArgsError"}, {401, "ProviderAuthError"},
      {402, "ProviderAuthError"},       {403, "ProviderAuthError"},        {429, "ProviderRateLimitError"},
      {500, "ProviderInternalError"},   {503, "ProviderOverloadedError"},  {422, "ProviderInvalidArgsError"},
      {529, "ProviderOverloadedError"}, {408, ""},                         {409, ""},
      {502, ""},                        {504, ""},
  };
  for (const auto& [status, type] : rows) {
    auto r = resolve_with(StatusOnly(status), std::make_exception_ptr(core::RuntimeError("x")));
    EXPECT_EQ(r.type, type) << status;
    if (!type.empty()) {
      EXPECT_EQ(r.debug, Json({{"status_code", status}}));
    }
  }
  // The strategies share one copy, separate from the module table.
  BaseExtractionStrategy a, b;
  EXPECT_EQ(&a.status_code_mapping(), &b.status_code_mapping());
  EXPECT_NE(&a.status_code_mapping(), &HTTP_STATUS_TO_EXCEPTION_MAP());
  // The module table also has ten entries, the same count as the rows above that resolve.
  EXPECT_EQ(HTTP_STATUS_TO_EXCEPTION_MAP().size(), 10u);
}

TEST(ExtractionStrategyTest, FailingHooksPatternsAndFactories) {
  class Tricky : public BaseExtractionStrategy {
   public:
    const ErrorMapping& message_pattern_mapping() const override {
      static const ErrorMapping t = {{"(unclosed", error_class<ProviderAuthError>()},
                                     {"boom", error_class<ProviderAuthError>()}};
      return t;
    }
    std::optional<std::string> _extract_response_detail(const std::exception_ptr&) const override {
      throw core::KeyError("no such attribute");
    }
    std::optional<int> _extract_status_code(const std::exception_ptr&) const override { return 429; }
  };
  // The raising detail hook and the invalid pattern are skipped; the status stage decides.
  auto r = resolve_with(Tricky(), std::make_exception_ptr(core::RuntimeError("boom")));
  EXPECT_EQ(r.type, "ProviderRateLimitError");

  class Cancelled : public BaseExtractionStrategy {
   public:
    std::optional<std::string> _extract_response_detail(const std::exception_ptr&) const override {
      throw core::CancelledError("cancelled");
    }
  };
  // A cancellation thrown by a hook is not swallowed like the KeyError above; it leaves parse.
  EXPECT_THROW(Cancelled().parse(std::make_exception_ptr(core::RuntimeError("x")), "X"), core::CancelledError);

  class BadFactory : public BaseExtractionStrategy {
   public:
    const ErrorMapping& exception_mapping() const override {
      static const ErrorMapping t = {
          {"builtins.RuntimeError",
           ErrorFactory("Broken", [](const std::string&, const std::exception_ptr&, const DebugInfo&) -> std::exception_ptr {
             throw core::ValueError("factory failed");
           })}};
      return t;
    }
  };
  // An exception thrown by a factory also leaves parse, instead of counting as no match.
  EXPECT_THROW(BadFactory().parse(std::make_exception_ptr(core::RuntimeError("x")), "X"), core::ValueError);
}

TEST(ExtractionStrategyTest, DefaultFactoryAndLongMessages) {
  class WithDefault : public BaseExtractionStrategy {
   public:
    const ErrorFactory* default_error_factory() const override {
      static const ErrorFactory f = error_class<ProviderInternalError>();
      return &f;
    }
  };
  // No stage resolves a plain RuntimeError, so the default factory makes the result.
  auto out = WithDefault().parse(std::make_exception_ptr(core::RuntimeError("x")), "Inv");
  const auto* e = error_cast<ProviderInternalError>(out);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->debug_info()["class_name"], "Inv");
  EXPECT_FALSE(e->debug_info().contains("status_code"));

  // A pattern with catastrophic backtracking over a huge message ends as no
  // match for that pattern; the scan goes on to the next one.
  class Backtracking : public BaseExtractionStrategy {
   public:
    const ErrorMapping& message_pattern_mapping() const override {
      static const ErrorMapping t = {{"(a+)+$", error_class<ProviderAuthError>()},
                                     {"a{3}", error_class<ProviderBillingError>()}};
      return t;
    }
  };
  // Forty 'a' characters followed by "!" keep $ from ever matching, so the first pattern
  // backtracks heavily; a{3} then matches at the start.
  std::string message(40, 'a');
  message += "!";
  auto r = resolve_with(Backtracking(), std::make_exception_ptr(core::RuntimeError(message)));
  EXPECT_EQ(r.type, "ProviderBillingError");
}

}  // namespace
}  // namespace tazu::inference::exceptions::extractor_strategy
