// The prompt formatting strategies: StringFormatStrategy (single-brace
// placeholders) and JinjaFormatStrategy (sandboxed Jinja). Their base,
// BasePromptFormattingStrategy, is reached through format_strategy.hpp.
//   #include "tazu/inference/prompt_builder/format_strategy/format_strategy_package.hpp"
//   using tazu::inference::prompt_builder::format_strategy::JinjaFormatStrategy;
#pragma once
#include "tazu/inference/prompt_builder/format_strategy/string_format_strategy.hpp"
#include "tazu/inference/prompt_builder/format_strategy/jinja_format_strategy.hpp"
