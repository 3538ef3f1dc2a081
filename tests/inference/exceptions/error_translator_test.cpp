/*
 * Checks `InvokerErrorTranslator`, a callable bound to a provider and an invoker name that turns
 * any `exception_ptr` into an invoker error. It passes invoker errors through unchanged and sends
 * everything else through its own extractor, which it builds from the provider's registered class.
 * The tests also store a translator in `core::RetryConfig::error_translators` and call it there,
 * and check that one include offers every public error name.
 */
#include "tazu/inference/exceptions/error_translator.hpp"

#include <gtest/gtest.h>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/library_error.hpp"
#include "tazu/core/retry_config.hpp"
#include "tazu/inference/exceptions/error_cast.hpp"
#include "tazu/inference/exceptions/error_extractor/common_extractor.hpp"
#include "tazu/inference/exceptions/exceptions.hpp"

namespace tazu::inference::exceptions {
namespace {

using schema::ModelProvider;

TEST(InvokerErrorTranslatorTest, PassesInvokerErrorsThroughAndTranslatesTheRest) {
  // Groq has no registry entry, so this translator uses the common extractor.
  InvokerErrorTranslator translator(ModelProvider::GROQ, "GroqLMInvoker");
  auto own = std::make_exception_ptr(ProviderRateLimitError({.class_name = "Elsewhere"}));
  // The same pointer comes back and the original class name "Elsewhere" is kept, not replaced by
  // "GroqLMInvoker".
  EXPECT_EQ(translator(own), own);
  EXPECT_EQ(error_cast<BaseInvokerError>(translator(own))->class_name(), "Elsewhere");

  auto raw = std::make_exception_ptr(core::RuntimeError("unrecognised"));
  auto first = translator(raw);
  auto second = translator(raw);
  const auto* e = error_cast<InvokerRuntimeError>(first);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->class_name(), "GroqLMInvoker");
  // Each call resolves again and builds a new error object, so the two results are different
  // pointers.
  EXPECT_NE(first, second);  // resolved again, nothing kept between calls

  auto timeout = std::make_exception_ptr(core::LibraryError("t", {"httpx.ConnectTimeout"}));
  EXPECT_NE(error_cast<APITimeoutError>(translator(timeout)), nullptr);
}

TEST(InvokerErrorTranslatorTest, OwnsItsExtractorAndFitsTheRetryConfiguration) {
  InvokerErrorTranslator a(ModelProvider::GROQ, "A");
  InvokerErrorTranslator b(ModelProvider::GROQ, "B");
  // The extractor belongs to the translator, so two translators for the same provider hold
  // separate instances.
  EXPECT_NE(dynamic_cast<const error_extractor::CommonErrorExtractor*>(&a._extractor()), nullptr);
  EXPECT_NE(&a._extractor(), &b._extractor());
  EXPECT_EQ(get_error_extractor(ModelProvider::GROQ), error_extractor::CommonErrorExtractor::extractor_class_value());
  EXPECT_EQ(get_all_provider_extractors().size(), error_extractor::EXTRACTOR_MAP().size());

  core::RetryConfig config;
  // The translator is added to the retry configuration's translator list, which calls it with a
  // raw `exception_ptr`.
  config.error_translators.push_back(a);
  // The common strategy maps "httpx.ReadError" to a connection error.
  auto out = config.error_translators.front()(std::make_exception_ptr(core::LibraryError("r", {"httpx.ReadError"})));
  EXPECT_NE(error_cast<APIConnectionError>(out), nullptr);
}

// The errors package offers its 21 names from one include.
TEST(ErrorsPackageTest, OffersItsNames) {
  // Each default construction compiles only if that class is visible through this file's includes.
  [[maybe_unused]] APIConnectionError n1;
  [[maybe_unused]] APITimeoutError n2;
  [[maybe_unused]] BaseInvokerError n3;
  [[maybe_unused]] InvokerErrorTranslator n4(ModelProvider::OPENAI, "X");
  [[maybe_unused]] ContextOverflowError n5;
  [[maybe_unused]] ErrorStrMode n6 = ErrorStrMode::MESSAGE;
  [[maybe_unused]] FileOperationError n7;
  [[maybe_unused]] InvokerRuntimeError n8;
  [[maybe_unused]] MissingOutputItemError n9;
  [[maybe_unused]] ModelNotFoundError n10;
  [[maybe_unused]] OperationUnsupportedError n11;
  [[maybe_unused]] ProviderAuthError n12;
  [[maybe_unused]] ProviderBillingError n13;
  [[maybe_unused]] ProviderConflictError n14;
  [[maybe_unused]] ProviderInternalError n15;
  [[maybe_unused]] ProviderInvalidArgsError n16;
  [[maybe_unused]] ProviderOverloadedError n17;
  [[maybe_unused]] ProviderRateLimitError n18;
  [[maybe_unused]] SkillOperationError n19;
  // These two calls stand for the lookup functions, which complete the count of names.
  EXPECT_EQ(get_all_provider_extractors().size(), error_extractor::EXTRACTOR_MAP().size());  // n20
  EXPECT_NE(get_error_extractor(ModelProvider::OPENAI), nullptr);  // n21
}

}  // namespace
}  // namespace tazu::inference::exceptions
