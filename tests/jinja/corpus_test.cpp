// Differential corpus: every template under corpus/ renders exactly as the
// reference engine rendered it (NAME.expected, made by make_expected.py).
#include "tazu/jinja/environment.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tazu/jinja/builtins.hpp"
#include "tazu/jinja/errors.hpp"
#include "tazu/jinja/meta.hpp"

namespace tazu::jinja {
namespace {

namespace fs = std::filesystem;

// The corpus is found relative to this source file through __FILE__, not relative to the working
// directory.
fs::path here() { return fs::path(__FILE__).parent_path(); }
fs::path corpus_dir() { return here() / "corpus"; }

// Binary mode returns the file's bytes exactly as stored, with no newline translation.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each case is the stem of a .jinja file. Sorting makes the test order stable, and a missing
// corpus directory gives no cases instead of an error.
std::vector<std::string> case_names() {
  std::vector<std::string> names;
  if (!fs::exists(corpus_dir())) return names;
  for (const auto& e : fs::directory_iterator(corpus_dir()))
    if (e.path().extension() == ".jinja") names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Builds an Environment from a case's "options" object. The text and flag helpers assign a field
// only when its key is present, so any key that is left out keeps its EnvironmentOptions default.
Environment environment_for(const Json& options) {
  EnvironmentOptions o;
  auto text = [&](const char* key, std::string& field) {
    if (options.contains(key)) field = options[key].get<std::string>();
  };
  auto flag = [&](const char* key, bool& field) {
    if (options.contains(key)) field = options[key].get<bool>();
  };
  text("block_start_string", o.block_start_string);
  text("block_end_string", o.block_end_string);
  text("variable_start_string", o.variable_start_string);
  text("variable_end_string", o.variable_end_string);
  text("comment_start_string", o.comment_start_string);
  text("comment_end_string", o.comment_end_string);
  text("newline_sequence", o.newline_sequence);
  flag("trim_blocks", o.trim_blocks);
  flag("lstrip_blocks", o.lstrip_blocks);
  flag("keep_trailing_newline", o.keep_trailing_newline);
  Environment env(o);
  // Only the exact value "builtin_functions" replaces the globals. Any other value, or no key at
  // all, keeps the defaults.
  if (options.value("globals", "") == "builtin_functions") env.set_globals(builtin_functions());
  // Each name in "remove_filters" is removed before any template is compiled, so templates that
  // use those filters fail to compile.
  for (const auto& name : options.value("remove_filters", Json::array())) env.remove_filter(name.get<std::string>());
  if (options.value("raise_exception", false)) env.add_global("raise_exception", raise_exception_function());
  return env;
}

// Maps an exception to the kind name stored in the .expected file. The first successful cast wins,
// so a derived error class must be checked before its base. Any other exception gives a string
// that contains its message, which never equals an expected kind.
std::string error_kind(const std::exception& e) {
  if (dynamic_cast<const TemplateSyntaxError*>(&e)) return "TemplateSyntaxError";
  if (dynamic_cast<const UndefinedError*>(&e)) return "UndefinedError";
  if (dynamic_cast<const SecurityError*>(&e)) return "SecurityError";
  if (dynamic_cast<const TemplateRuntimeError*>(&e)) return "TemplateRuntimeError";
  return std::string("unexpected exception: ") + e.what();
}

class Corpus : public ::testing::TestWithParam<std::string> {};

// A case consists of NAME.jinja, an optional NAME.json with "options" and "variables", and
// NAME.expected, which holds either "output" or "error" and may also hold "undeclared".
TEST_P(Corpus, MatchesReferenceEngine) {
  const fs::path base = corpus_dir() / GetParam();
  const std::string source = read_file(base.string() + ".jinja");
  Json spec = Json::object();
  if (fs::exists(base.string() + ".json")) spec = Json::parse(read_file(base.string() + ".json"));
  const Json expected = Json::parse(read_file(base.string() + ".expected"));
  Environment env = environment_for(spec.value("options", Json::object()));

  // Undeclared names come from a parse alone and are compared as a set, so their order and any
  // repeats do not matter.
  if (expected.contains("undeclared")) {
    std::set<std::string> want;
    for (const auto& n : expected["undeclared"]) want.insert(n.get<std::string>());
    EXPECT_EQ(find_undeclared_variables(env.parse(source)), want);
  }
  std::string got_output, got_error;
  // When an error is expected but rendering succeeds, got_error stays empty and the comparison
  // below fails. When output is expected, any exception fails the case right away.
  try {
    got_output = env.from_string(source).render(spec.value("variables", Json::object()));
  } catch (const std::exception& e) {
    got_error = error_kind(e);
    if (!expected.contains("error")) ADD_FAILURE() << "raised: " << e.what();
  }
  if (expected.contains("error")) {
    EXPECT_EQ(got_error, expected["error"].get<std::string>());
  } else {
    EXPECT_EQ(got_output, expected["output"].get<std::string>());
  }
}

// The test name is the case name. GoogleTest accepts only letters, digits and underscores in
// parameter names, so corpus file stems must follow that rule.
INSTANTIATE_TEST_SUITE_P(Jinja, Corpus, ::testing::ValuesIn(case_names()),
                         [](const auto& info) { return info.param; });

// Runs make_expected.py --check against the real jinja2 engine. The test is skipped when python3
// is missing from that fixed path or cannot import jinja2, and a nonzero exit status means the
// .expected files no longer match the reference engine.
TEST(CorpusOracle, ExpectedOutputsMatchReferenceEngine) {
  const char* python = "/usr/bin/python3";
  if (!fs::exists(python) || std::system("/usr/bin/python3 -c 'import jinja2' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3 with jinja2 is not available";
  const std::string cmd = std::string(python) + " '" + (here() / "make_expected.py").string() + "' --check";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << "the corpus expectations are stale; run make_expected.py";
}

}  // namespace
}  // namespace tazu::jinja
