// The public entry of the errors package: the invoker error family, the error
// translator and the extractor registry lookups, from one include.
//   #include "tazu/inference/exceptions/exceptions.hpp"
//   using namespace tazu::inference::exceptions;  // ProviderRateLimitError, InvokerErrorTranslator, ...
#pragma once
#include "tazu/inference/exceptions/base_invoker_error.hpp"
#include "tazu/inference/exceptions/error_catalogue.hpp"
#include "tazu/inference/exceptions/error_extractor/error_extractor_registry.hpp"
#include "tazu/inference/exceptions/error_str_mode.hpp"
#include "tazu/inference/exceptions/error_translator.hpp"

namespace tazu::inference::exceptions {
// The registry lookups, offered here beside the error classes.
using error_extractor::get_all_provider_extractors;
using error_extractor::get_error_extractor;
}  // namespace tazu::inference::exceptions
