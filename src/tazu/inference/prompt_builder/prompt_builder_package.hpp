// The prompt builder package: PromptBuilder, which turns templates, prompt
// variables, history and extra contents into the messages of one call.
//   #include "tazu/inference/prompt_builder/prompt_builder_package.hpp"
//   tazu::inference::prompt_builder::PromptBuilder builder({.user_template = "Hi {name}"});
#pragma once
#include "tazu/inference/prompt_builder/prompt_builder.hpp"
