// One run of code that a language model executed on the provider's side: the
// execution id, the code and what it produced (printed text and files, in order):
//   CodeExecResult run{.id = "exec_1", .code = "print(1)", .output = {std::string("1\n")}};
//   output.add_code_exec_result(run);
#pragma once
#include <string>
#include <variant>
#include <vector>

#include "tazu/core/json.hpp"
#include "tazu/inference/schema/type_alias.hpp"

namespace tazu::inference::schema {

// One output of the run: a text, or a file (shared, never copied).
using CodeExecOutput = std::variant<std::string, AttachmentPtr>;

// A plain value record; fields may be replaced after construction.
struct CodeExecResult {
  std::string id;
  std::string code;
  std::vector<CodeExecOutput> output;

  // Undeclared names are dropped; raises ValidationError naming the field (and,
  // for `output`, the element's position). Mappings of output become attachments.
  static CodeExecResult from_json(const Json& data);

  // CodeExecResult(id='...', code='...', output=['text', Attachment(...)]), with
  // attachment URLs in their log-safe form.
  std::string repr() const;

  friend bool operator==(const CodeExecResult& a, const CodeExecResult& b);
};

}  // namespace tazu::inference::schema
