// What the text form (str()) and the representation form (repr()) of an
// invoker error return: the verbose debug dump or only the clean message.
//   BaseInvokerError::set_class_str_mode(ErrorStrMode::MESSAGE);
//   error.str();  // "[OpenAILMInvoker] The request was rate limited. ..."
#pragma once
#include "tazu/core/string_enum.hpp"

namespace tazu::inference::exceptions {

enum class ErrorStrMode { VERBOSE, MESSAGE };

}  // namespace tazu::inference::exceptions

TAZU_STRING_ENUM(tazu::inference::exceptions::ErrorStrMode,
                 {tazu::inference::exceptions::ErrorStrMode::VERBOSE, "verbose"},
                 {tazu::inference::exceptions::ErrorStrMode::MESSAGE, "message"});
