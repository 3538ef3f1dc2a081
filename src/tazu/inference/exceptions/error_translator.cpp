/*
 * Looks up and instantiates the provider's extractor once at construction, then passes each
 * non-invoker error to it together with the stored invoker class name.
 */
#include "tazu/inference/exceptions/error_translator.hpp"

#include <utility>

#include "tazu/inference/exceptions/base_invoker_error.hpp"
#include "tazu/inference/exceptions/error_cast.hpp"
#include "tazu/inference/exceptions/error_extractor/error_extractor_registry.hpp"

namespace tazu::inference::exceptions {

// The unique_ptr from create() converts into the shared_ptr member, so copies of the translator
// share one extractor.
InvokerErrorTranslator::InvokerErrorTranslator(schema::ModelProvider provider, std::string class_name)
    : extractor_(error_extractor::get_error_extractor(provider)->create()), class_name_(std::move(class_name)) {}

std::exception_ptr InvokerErrorTranslator::operator()(std::exception_ptr error) const {
  if (error_cast<BaseInvokerError>(error)) return error;
  return extractor_->resolve(error, class_name_);
}

}  // namespace tazu::inference::exceptions
