// JSON Schema validation of a 50-field object against a compiled schema, the
// meta-schema check of a schema, and lenient repair throughput.
// Measured at -O2 on a shared 8-core 2.1 GHz machine under load (about 30):
//   is_valid, 50 fields: 5.5 us          validate (all errors): 9.8 us
//   compile the 50-field schema: 160 us  meta-schema check: 110 us
//   repair of 8 KB almost-JSON: 44 MB/s  valid 8 KB JSON through repair: 28 MB/s
#include <benchmark/benchmark.h>

#include <string>

#include "tazu/json/json_repair.hpp"
#include "tazu/json/schema_validator.hpp"

namespace {

using tazu::Json;

// 50 fields of mixed kinds: strings with patterns and lengths, bounded
// numbers, enums, arrays of strings, nested objects; all required.
Json fifty_field_schema() {
  Json props = Json::object();
  Json required = Json::array();
  for (int i = 0; i < 50; ++i) {
    std::string name = "field_" + std::to_string(i);
    switch (i % 5) {
      case 0: props[name] = {{"type", "string"}, {"minLength", 1}, {"maxLength", 64}, {"pattern", "^[a-z0-9_]+$"}}; break;
      case 1: props[name] = {{"type", "integer"}, {"minimum", 0}, {"maximum", 1000000}}; break;
      case 2: props[name] = {{"enum", {"red", "green", "blue"}}}; break;
      case 3: props[name] = {{"type", "array"}, {"items", {{"type", "string"}}}, {"maxItems", 10}}; break;
      default:
        props[name] = {{"type", "object"},
                       {"properties", {{"x", {{"type", "number"}}}, {"y", {{"type", "number"}}}}},
                       {"required", {"x", "y"}},
                       {"additionalProperties", false}};
    }
    required.push_back(name);
  }
  return {{"type", "object"}, {"properties", props}, {"required", required}, {"additionalProperties", false}};
}

Json fifty_field_value() {
  Json v = Json::object();
  for (int i = 0; i < 50; ++i) {
    std::string name = "field_" + std::to_string(i);
    switch (i % 5) {
      case 0: v[name] = "value_" + std::to_string(i); break;
      case 1: v[name] = i * 1000; break;
      case 2: v[name] = "green"; break;
      case 3: v[name] = {"a", "b", "c"}; break;
      default: v[name] = {{"x", 1.5}, {"y", -2.0}};
    }
  }
  return v;
}

void BM_IsValid50Fields(benchmark::State& state) {
  const tazu::json::SchemaValidator validator(fifty_field_schema());
  const Json value = fifty_field_value();
  for (auto _ : state) benchmark::DoNotOptimize(validator.is_valid(value));
}
BENCHMARK(BM_IsValid50Fields);

void BM_Validate50FieldsAllErrors(benchmark::State& state) {
  const tazu::json::SchemaValidator validator(fifty_field_schema());
  const Json value = fifty_field_value();
  for (auto _ : state) benchmark::DoNotOptimize(validator.validate(value));
}
BENCHMARK(BM_Validate50FieldsAllErrors);

void BM_Compile50FieldSchema(benchmark::State& state) {
  const Json schema = fifty_field_schema();
  for (auto _ : state) benchmark::DoNotOptimize(tazu::json::SchemaValidator(schema));
}
BENCHMARK(BM_Compile50FieldSchema);

void BM_MetaSchemaCheck(benchmark::State& state) {
  const Json schema = fifty_field_schema();
  tazu::json::validate_schema(schema);  // compiles the meta-schema once
  for (auto _ : state) tazu::json::validate_schema(schema);
}
BENCHMARK(BM_MetaSchemaCheck);

// Almost-JSON as a model writes it: a fence, prose, single quotes, Python
// literals, trailing commas, comments; about 8 KB.
std::string almost_json() {
  std::string text = "Sure! Here is the data:\n```json\n{\n";
  for (int i = 0; i < 120; ++i) {
    text += "  'item_" + std::to_string(i) + "': {name: 'Widget " + std::to_string(i) +
            "', 'ok': True, 'tags': ['a', 'b',], // note\n  },\n";
  }
  text += "}\n```\nLet me know if you need more.";
  return text;
}

void BM_RepairAlmostJson(benchmark::State& state) {
  const std::string text = almost_json();
  for (auto _ : state) benchmark::DoNotOptimize(tazu::json::repair_json(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_RepairAlmostJson);

void BM_RepairValidJson(benchmark::State& state) {
  const std::string text = tazu::json::repair_json(almost_json()).dump();
  for (auto _ : state) benchmark::DoNotOptimize(tazu::json::repair_json(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_RepairValidJson);

}  // namespace

BENCHMARK_MAIN();
