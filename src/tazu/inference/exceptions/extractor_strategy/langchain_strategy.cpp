/*
 * Supplies the LangChain strategy's only table, which maps LangChain error codes to error classes,
 * and the reader that takes the code off the raw error. The base stages look the returned code up
 * in that table.
 */
#include "tazu/inference/exceptions/extractor_strategy/langchain_strategy.hpp"

#include "tazu/inference/exceptions/error_catalogue.hpp"
#include "tazu/inference/exceptions/extractor_strategy/detail/error_attributes.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

const ErrorMapping& LANGCHAIN_RESPONSE_DETAIL_MAPPING() {
  static const ErrorMapping table = {
      {"INVALID_PROMPT_INPUT", error_class<ProviderInvalidArgsError>()},
      {"INVALID_TOOL_RESULTS", error_class<ProviderInvalidArgsError>()},
      {"MESSAGE_COERCION_FAILURE", error_class<ProviderInvalidArgsError>()},
      {"MODEL_AUTHENTICATION", error_class<ProviderAuthError>()},
      {"MODEL_NOT_FOUND", error_class<ModelNotFoundError>()},
      {"MODEL_RATE_LIMIT", error_class<ProviderRateLimitError>()},
      {"OUTPUT_PARSING_FAILURE", error_class<ProviderInternalError>()},
  };
  return table;
}

const ErrorMapping& LangChainExtractionStrategy::response_detail_mapping() const {
  // A static copy, built once, whose reference stays valid for the program's life.
  static const ErrorMapping copy = LANGCHAIN_RESPONSE_DETAIL_MAPPING();
  return copy;
}

std::optional<std::string> LangChainExtractionStrategy::_extract_response_detail(const std::exception_ptr& error) const {
  const auto code = detail::error_attribute(error, "error_code");
  // A missing attribute, or a non-text value such as a number, yields nullopt, so the detail stage
  // has nothing to look up.
  if (!code || !code->is_string()) return std::nullopt;
  return code->get<std::string>();
}

}  // namespace tazu::inference::exceptions::extractor_strategy
