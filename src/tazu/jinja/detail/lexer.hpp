// Splits template text into tokens: text data, tag delimiters and the
// names, literals and operators inside tags, honouring the environment's
// delimiters and whitespace options.
//   std::vector<Token> tokens = tokenize(source, options);
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "tazu/jinja/environment_options.hpp"

namespace tazu::jinja::detail {

enum class TokenType { Data, VariableBegin, VariableEnd, BlockBegin, BlockEnd, Name, String, Integer, Float, Operator, End };

struct Token {
  TokenType type;
  std::string value;  // text of data, names, operators; decoded text of strings; digits of numbers
  int line;
};

// Raises TemplateSyntaxError with the line of the fault.
std::vector<Token> tokenize(std::string_view source, const EnvironmentOptions& options);

}  // namespace tazu::jinja::detail
