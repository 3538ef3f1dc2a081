// The root of the library's error kinds that carry debug information: a clean
// message for what() and an ordered mapping of details for explicit dumps.
// Derive invoker and provider errors from it:
//   class MyError : public core::BaseError { using BaseError::BaseError; };
//   throw MyError("Request failed.", {{"class_name", "OpenAILMInvoker"}, {"status", 500}});
#pragma once
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/json.hpp"

namespace tazu::core {

// An error's debug information: an ordered mapping from text keys to values
// of any type (always a Json object; build it as a plain mapping, then
// `update` it).
using DebugInfo = Json;

// Immutable after construction; safe to read from any thread.
class BaseError : public Exception {
 public:
  // `debug_info` must be a mapping (null counts as an empty one); anything
  // else raises TypeError.
  explicit BaseError(std::string message, DebugInfo debug_info = Json::object(),
                     std::exception_ptr cause = nullptr);

  const DebugInfo& debug_info() const noexcept { return debug_info_; }
  // A stable code of the error kind; none unless a subclass sets one.
  virtual std::optional<std::string_view> code() const noexcept { return std::nullopt; }
  std::string_view type_name() const noexcept override { return "BaseError"; }
  // The verbose form for debugging, never shown by what(): the type name and
  // message, then the debug information as indented JSON when there is any.
  std::string verbose() const;

 private:
  DebugInfo debug_info_;
};

}  // namespace tazu::core
