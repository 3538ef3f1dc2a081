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
  // A line whose first text after blanks is this prefix is a block tag up to
  // the end of the line ("# for item in items:"); empty: none.
  std::string line_statement_prefix;
  // From this prefix to the end of the line is a comment, blanks before it
  // included; the line break stays. Empty: none.
  std::string line_comment_prefix;
  // HTML-escape every printed value that is not marked safe; macro, caller
  // and block captures are marked safe.
  bool autoescape = false;
  UndefinedBehavior undefined = UndefinedBehavior::Default;
};

}  // namespace tazu::jinja
