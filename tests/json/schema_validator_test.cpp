/*
 * Unit tests for SchemaValidator and the free functions validate_schema and check_schema, built on
 * the shared kPersonSchema or on inline schemas. They pin the order, locations and wording of
 * reported errors, and which malformed schemas throw SchemaError at construction. They check how a
 * resolver supplies remote documents and how its exceptions are wrapped, and that format fails
 * values only when format_assertion is set. They also show that recursion and very deep values end
 * in errors rather than hangs, and that one const validator serves several threads at once.
 */
#include "tazu/json/schema_validator.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tazu::json {
namespace {

// Shared by several tests. Items of tags go through a $ref into $defs, so errors there carry a
// keyword path through "$ref" but an absolute location inside $defs.
const Json kPersonSchema = Json::parse(R"({
  "$schema": "https://json-schema.org/draft/2020-12/schema",
  "type": "object",
  "properties": {
    "name": {"type": "string", "minLength": 1},
    "age": {"type": "integer", "minimum": 0},
    "tags": {"type": "array", "items": {"$ref": "#/$defs/tag"}}
  },
  "required": ["name", "age"],
  "additionalProperties": false,
  "$defs": {"tag": {"type": "string", "pattern": "^[a-z]+$"}}
})");

TEST(SchemaValidator, ReportsEveryErrorWithInstanceAndSchemaLocations) {
  SchemaValidator v(kPersonSchema);
  // Breaks four rules at once: name is missing, age is below 0, "Bad" fails the pattern, and extra
  // is not allowed.
  ValidationResult r = v.validate(Json::parse(R"({"age": -1, "tags": ["ok", "Bad"], "extra": 1})"));
  ASSERT_FALSE(r.valid());
  struct Want {
    const char* instance;
    const char* keyword_location;
    const char* keyword;
  };
  // The exact order is pinned, so a change in the order keywords are evaluated breaks this test.
  // Instance locations are JSON pointers, with "" for the root.
  const Want want[] = {
      {"", "/required", "required"},
      {"/age", "/properties/age/minimum", "minimum"},
      {"/tags/1", "/properties/tags/items/$ref/pattern", "pattern"},
      {"", "/additionalProperties", "additionalProperties"},
  };
  ASSERT_EQ(r.errors.size(), std::size(want)) << r.message();
  for (std::size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(r.errors[i].instance_location, want[i].instance);
    EXPECT_EQ(r.errors[i].keyword_location, want[i].keyword_location);
    EXPECT_EQ(r.errors[i].keyword, want[i].keyword);
  }
  // The keyword location follows the path taken, including "$ref", while the absolute location
  // names the $ref target under the root's base URI.
  EXPECT_EQ(r.errors[2].absolute_keyword_location, "urn:tazu:schema:root#/$defs/tag/pattern");
  EXPECT_EQ(r.errors[0].message, "the required property \"name\" is missing");
  EXPECT_EQ(r.errors[1].to_string(),
            "/age: -1 is less than the minimum of 0 (schema: /properties/age/minimum)");
  // message() is the first error's text plus a count of the rest: four errors give " (and 3 more
  // errors)".
  EXPECT_EQ(r.message(), r.errors[0].to_string() + " (and 3 more errors)");
  // is_valid only answers yes or no; here name is missing and age is negative.
  EXPECT_FALSE(v.is_valid(Json::parse(R"({"age": -1})")));
  EXPECT_TRUE(v.is_valid(Json::parse(R"({"name": "Ada", "age": 36, "tags": ["x"]})")));
}

TEST(SchemaValidator, CheckThrowsValidationErrorHoldingTheErrors) {
  SchemaValidator v(kPersonSchema);
  try {
    // Two errors: name "" is under minLength 1, and 1.5 is not an integer.
    v.check(Json::parse(R"({"name": "", "age": 1.5})"));
    FAIL() << "expected ValidationError";
  } catch (const ValidationError& e) {
    EXPECT_EQ(e.errors().size(), 2u);
    EXPECT_EQ(e.type_name(), "ValidationError");
    EXPECT_NE(std::string(e.what()).find("/name: \"\" is shorter than 1 characters"), std::string::npos)
        << e.what();
  }
  EXPECT_NO_THROW(v.check(Json::parse(R"({"name": "Ada", "age": 36})")));
}

TEST(SchemaValidator, MalformedSchemasAreSchemaErrors) {
  // Each is rejected for a different reason: an unknown type name, a negative minLength, a regex
  // that does not compile, a $ref to an absent $defs entry, a remote $ref with no resolver, a
  // subschema that is a number, an empty allOf, an $id with a fragment, and a root that is neither
  // an object nor a boolean.
  const char* bad[] = {
      R"({"type": "strnig"})",
      R"({"minLength": -1})",
      R"({"pattern": "(unclosed"})",
      R"({"$ref": "#/$defs/missing"})",
      R"({"$ref": "https://example.com/not-served.json"})",
      R"({"properties": {"a": 5}})",
      R"({"allOf": []})",
      R"({"$id": "https://example.com/s#frag"})",
      R"(42)",
  };
  for (const char* text : bad) {
    EXPECT_THROW(SchemaValidator(Json::parse(text)), SchemaError) << text;
  }
  std::string deep = "true";
  // 600 nested "not" levels must also give SchemaError, not exhaust the stack.
  for (int i = 0; i < 600; ++i) deep = "{\"not\": " + deep + "}";
  EXPECT_THROW(SchemaValidator(Json::parse(deep)), SchemaError);
}

TEST(SchemaValidator, ResolverServesRemoteDocumentsAndItsErrorsBecomeSchemaErrors) {
  std::vector<std::string> asked;
  ValidatorOptions options;
  // Records every URI it is asked for; returning nullopt means the document is unknown.
  options.resolver = [&](std::string_view uri) -> std::optional<Json> {
    asked.emplace_back(uri);
    if (uri == "https://example.com/defs.json")
      return Json::parse(R"({"$defs": {"id": {"type": "string", "format": "uuid"}}})");
    return std::nullopt;
  };
  options.format_assertion = true;
  SchemaValidator v(Json::parse(R"({"$ref": "https://example.com/defs.json#/$defs/id"})"), options);
  // Valid only because format_assertion is on and the remote $defs asks for the uuid format.
  EXPECT_TRUE(v.is_valid("2eb8aa08-aa98-11ea-b4aa-73b441d16380"));
  EXPECT_FALSE(v.is_valid("not-a-uuid"));
  // The resolver is called exactly once, although the validator validates twice, and it is given
  // the document URI without the #/$defs/id fragment.
  EXPECT_EQ(asked, std::vector<std::string>{"https://example.com/defs.json"});

  // A resolver that throws during construction makes the constructor throw SchemaError, whose
  // what() includes the resolver's text and whose cause() holds the original exception.
  options.resolver = [](std::string_view) -> std::optional<Json> { throw std::runtime_error("offline"); };
  try {
    SchemaValidator failing(Json::parse(R"({"$ref": "https://example.com/x.json"})"), options);
    FAIL() << "expected SchemaError";
  } catch (const SchemaError& e) {
    EXPECT_NE(std::string(e.what()).find("offline"), std::string::npos);
    EXPECT_TRUE(e.cause());
  }
}

TEST(SchemaValidator, FormatIsAnAnnotationUnlessAsserted) {
  Json schema = {{"format", "email"}};
  // Without format_assertion, format is an annotation and never fails a value.
  EXPECT_TRUE(SchemaValidator(schema).is_valid("not an email"));
  EXPECT_FALSE(SchemaValidator(schema, {.format_assertion = true}).is_valid("not an email"));
  EXPECT_TRUE(SchemaValidator(schema, {.format_assertion = true}).is_valid("ada@example.com"));
}

TEST(SchemaValidator, RecursiveSchemasValidateDeepValuesAndLoopsEndInAnError) {
  // "$ref": "#" points back at the root, so each child is checked against the whole schema.
  SchemaValidator tree(Json::parse(R"({
    "type": "object",
    "properties": {"children": {"type": "array", "items": {"$ref": "#"}}}
  })"));
  Json value = Json::object();
  // Builds 100 levels of nested children, which is within the evaluation limit.
  for (int i = 0; i < 100; ++i) value = {{"children", Json::array({value})}};
  EXPECT_TRUE(tree.is_valid(value));

  // A reference that loops without moving into the value fails, never hangs.
  SchemaValidator loop(Json::parse(R"({"$defs": {"a": {"$ref": "#/$defs/b"}, "b": {"$ref": "#/$defs/a"}},
                                       "$ref": "#/$defs/a"})"));
  ValidationResult r = loop.validate(1);
  ASSERT_FALSE(r.valid());
  EXPECT_NE(r.message().find("loops back"), std::string::npos) << r.message();

  // Values deeper than the evaluation limit give an error, not a stack overflow.
  Json deep = Json::object();
  // 1000 levels exceed the evaluation limit, so the value is invalid even though it satisfies
  // every rule in the schema.
  for (int i = 0; i < 1000; ++i) deep = {{"children", Json::array({deep})}};
  EXPECT_FALSE(tree.is_valid(deep));
}

TEST(SchemaValidator, CompiledValidatorIsSharedAcrossThreads) {
  // One const validator used by four threads, 500 rounds each, mixing is_valid and validate; the
  // counter is atomic because every thread updates it.
  const SchemaValidator v(kPersonSchema);
  const Json good = Json::parse(R"({"name": "Ada", "age": 36, "tags": ["a"]})");
  const Json bad = Json::parse(R"({"name": "Ada", "age": "old"})");
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        // "age": "old" must give exactly one error, the type error; any other count means state
        // leaked between threads.
        if (!v.is_valid(good) || v.is_valid(bad) || v.validate(bad).errors.size() != 1) ++wrong;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Schemas of the kind callers pass for structured output.
TEST(ValidateSchema, AcceptsRealStructuredOutputSchemas) {
  // Each schema must be accepted, including the boolean schema true.
  const char* schemas[] = {
      R"({"type": "object", "properties": {"answer": {"type": "string"}}, "required": ["answer"]})",
      R"({"title": "Person", "type": "object", "properties": {
            "name": {"title": "Name", "type": "string"},
            "age": {"anyOf": [{"type": "integer"}, {"type": "null"}], "default": null, "title": "Age"}},
          "required": ["name"]})",
      R"({"$defs": {"Step": {"type": "object", "properties": {"explanation": {"type": "string"},
            "output": {"type": "string"}}, "required": ["explanation", "output"], "additionalProperties": false}},
          "type": "object", "properties": {"steps": {"type": "array", "items": {"$ref": "#/$defs/Step"}},
            "final_answer": {"type": "string"}}, "required": ["steps", "final_answer"],
          "additionalProperties": false, "title": "MathReasoning"})",
      R"({"type": "object", "properties": {"sentiment": {"enum": ["positive", "negative", "neutral"]},
            "confidence": {"type": "number", "minimum": 0, "maximum": 1}}, "required": ["sentiment"]})",
      R"({"type": "object", "properties": {"items": {"type": "array", "minItems": 1, "uniqueItems": true,
            "items": {"type": "object", "properties": {"sku": {"type": "string", "pattern": "^[A-Z0-9-]+$"},
            "qty": {"type": "integer", "exclusiveMinimum": 0}}}}, "when": {"type": "string", "format": "date-time"}}})",
      R"({"oneOf": [{"type": "object", "properties": {"kind": {"const": "a"}}},
                    {"type": "object", "properties": {"kind": {"const": "b"}}}]})",
      R"(true)",
  };
  // validate_schema returns normally for a valid schema and throws SchemaError otherwise.
  for (const char* text : schemas) EXPECT_NO_THROW(validate_schema(Json::parse(text))) << text;
}

TEST(ValidateSchema, RejectsInvalidSchemasWithTheFailureInTheMessage) {
  // Here the schema is the instance being checked, so instance_location is a pointer into the
  // schema text.
  struct Case {
    const char* schema;
    const char* instance_location;
  };
  // Draft 2020-12 requires items to be a single schema, so the array form is rejected at /items.
  const Case cases[] = {
      {R"({"type": 5})", "/type"},
      {R"({"type": "object", "properties": {"a": {"type": "text"}}})", "/properties/a/type"},
      {R"({"required": "name"})", "/required"},
      {R"({"minLength": -1})", "/minLength"},
      {R"({"$id": "urn:example:foo#frag"})", "/$id"},
      {R"({"items": [{"type": "string"}]})", "/items"},
  };
  for (const auto& c : cases) {
    try {
      validate_schema(Json::parse(c.schema));
      ADD_FAILURE() << "expected SchemaError for " << c.schema;
    } catch (const SchemaError& e) {
      ASSERT_FALSE(e.errors().empty());
      EXPECT_EQ(e.errors().front().instance_location, c.instance_location) << e.what();
      // rfind with position 0 checks that what() starts with the location followed by ": ".
      EXPECT_EQ(std::string(e.what()).rfind(std::string(c.instance_location) + ": ", 0), 0u) << e.what();
      EXPECT_EQ(e.type_name(), "SchemaError");
    }
  }
  // An array is neither an object nor a boolean, so it is not a schema.
  EXPECT_THROW(validate_schema(Json::array()), SchemaError);
  // check_schema reports the result instead of throwing.
  EXPECT_FALSE(check_schema(Json::parse(R"({"type": 5})")).valid());
}

}  // namespace
}  // namespace tazu::json
