// The invoker configuration records in one include: client ownership, thinking,
// truncation, automatic upload and prompt builder selection.
//   #include "tazu/inference/schema/config.hpp"
//   auto client = ClientConfig::create({.lifecycle = ClientLifecycle::PERSISTENT});
#pragma once
#include "tazu/inference/schema/auto_upload_config.hpp"
#include "tazu/inference/schema/client_config.hpp"
#include "tazu/inference/schema/prompt_selection_config.hpp"
#include "tazu/inference/schema/thinking_config.hpp"
#include "tazu/inference/schema/truncation_config.hpp"
