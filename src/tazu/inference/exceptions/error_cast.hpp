// Looks inside a std::exception_ptr without throwing it on: the error object
// as type T, or nullptr when it is not a T. The pointer lives as long as the
// exception_ptr does.
//   if (auto* e = exceptions::error_cast<ProviderRateLimitError>(eptr)) use(e->code());
#pragma once
#include <exception>

namespace tazu::inference::exceptions {

template <typename T>
const T* error_cast(const std::exception_ptr& error) noexcept {
  if (!error) return nullptr;
  try {
    std::rethrow_exception(error);
  } catch (const T& e) {
    return &e;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace tazu::inference::exceptions
