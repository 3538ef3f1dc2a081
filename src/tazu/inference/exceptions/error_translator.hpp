// The callable through which an invoker's retry configuration turns every
// exception of a provider call into an invoker error. Build one per invoker
// and append it to the retry configuration's error translators:
//   InvokerErrorTranslator translator(schema::ModelProvider::OPENAI, "OpenAILMInvoker");
//   retry = retry.with_appended_error_translator(translator);
#pragma once
#include <exception>
#include <memory>
#include <string>

#include "tazu/inference/exceptions/error_extractor/error_extractor.hpp"
#include "tazu/inference/schema/model_id.hpp"

namespace tazu::inference::exceptions {

// Holds no mutable state after construction: calls from concurrent
// invocations need no lock. Copies share the (stateless) extractor.
class InvokerErrorTranslator {
 public:
  // Builds a new instance of the extractor registered for `provider`.
  InvokerErrorTranslator(schema::ModelProvider provider, std::string class_name);

  // An invoker error is returned as the same object; anything else is what
  // the extractor resolves it to. Raises nothing of its own.
  std::exception_ptr operator()(std::exception_ptr error) const;

  const error_extractor::BaseErrorExtractor& _extractor() const noexcept { return *extractor_; }
  const std::string& _class_name() const noexcept { return class_name_; }

 private:
  std::shared_ptr<const error_extractor::BaseErrorExtractor> extractor_;
  std::string class_name_;
};

}  // namespace tazu::inference::exceptions
