// The error of a record that rejects its input: a required field is missing or
// a value has the wrong type. It is an invalid-value error that names the
// record and the field, so callers may catch either kind:
//   try { ToolCall::from_json(j); } catch (const ValidationError& e) { e.field(); }
#pragma once
#include <string>
#include <string_view>

#include "tazu/core/exceptions.hpp"

namespace tazu::inference::schema {

class ValidationError : public core::ValueError {
 public:
  // Message: "1 validation error for <record>\n<field>\n  <problem>".
  ValidationError(std::string_view record, std::string_view field, std::string_view problem,
                  std::exception_ptr cause = nullptr);

  const std::string& record() const noexcept { return record_; }
  const std::string& field() const noexcept { return field_; }
  const std::string& problem() const noexcept { return problem_; }
  std::string_view type_name() const noexcept override { return "ValidationError"; }

 private:
  std::string record_;
  std::string field_;
  std::string problem_;
};

}  // namespace tazu::inference::schema
