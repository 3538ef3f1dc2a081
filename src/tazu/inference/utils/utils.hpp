// The public entry of the utilities package: trace attribute and platform
// checks, serialized size, base64 decoding with a MIME check, Google auth
// parameters, OpenAI and OpenRouter helpers, LangChain model loading.
//   #include "tazu/inference/utils/utils.hpp"
//   auto attrs = tazu::inference::utils::validate_trace_attributes(caller_attrs, logger);
#pragma once
#include "tazu/inference/utils/google_auth.hpp"
#include "tazu/inference/utils/io_utils.hpp"
#include "tazu/inference/utils/langchain_loading.hpp"
#include "tazu/inference/utils/openai_helpers.hpp"
#include "tazu/inference/utils/size.hpp"
#include "tazu/inference/utils/validation.hpp"
