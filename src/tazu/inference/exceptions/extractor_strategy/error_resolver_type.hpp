// The four resolution stages of an extraction strategy. A member's text names
// the stage's extracted value and is the debug key of an error it resolves.
//   core::to_string(ErrorResolverType::MESSAGE_PATTERN);  // "message"
#pragma once
#include "tazu/core/string_enum.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

enum class ErrorResolverType { RESPONSE_DETAIL, MESSAGE_PATTERN, STATUS_CODE, EXCEPTION_NAME };

}  // namespace tazu::inference::exceptions::extractor_strategy

TAZU_STRING_ENUM(tazu::inference::exceptions::extractor_strategy::ErrorResolverType,
                 {tazu::inference::exceptions::extractor_strategy::ErrorResolverType::RESPONSE_DETAIL,
                  "response_detail"},
                 {tazu::inference::exceptions::extractor_strategy::ErrorResolverType::MESSAGE_PATTERN, "message"},
                 {tazu::inference::exceptions::extractor_strategy::ErrorResolverType::STATUS_CODE, "status_code"},
                 {tazu::inference::exceptions::extractor_strategy::ErrorResolverType::EXCEPTION_NAME,
                  "exception_name"});
