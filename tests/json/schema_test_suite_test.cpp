// Runs the official JSON-Schema-Test-Suite (Draft 2020-12) against the
// validator, serving the suite's remote documents from memory.
#include "tazu/json/schema_validator.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>

namespace tazu::json {
namespace {

namespace fs = std::filesystem;

// Joins TAZU_SHARED_DATA_DIR with the suite folder name; SetUp skips every test when
// tests/draft2020-12 under it is absent.
fs::path suite_dir() { return fs::path(TAZU_SHARED_DATA_DIR) / "json-schema-test-suite"; }

// Parses one whole file; used both for suite test files and for the documents under remotes/.
Json load(const fs::path& p) {
  std::ifstream in(p);
  return Json::parse(in);
}

// remotes/ served as http://localhost:1234/<relative path>, from memory.
const std::map<std::string, Json>& remotes() {
  static const std::map<std::string, Json> docs = [] {
    std::map<std::string, Json> out;
    fs::path root = suite_dir() / "remotes";
    // Without a remotes folder the map stays empty, so every remote $ref resolves to nothing.
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      // Directories and files with any other extension are skipped.
      if (!e.is_regular_file() || e.path().extension() != ".json") continue;
      out.emplace("http://localhost:1234/" + fs::relative(e.path(), root).generic_string(), load(e.path()));
    }
    return out;
  }();
  return docs;
}

// Each call returns a lambda that captures nothing; it looks up the exact URI string and returns a
// copy of the stored document, or nullopt when the URI is absent.
SchemaResolver memory_resolver() {
  return [](std::string_view uri) -> std::optional<Json> {
    auto it = remotes().find(std::string(uri));
    if (it == remotes().end()) return std::nullopt;
    return it->second;
  };
}

// Accumulates over every file one test runs: total counts each case, passed counts cases where
// both validation paths agree with the expected result, and failures holds one line per failed
// case.
struct Tally {
  int passed = 0;
  int total = 0;
  std::vector<std::string> failures;
};

// Runs every case of one suite file; compile errors count as failed cases.
void run_file(const fs::path& file, bool format_assertion, Tally& tally) {
  // A suite file is an array of groups, each holding a description, a schema and a list of tests.
  Json groups = load(file);
  for (const auto& group : groups) {
    std::string name = file.filename().string() + " / " + group["description"].get<std::string>();
    // Left empty when the schema throws SchemaError, so each case in the group is then recorded as
    // a failure instead of the whole file aborting.
    std::optional<SchemaValidator> validator;
    std::string compile_error;
    try {
      // The required run passes false, so format only annotates; the optional run passes true, so
      // format failures make a value invalid.
      validator.emplace(group["schema"],
                        ValidatorOptions{.format_assertion = format_assertion, .resolver = memory_resolver()});
    } catch (const SchemaError& e) {
      compile_error = e.what();
    }
    for (const auto& test : group["tests"]) {
      ++tally.total;
      std::string what = name + " / " + test["description"].get<std::string>();
      if (!validator) {
        tally.failures.push_back(what + ": schema did not compile: " + compile_error);
        continue;
      }
      bool expected = test["valid"].get<bool>();
      // Both entry points are checked, so a disagreement between is_valid and validate also fails
      // the case.
      bool fast = validator->is_valid(test["data"]);
      ValidationResult full = validator->validate(test["data"]);
      if (fast == expected && full.valid() == expected) {
        ++tally.passed;
      } else {
        tally.failures.push_back(what + ": expected " + (expected ? "valid" : "invalid") +
                                 ", is_valid=" + (fast ? "true" : "false") + ", validate: " +
                                 (full.valid() ? "valid" : full.message()));
      }
      // A reported error always carries its locations.
      for (const auto& e : full.errors) {
        EXPECT_FALSE(e.message.empty()) << what;
        // The absolute location must be a URI with a fragment, as in
        // urn:tazu:schema:root#/$defs/tag/pattern in the other test file.
        EXPECT_NE(e.absolute_keyword_location.find('#'), std::string::npos) << what;
      }
    }
  }
}

// Prints the summary and then one line per failure to stdout, so the list shows even when the test
// passes.
void report(const std::string& label, const Tally& t) {
  std::cout << "[suite] " << label << ": " << t.passed << "/" << t.total << " passed\n";
  for (const auto& f : t.failures) std::cout << "  FAIL " << f << "\n";
}

// Lowest accepted number of passed optional cases; ApplicableOptionalCases fails below it.
constexpr int kOptionalFloor = 878;

class SchemaTestSuite : public ::testing::Test {
 protected:
  // GTEST_SKIP in SetUp skips the test body, so a checkout without the suite reports skipped tests
  // rather than failures.
  void SetUp() override {
    if (!fs::exists(suite_dir() / "tests" / "draft2020-12"))
      GTEST_SKIP() << "JSON-Schema-Test-Suite not found under " << suite_dir()
                   << " (set TAZU_SHARED_DATA_DIR)";
  }
  // Lists only the top-level .json files of dir, so subfolders such as optional/format are never
  // included. The list is sorted because the order of directory_iterator is unspecified, and
  // sorting keeps runs and failure reports stable.
  static std::vector<fs::path> files(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file() && e.path().extension() == ".json") out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(SchemaTestSuite, EveryRequiredCasePasses) {
  Tally tally;
  // format_assertion is false: in the required suite, format never makes a value invalid.
  for (const auto& f : files(suite_dir() / "tests" / "draft2020-12")) run_file(f, false, tally);
  report("required", tally);
  EXPECT_EQ(tally.passed, tally.total);
  // Guards against a wrong or nearly empty directory passing with zero or few cases.
  EXPECT_GT(tally.total, 1000);
}

// Optional files that apply to this validator: formats asserted, bignum,
// ECMA-262 regular expressions and the other dialect-independent cases.
// Files about other drafts (cross-draft, dependencies-compatibility) do not apply.
TEST_F(SchemaTestSuite, ApplicableOptionalCases) {
  // Matched by file name only.
  const std::set<std::string> not_applicable = {"cross-draft.json", "dependencies-compatibility.json"};
  Tally tally;
  for (const auto& f : files(suite_dir() / "tests" / "draft2020-12" / "optional"))
    if (!not_applicable.count(f.filename().string())) run_file(f, true, tally);
  // The format files sit in a subfolder that files() does not enter, so they are listed
  // separately.
  for (const auto& f : files(suite_dir() / "tests" / "draft2020-12" / "optional" / "format"))
    run_file(f, true, tally);
  report("optional", tally);
  // The figure is reported; regressions below the current count fail.
  EXPECT_GE(tally.passed, kOptionalFloor) << "optional suite regressed";
}

}  // namespace
}  // namespace tazu::json
