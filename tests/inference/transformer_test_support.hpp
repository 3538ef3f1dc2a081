// Small helpers shared by the input and output transformer tests.
#pragma once
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace tazu::inference::transformer_testing {

// Whether `transformer` was built as a `T`.
template <typename T, typename Base>
bool built_as(const std::shared_ptr<Base>& transformer) {
  return dynamic_cast<T*>(transformer.get()) != nullptr;
}

// The message of the exception `call` raises, or "<no error>" when it returns.
inline std::string message_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<no error>";
}

}  // namespace tazu::inference::transformer_testing
