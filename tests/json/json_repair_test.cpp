/*
 * Tests repair_json, which extracts a JSON value from model text. A table of named cases maps
 * inputs to expected values and covers fences, surrounding prose, non-standard literals,
 * truncation and bad bytes. Other tests check that valid JSON parses exactly as Json::parse reads
 * it and that text with no value throws JsonRepairError with a fixed message. They also check that
 * very deep or very long inputs end in an error or a result rather than a crash or a long stall.
 */
#include "tazu/json/json_repair.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tazu::json {
namespace {

// name becomes the suffix of the generated test name, so it may contain only letters, digits and
// underscores.
struct RepairCase {
  const char* name;
  std::string text;
  Json expected;
};

// GoogleTest finds this PrintTo through argument-dependent lookup, so failure output shows the
// case name instead of the struct's raw bytes.
void PrintTo(const RepairCase& c, std::ostream* os) { *os << c.name; }

class RepairTable : public ::testing::TestWithParam<RepairCase> {};

TEST_P(RepairTable, RepairsModelOutput) {
  const RepairCase& c = GetParam();
  Json got = repair_json(c.text);
  EXPECT_EQ(got, c.expected) << "text: " << c.text << "\ngot: " << got.dump();
  // The result is always dumpable JSON.
  EXPECT_NO_THROW((void)got.dump());
}

// Shared by the cases that differ only in how the same object is wrapped or written.
const Json kPerson = {{"name", "Ada"}, {"age", 36}};

// Some traced cases: open containers are closed at end of input, a key cut off after its colon
// gets null, and the later of two duplicate keys wins. In nul_ends_text, the explicit length 17
// keeps the NUL and the whole text after it, yet only {"a": 1 before the NUL is read. An invalid
// byte and a lone surrogate escape both become the same three replacement bytes.
INSTANTIATE_TEST_SUITE_P(
    ModelOutputs, RepairTable,
    ::testing::Values(
        RepairCase{"valid_json", R"({"name": "Ada", "age": 36})", kPerson},
        RepairCase{"json_fence", "```json\n{\"name\": \"Ada\", \"age\": 36}\n```", kPerson},
        RepairCase{"bare_fence_with_prose",
                   "Sure! Here you go:\n```\n{\"name\": \"Ada\", \"age\": 36}\n```\nLet me know.", kPerson},
        RepairCase{"prose_around", "Here is the output: {\"name\": \"Ada\", \"age\": 36}. Hope it helps!",
                   kPerson},
        RepairCase{"single_quotes", "{'name': 'Ada', 'age': 36}", kPerson},
        RepairCase{"apostrophe_inside_single_quotes", "{'note': 'don't panic'}", Json{{"note", "don't panic"}}},
        RepairCase{"unquoted_keys", "{name: \"Ada\", age: 36}", kPerson},
        RepairCase{"trailing_commas", "{\"name\": \"Ada\", \"age\": 36,}", kPerson},
        RepairCase{"trailing_comma_in_array", "[1, 2, 3,]", Json{1, 2, 3}},
        RepairCase{"missing_closing_braces", "{\"a\": {\"b\": [1, 2", Json{{"a", {{"b", {1, 2}}}}}},
        RepairCase{"python_literals", "{'ok': True, 'bad': False, 'none': None}",
                   Json{{"ok", true}, {"bad", false}, {"none", nullptr}}},
        RepairCase{"comments", "{\n  // the name\n  \"name\": \"Ada\", /* years */ \"age\": 36 # done\n}", kPerson},
        RepairCase{"truncated_string", "{\"name\": \"Ada\", \"bio\": \"Wrote the first progr",
                   Json{{"name", "Ada"}, {"bio", "Wrote the first progr"}}},
        RepairCase{"truncated_after_colon", "{\"name\": \"Ada\", \"age\":", Json{{"name", "Ada"}, {"age", nullptr}}},
        RepairCase{"missing_commas_between_lines", "{\n\"name\": \"Ada\"\n\"age\": 36\n}", kPerson},
        RepairCase{"unescaped_inner_quotes", R"({"quote": "she said "hi" twice"})",
                   Json{{"quote", "she said \"hi\" twice"}}},
        RepairCase{"unquoted_string_value", "{name: Ada Lovelace, age: 36}",
                   Json{{"name", "Ada Lovelace"}, {"age", 36}}},
        RepairCase{"number_forms", "[+1, .5, 1., 007, -2e3]", Json{1, 0.5, 1, 7, -2000.0}},
        RepairCase{"raw_newline_in_string", "{\"text\": \"line one\nline two\"}", Json{{"text", "line one\nline two"}}},
        RepairCase{"escapes_kept", R"({"re": "\d+\.\w", "u": "\u00e9\ud83d\ude00"})",
                   Json{{"re", "\\d+\\.\\w"}, {"u", "\xC3\xA9\xF0\x9F\x98\x80"}}},
        RepairCase{"top_level_array_in_prose", "The items are [\"a\", \"b\"] as requested.", Json{"a", "b"}},
        RepairCase{"mismatched_bracket", "{\"a\": [1, 2}", Json{{"a", {1, 2}}}},
        RepairCase{"first_of_two_objects", "{\"a\": 1}\n{\"b\": 2}", Json{{"a", 1}}},
        RepairCase{"doubled_braces", "{{\"a\": 1, \"b\": [2]}}", Json{{"a", 1}, {"b", {2}}}},
        RepairCase{"lone_python_literal", "True", Json(true)},
        RepairCase{"lone_single_quoted_string", "'hello'", Json("hello")},
        RepairCase{"duplicate_key_last_wins", "{\"a\": 1, \"a\": 2", Json{{"a", 2}}},
        RepairCase{"invalid_utf8_replaced", "{\"a\": \"x\xFFy\"", Json{{"a", "x\xEF\xBF\xBDy"}}},
        RepairCase{"nul_ends_text", std::string("{\"a\": 1\0, \"b\": 2}", 17), Json{{"a", 1}}},
        RepairCase{"lone_surrogate_escape", "{\"a\": \"\\ud800\"", Json{{"a", "\xEF\xBF\xBD"}}}),
    [](const ::testing::TestParamInfo<RepairCase>& info) { return std::string(info.param.name); });

// These inputs cover surrounding whitespace, a bare string, an integer above the signed 64-bit
// range, negative zero and a repeated key. For each one the result must equal what Json::parse
// returns.
TEST(JsonRepair, ValidJsonReadsAsTheStrictParserReadsIt) {
  for (const char* text : {"  {\"b\": 1, \"a\": [1.5, null, \"x\"]}  ", "\"just a string\"", "12345678901234567890",
                           "-0.0", "[]", "null", "{\"a\": {\"a\": 1}, \"a\": 2}"}) {
    EXPECT_EQ(repair_json(text), Json::parse(text)) << text;
  }
}

// Empty text, whitespace, plain prose and an empty fence all throw the same error with the same
// message and type name.
TEST(JsonRepair, NothingUsableIsATypedError) {
  for (const char* text : {"", "   \n ", "Sorry, I cannot help with that.", "Hello", "```\n```"}) {
    try {
      (void)repair_json(text);
      ADD_FAILURE() << "expected JsonRepairError for: " << text;
    } catch (const JsonRepairError& e) {
      EXPECT_STREQ(e.what(), "No JSON value found in the text.");
      EXPECT_EQ(e.type_name(), "JsonRepairError");
    }
  }
}

// 100000 unclosed brackets raise an error instead of overflowing the stack. 200 levels with
// trailing junk are repaired, and the junk is dropped, leaving 400 characters. Valid input 600
// deep is read by the strict parser, so the repair depth limit lies between 200 and 600 and does
// not apply to valid JSON.
TEST(JsonRepair, DeepNestingIsAnErrorNotACrash) {
  std::string deep(100000, '[');
  EXPECT_THROW((void)repair_json(deep), JsonRepairError);
  std::string fine = std::string(200, '[') + std::string(200, ']');
  EXPECT_EQ(repair_json(fine + "x").dump().size(), 400u);  // repaired (trailing junk)
  // Valid JSON deeper than the repair limit still reads as the strict parser reads it.
  std::string valid_deep = std::string(600, '[') + std::string(600, ']');
  EXPECT_EQ(repair_json(valid_deep), Json::parse(valid_deep));
}

// Runs of one character must not cost quadratic time. Only commas after [ give an empty array, and
// only colons after { give an empty object.
TEST(JsonRepair, PathologicalInputsFinish) {
  // Many quotes, separators and unterminated constructs: each must end in
  // time linear in the length (a quadratic scan would take minutes here).
  std::string quotes = "{\"a\": \"" + std::string(200000, '"') ;
  EXPECT_NO_THROW((void)repair_json(quotes));
  std::string commas = "[" + std::string(200000, ',');
  EXPECT_EQ(repair_json(commas), Json::array());
  std::string colons = "{" + std::string(200000, ':');
  EXPECT_EQ(repair_json(colons), Json::object());
  std::string comments = "{" + std::string(100000, '/') ;
  EXPECT_NO_THROW((void)repair_json(comments));
  // Many distinct keys, valid and repaired: no linear search per key.
  std::string keys = "{";
  for (int i = 0; i < 200000; ++i) keys += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ",";
  EXPECT_EQ(repair_json(keys).size(), 200000u);
  keys.back() = '}';
  Json valid = repair_json(keys);
  EXPECT_EQ(valid.size(), 200000u);
  EXPECT_EQ(valid.begin().key(), "k0");
  EXPECT_EQ(valid["k199999"], 199999);
}

}  // namespace
}  // namespace tazu::json
