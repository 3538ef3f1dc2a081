// A compiled JSON Schema (Draft 2020-12) validator: compile once, validate
// many values, share across threads. `validate_schema` checks a schema against
// the embedded 2020-12 meta-schema.
//   json::SchemaValidator v(schema, {.format_assertion = true});
//   if (auto r = v.validate(value); !r) std::cerr << r.message();
//   json::validate_schema(schema);  // throws json::SchemaError when invalid
#pragma once
#include <memory>
#include <string>

#include "tazu/core/json.hpp"
#include "tazu/json/schema_error.hpp"
#include "tazu/json/schema_resolver.hpp"
#include "tazu/json/validation_result.hpp"

namespace tazu::json {

namespace detail {
class SchemaGraph;
}

struct ValidatorOptions {
  // Assert "format" (date-time, email, ipv4, uri, ...) instead of treating it
  // as an annotation. Schemas whose meta-schema declares the format-assertion
  // vocabulary assert formats either way.
  bool format_assertion = false;
  // Supplies documents for references that are neither inside the schema nor
  // embedded meta-schemas. Empty: such references are a SchemaError.
  SchemaResolver resolver = {};
  // Base URI of a root schema that has no "$id".
  std::string base_uri = "urn:tazu:schema:root";
};

class SchemaValidator {
 public:
  // Compiles `schema` (an object or a boolean), resolving every reference.
  // A "$schema" whose meta-schema is neither embedded nor served by the
  // resolver is evaluated with the Draft 2020-12 vocabularies; a meta-schema
  // that requires an unknown vocabulary is a SchemaError.
  // Throws SchemaError when the schema is malformed (a keyword of the wrong
  // kind, an invalid regular expression, an unresolvable reference, nesting
  // deeper than 512 levels). The schema is copied; the caller's value may go.
  explicit SchemaValidator(const Json& schema, ValidatorOptions options = {});
  ~SchemaValidator();
  // A moved-from validator may only be assigned to or destroyed.
  SchemaValidator(SchemaValidator&&) noexcept;
  SchemaValidator& operator=(SchemaValidator&&) noexcept;
  SchemaValidator(const SchemaValidator&) = delete;
  SchemaValidator& operator=(const SchemaValidator&) = delete;

  // Every error, with instance and schema locations. Thread-safe.
  ValidationResult validate(const Json& instance) const;
  // Stops at the first failure; faster than validate(). Thread-safe.
  bool is_valid(const Json& instance) const;
  // Throws ValidationError, holding every error, when `instance` is invalid.
  void check(const Json& instance) const;

 private:
  std::shared_ptr<const detail::SchemaGraph> graph_;
};

// Checks `schema` against the Draft 2020-12 meta-schema (embedded; no
// network). Throws SchemaError whose message is the first failure, e.g.
// "/type: 5 is not valid under any of the schemas in anyOf (schema: ...)".
void validate_schema(const Json& schema);

// The same check as a result, for callers that want every failure.
ValidationResult check_schema(const Json& schema);

}  // namespace tazu::json
