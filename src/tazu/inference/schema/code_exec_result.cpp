/*
 * Reads, prints and compares CodeExecResult records. from_json checks that id and code are strings
 * and turns each output element into either a text or a shared Attachment; its errors name the
 * failing field and the element's position. repr quotes texts Python-style and renders attachments
 * through detail::attachment_repr. operator== compares the outputs element by element.
 */
#include "tazu/inference/schema/code_exec_result.hpp"

#include "tazu/core/text_forms.hpp"
#include "tazu/inference/schema/attachment/attachment.hpp"
#include "tazu/inference/schema/detail/output_repr.hpp"
#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema {

CodeExecResult CodeExecResult::from_json(const Json& data) {
  if (!data.is_object()) throw ValidationError("CodeExecResult", "", "Input should be a valid dictionary");
  CodeExecResult out;
  // Both fields share one loop, with the ternary choosing the member that receives the value.
  // Absent keys leave the member empty.
  for (const char* field : {"id", "code"}) {
    if (auto it = data.find(field); it != data.end()) {
      if (!it->is_string()) throw ValidationError("CodeExecResult", field, "Input should be a valid string");
      (std::string_view(field) == "id" ? out.id : out.code) = it->get<std::string>();
    }
  }
  if (auto it = data.find("output"); it != data.end()) {
    if (!it->is_array()) throw ValidationError("CodeExecResult", "output", "Input should be a valid list");
    for (std::size_t i = 0; i < it->size(); ++i) {
      const Json& element = (*it)[i];
      if (element.is_string()) {
        out.output.emplace_back(element.get<std::string>());
      } else if (element.is_object()) {
        try {
          out.output.emplace_back(std::make_shared<attachment::Attachment>(attachment::Attachment::from_json(element)));
        } catch (const core::ValueError& e) {
          throw ValidationError("CodeExecResult", "output." + std::to_string(i), e.what());
        }
      } else {
        // Numbers, booleans, nulls and nested arrays are rejected as output elements.
        throw ValidationError("CodeExecResult", "output." + std::to_string(i),
                              "Input should be a valid string or an Attachment");
      }
    }
  }
  return out;
}

std::string CodeExecResult::repr() const {
  std::string items;
  for (const auto& element : output) {
    if (!items.empty()) items += ", ";
    if (const auto* text = std::get_if<std::string>(&element)) {
      items += core::py::repr(*text);
    } else {
      items += detail::attachment_repr(std::get<AttachmentPtr>(element));
    }
  }
  return "CodeExecResult(id=" + core::py::repr(id) + ", code=" + core::py::repr(code) + ", output=[" + items + "])";
}

bool operator==(const CodeExecResult& a, const CodeExecResult& b) {
  if (a.id != b.id || a.code != b.code || a.output.size() != b.output.size()) return false;
  for (std::size_t i = 0; i < a.output.size(); ++i) {
    // A text and an attachment at the same position never match, whatever their content.
    if (a.output[i].index() != b.output[i].index()) return false;
    if (const auto* t = std::get_if<std::string>(&a.output[i])) {
      if (*t != std::get<std::string>(b.output[i])) return false;
    } else {
      const auto& x = std::get<AttachmentPtr>(a.output[i]);
      const auto& y = std::get<AttachmentPtr>(b.output[i]);
      // Two attachments match when they are the same pointer (both null included), or when both
      // are non-null with equal contents. One null and one set pointer do not match.
      if (x != y && !(x && y && *x == *y)) return false;
    }
  }
  return true;
}

}  // namespace tazu::inference::schema
