/*
 * Checks `make_provider_extractor` and `BaseErrorExtractor::resolve` using small test strategies.
 * A strategy list becomes a new extractor class, named from the first strategy and ending with the
 * common strategy unless the list already has one. Before naming, each strategy class is checked
 * and instantiated, so a constructor that throws shows up as a `TypeError` with the original error
 * attached. `resolve` tries strategies in order, returns invoker errors unchanged, and falls back
 * to `InvokerRuntimeError` when nothing matches.
 */
#include "tazu/inference/exceptions/error_extractor/error_extractor.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/library_error.hpp"
#include "tazu/inference/exceptions/error_cast.hpp"
#include "tazu/inference/exceptions/error_catalogue.hpp"
#include "tazu/inference/exceptions/error_extractor/common_extractor.hpp"
#include "tazu/inference/exceptions/extractor_strategy/common_strategy.hpp"

namespace tazu::inference::exceptions::error_extractor {
namespace {

using extractor_strategy::CommonExtractionStrategy;
using extractor_strategy::error_class;
using extractor_strategy::ErrorMapping;

// Maps every "builtins.RuntimeError" to ProviderInternalError and counts its constructions.
class AcmeExtractionStrategy : public BaseExtractionStrategy {
 public:
  static constexpr std::string_view kClassName = "AcmeExtractionStrategy";
  // Incremented by every constructor call, so a test can count how many instances validation
  // created.
  static inline int constructed = 0;
  AcmeExtractionStrategy() { ++constructed; }
  std::string_view class_name() const override { return kClassName; }
  // "httpx.ReadTimeout" is mapped here so a test can show this strategy being tried before the
  // common one.
  const ErrorMapping& exception_mapping() const override {
    static const ErrorMapping t = {{"builtins.RuntimeError", error_class<ProviderInternalError>()},
                                   {"httpx.ReadTimeout", error_class<ProviderInternalError>()}};
    return t;
  }
};
// Its name lacks the required suffix, which triggers the naming error.
class Misnamed : public BaseExtractionStrategy {
 public:
  static constexpr std::string_view kClassName = "Misnamed";
};
class NeedsArguments : public BaseExtractionStrategy {
 public:
  static constexpr std::string_view kClassName = "NeedsArgumentsExtractionStrategy";
  // Always throws, so validating this class fails when it tries to construct one.
  NeedsArguments() { throw core::TypeError("missing argument 'x'"); }
};
// Derives from the common strategy, so a list containing it counts as already having a common
// strategy.
class MyCommonExtractionStrategy : public CommonExtractionStrategy {
 public:
  static constexpr std::string_view kClassName = "MyCommonExtractionStrategy";
};

// Collects strategy class names in the order the extractor holds them.
std::vector<std::string> strategy_names(const BaseErrorExtractor& e) {
  std::vector<std::string> names;
  for (const auto& s : e._extractors()) names.emplace_back(s->class_name());
  return names;
}

TEST(MakeProviderExtractorTest, NamesClassAndAppendsCommonStrategy) {
  auto cls = make_provider_extractor(strategy_class<AcmeExtractionStrategy>());
  // The name comes from the first strategy: the "ExtractionStrategy" suffix is removed and
  // "ErrorExtractor" is added, so "AcmeExtractionStrategy" becomes "AcmeErrorExtractor".
  EXPECT_EQ(cls->name(), "AcmeErrorExtractor");
  auto a = cls->create();
  auto b = cls->create();
  EXPECT_EQ(a->class_name(), "AcmeErrorExtractor");
  EXPECT_EQ(strategy_names(*a), (std::vector<std::string>{"AcmeExtractionStrategy", "CommonExtractionStrategy"}));
  // Each `create` builds new strategy instances, so the first strategies of `a` and `b` are
  // different objects.
  EXPECT_NE(a->_extractors()[0], b->_extractors()[0]);
  EXPECT_EQ(a->extractor_class(), cls.get());
  // Each call makes a distinct class.
  EXPECT_NE(make_provider_extractor(strategy_class<AcmeExtractionStrategy>()), cls);

  // A later class may have any name; a common strategy anywhere means none is added.
  auto with_common = make_provider_extractor(
      {strategy_class<CommonExtractionStrategy>(), strategy_class<AcmeExtractionStrategy>()});
  // Named after the first strategy, which is the common one.
  EXPECT_EQ(with_common->name(), "CommonErrorExtractor");
  EXPECT_EQ(strategy_names(*with_common->create()),
            (std::vector<std::string>{"CommonExtractionStrategy", "AcmeExtractionStrategy"}));
  auto derived = make_provider_extractor(
      {strategy_class<AcmeExtractionStrategy>(), strategy_class<MyCommonExtractionStrategy>()});
  // The subclass of the common strategy counts as common, so nothing is appended and the list
  // keeps its two entries.
  EXPECT_EQ(derived->strategy_classes().size(), 2u);
  auto alone = make_provider_extractor(strategy_class<CommonExtractionStrategy>());
  // A class made from the common strategy alone is still a new class, not the registered common
  // extractor class.
  EXPECT_NE(alone.get(), CommonErrorExtractor::extractor_class_value().get());
  EXPECT_EQ(strategy_names(*alone->create()), (std::vector<std::string>{"CommonExtractionStrategy"}));
}

TEST(MakeProviderExtractorTest, RejectsBadStrategyLists) {
  try {
    // An empty list is rejected before any other check.
    make_provider_extractor(std::vector<StrategyClass>{});
    FAIL();
  } catch (const core::ValueError& e) {
    EXPECT_STREQ(e.what(), "strategy_classes cannot be empty.");
  }
  try {
    make_provider_extractor(strategy_class<Misnamed>());
    FAIL();
  } catch (const core::ValueError& e) {
    EXPECT_STREQ(e.what(), "Misnamed must end with 'ExtractionStrategy' for proper naming convention.");
  }
  // Element checks run before the naming check, and construction happens while checking.
  AcmeExtractionStrategy::constructed = 0;
  try {
    make_provider_extractor({strategy_class<AcmeExtractionStrategy>(), strategy_class<NeedsArguments>()});
    FAIL();
  } catch (const core::TypeError& e) {
    EXPECT_STREQ(e.what(), "NeedsArgumentsExtractionStrategy must be instantiable with no arguments.");
    ASSERT_TRUE(e.cause());
    EXPECT_EQ(core::exception_message(e.cause()), "missing argument 'x'");
  }
  // Acme was built once before `NeedsArguments` threw, which shows that construction happens in
  // list order during validation.
  EXPECT_EQ(AcmeExtractionStrategy::constructed, 1);
  try {
    // The misnamed first entry would give a `ValueError`, but the `TypeError` from the second
    // entry is raised first, so instantiation is checked before naming.
    make_provider_extractor({strategy_class<Misnamed>(), strategy_class<NeedsArguments>()});
    FAIL();
  } catch (const core::TypeError&) {
  }
}

TEST(BaseErrorExtractorTest, Resolve) {
  auto extractor = make_provider_extractor(strategy_class<AcmeExtractionStrategy>())->create();
  // First strategy wins, even where the common one would map differently.
  auto timeout = std::make_exception_ptr(core::LibraryError("t", {"httpx.ReadTimeout"}));
  // Acme maps "httpx.ReadTimeout" to an internal error and is tried before the common strategy,
  // which would map it to a timeout.
  EXPECT_NE(error_cast<ProviderInternalError>(extractor->resolve(timeout, "Inv")), nullptr);
  auto connect = std::make_exception_ptr(core::LibraryError("c", {"httpx.ConnectError"}));
  // Acme has no mapping for this type, so it falls through to the common strategy.
  EXPECT_NE(error_cast<APIConnectionError>(extractor->resolve(connect, "Inv")), nullptr);

  // An invoker error is the same object.
  auto own = std::make_exception_ptr(ProviderRateLimitError({.class_name = "Other"}));
  EXPECT_EQ(extractor->resolve(own, "Inv"), own);

  // Nothing recognises it: InvokerRuntimeError with the class name and the raw error.
  BaseErrorExtractor empty({});
  auto raw = std::make_exception_ptr(core::RuntimeError("odd"));
  const auto resolved = empty.resolve(raw, "Inv");
  const auto* fallback = error_cast<InvokerRuntimeError>(resolved);
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(fallback->message(), "[Inv] " + std::string(InvokerRuntimeError::kDefaultMessage));
  // The fallback records the raw error's message and the short type name in its debug info.
  EXPECT_EQ(fallback->debug_info()["original_message"], "odd");
  EXPECT_EQ(fallback->debug_info()["error_type"], "RuntimeError");

  CommonErrorExtractor common;
  // Without Acme, the common strategy maps the same read timeout to `APITimeoutError`.
  EXPECT_NE(error_cast<APITimeoutError>(common.resolve(timeout, "Inv")), nullptr);
  EXPECT_NE(error_cast<InvokerRuntimeError>(common.resolve(raw, "Inv")), nullptr);
}

}  // namespace
}  // namespace tazu::inference::exceptions::error_extractor
