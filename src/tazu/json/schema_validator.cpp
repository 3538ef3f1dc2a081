/*
 * Wraps a compiled schema graph. The constructor builds it, and validate, is_valid and check all
 * run detail::evaluate over it: with an error list they collect every error, and with a null one
 * they get only the verdict. check_schema and validate_schema share one validator built from the
 * embedded Draft 2020-12 meta-schema on first use.
 */
#include "tazu/json/schema_validator.hpp"

#include "tazu/json/detail/schema_graph.hpp"
#include "tazu/json/meta_schemas.hpp"

namespace tazu::json {

SchemaValidator::SchemaValidator(const Json& schema, ValidatorOptions options)
    : graph_(detail::SchemaGraph::build(schema, options)) {}

SchemaValidator::~SchemaValidator() = default;
SchemaValidator::SchemaValidator(SchemaValidator&&) noexcept = default;
SchemaValidator& SchemaValidator::operator=(SchemaValidator&&) noexcept = default;

ValidationResult SchemaValidator::validate(const Json& instance) const {
  ValidationResult result;
  detail::evaluate(*graph_, instance, &result.errors);
  return result;
}

bool SchemaValidator::is_valid(const Json& instance) const {
  // A null error sink is what lets evaluate stop at the first failure.
  return detail::evaluate(*graph_, instance, nullptr);
}

void SchemaValidator::check(const Json& instance) const {
  ValidationResult result = validate(instance);
  if (!result.valid()) throw ValidationError(std::move(result.errors));
}

namespace {
const SchemaValidator& meta_validator() {
  // Compiled once, on first use. The lookup is dereferenced unchecked, so it relies on the 2020-12
  // meta-schema being among the embedded texts.
  static const SchemaValidator validator(*find_embedded_schema(kDraft202012MetaSchemaUri));
  return validator;
}
}  // namespace

ValidationResult check_schema(const Json& schema) { return meta_validator().validate(schema); }

void validate_schema(const Json& schema) {
  ValidationResult result = meta_validator().validate(schema);
  if (!result.valid()) {
    std::string message = result.message();
    throw SchemaError(std::move(message), std::move(result.errors));
  }
}

}  // namespace tazu::json
