// The syntax and whitespace settings of an environment.
// Change the delimiters or the whitespace handling for a family of templates.
//   EnvironmentOptions opts{.variable_start_string = "{", .variable_end_string = "}"};
//   Environment env(opts);
#pragma once
#include <string>

namespace tazu::jinja {

enum class UndefinedBehavior {
  Default,  // prints empty, is false, iterates as empty; other uses raise
  Strict,   // every use raises UndefinedError, except `is defined` and `default`
};

struct EnvironmentOptions {
  std::string block_start_string = "{%";
  std::string block_end_string = "%}";
  std::string variable_start_string = "{{";
  std::string variable_end_string = "}}";
  std::string comment_start_string = "{#";
  std::string comment_end_string = "#}";
  // Remove the first line feed after a block tag.
  bool trim_blocks = false;
  // Strip blanks and tabs from the start of a line up to a block tag.
  bool lstrip_blocks = false;
  // Keep a single line feed that ends the template text (dropped by default).
  bool keep_trailing_newline = false;
  // The line break written for every line break of the template text:
  // "\n", "\r\n" or "\r".
  std::string newline_sequence = "\n";
  UndefinedBehavior undefined = UndefinedBehavior::Default;
};

}  // namespace tazu::jinja
