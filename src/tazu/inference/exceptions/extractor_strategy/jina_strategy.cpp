/*
 * Gives the Jina strategy its status table and its status reader. The table is layered once from
 * three lists through detail::merged. _extract_status_code looks at the raw error's attributes in
 * a fixed order and only then falls back to the status of the HTTP reply.
 */
#include "tazu/inference/exceptions/extractor_strategy/jina_strategy.hpp"

#include "tazu/inference/exceptions/detail/json_truth.hpp"
#include "tazu/inference/exceptions/error_catalogue.hpp"
#include "tazu/inference/exceptions/extractor_strategy/detail/error_attributes.hpp"
#include "tazu/inference/exceptions/extractor_strategy/http_status_map.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

const ErrorMapping& JINA_STATUS_CODE_MAPPING() {
  static const ErrorMapping table = [] {
    ErrorMapping range;
    for (int status = HTTP_SERVER_ERROR_MIN; status < HTTP_SERVER_ERROR_MAX; ++status) {
      range.emplace_back(status, error_class<ProviderInternalError>());
    }
    ErrorMapping overloaded;
    for (int status : HTTP_OVERLOADED_STATUSES) overloaded.emplace_back(status, error_class<ProviderOverloadedError>());
    // Example: 529 first gets ProviderInternalError from the range, then the base row makes it
    // ProviderOverloadedError. The row count is 107, the 100 range rows plus the seven base
    // statuses below 500.
    return detail::merged(detail::merged(std::move(range), HTTP_STATUS_TO_EXCEPTION_MAP()), overloaded);
  }();
  return table;
}

const ErrorMapping& JinaExtractionStrategy::status_code_mapping() const {
  // Copied once into a static of its own, so the reference stays valid for the program's life.
  static const ErrorMapping copy = JINA_STATUS_CODE_MAPPING();
  return copy;
}

std::optional<int> JinaExtractionStrategy::_extract_status_code(const std::exception_ptr& error) const {
  // A null "status" does not return here; it falls through to the response check.
  if (auto status = detail::error_attribute(error, "status"); status && !status->is_null()) {
    return detail::as_int(*status);
  }
  if (auto response = detail::error_attribute(error, "response")) {
    // A response that is falsy or not an object ends the search with nullopt. It does not fall
    // through to the reply status.
    if (!exceptions::detail::truthy(*response) || !response->is_object()) return std::nullopt;
    auto status = response->find("status_code");
    if (status == response->end()) return std::nullopt;
    return detail::as_int(*status);
  }
  return detail::reply_status(error);
}

}  // namespace tazu::inference::exceptions::extractor_strategy
