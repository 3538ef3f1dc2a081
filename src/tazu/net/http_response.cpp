#include "tazu/net/http_response.hpp"

#include "tazu/core/exceptions.hpp"

namespace tazu::net {

Json HttpResponse::json() const {
  try {
    return Json::parse(body);
  } catch (const Json::exception&) {
    throw core::ValueError("Reply body is not valid JSON (status " + std::to_string(status) + ").",
                           std::current_exception());
  }
}

}  // namespace tazu::net
