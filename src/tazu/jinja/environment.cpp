/*
 * Builds and edits environments whose options, sandbox policy and filter, test and global tables
 * live in one shared EnvironmentState. Each Template made by parse or from_string holds the same
 * state pointer, so every setter first calls mutable_state, which copies the state while anyone
 * else holds it. The change then lands in the environment's own copy, and compiled templates keep
 * the tables they were made with. from_string adds to parse a check that every filter and test the
 * program names is registered.
 */
#include "tazu/jinja/environment.hpp"

#include "tazu/core/exceptions.hpp"
#include "tazu/jinja/builtins.hpp"
#include "tazu/jinja/detail/environment_state.hpp"
#include "tazu/jinja/detail/parser.hpp"
#include "tazu/jinja/errors.hpp"

namespace tazu::jinja {

namespace {
// Every delimiter must be non-empty and the three start strings pairwise different, though end
// strings may repeat; newline_sequence must be one of three exact strings.
void validate(const EnvironmentOptions& o) {
  const std::string* delims[] = {&o.block_start_string,   &o.block_end_string,   &o.variable_start_string,
                                 &o.variable_end_string,  &o.comment_start_string, &o.comment_end_string};
  for (const auto* d : delims)
    if (d->empty()) throw core::ValueError("template delimiters must not be empty");
  if (o.block_start_string == o.variable_start_string || o.block_start_string == o.comment_start_string ||
      o.variable_start_string == o.comment_start_string)
    throw core::ValueError("block, variable and comment start strings must be different");
  if (o.newline_sequence != "\n" && o.newline_sequence != "\r\n" && o.newline_sequence != "\r")
    throw core::ValueError("newline_sequence set to unknown line ending string.");
}
}  // namespace

Environment::Environment(EnvironmentOptions options, SandboxPolicy policy)
    : state_(std::make_shared<detail::EnvironmentState>()) {
  // Validation runs before the options are moved into the state, so bad options throw before
  // anything is set.
  validate(options);
  state_->options = std::move(options);
  state_->policy = policy;
  state_->filters = default_filters();
  state_->tests = default_tests();
  state_->globals = default_globals();
}

detail::EnvironmentState& Environment::mutable_state() {
  // Copy-on-write: once from_string has returned a template the count is 2, so the next add_filter
  // clones the state and the template keeps the old table.
  if (state_.use_count() > 1) state_ = std::make_shared<detail::EnvironmentState>(*state_);
  return *state_;
}

const EnvironmentOptions& Environment::options() const noexcept { return state_->options; }
const SandboxPolicy& Environment::policy() const noexcept { return state_->policy; }
void Environment::set_policy(SandboxPolicy policy) { mutable_state().policy = policy; }
const FilterTable& Environment::filters() const noexcept { return state_->filters; }
const TestTable& Environment::tests() const noexcept { return state_->tests; }
const GlobalTable& Environment::globals() const noexcept { return state_->globals; }
void Environment::set_filters(FilterTable table) { mutable_state().filters = std::move(table); }
void Environment::set_tests(TestTable table) { mutable_state().tests = std::move(table); }
void Environment::set_globals(GlobalTable table) { mutable_state().globals = std::move(table); }
void Environment::add_filter(std::string name, Filter filter) { mutable_state().filters[std::move(name)] = std::move(filter); }
void Environment::add_test(std::string name, Test test) { mutable_state().tests[std::move(name)] = std::move(test); }
void Environment::add_global(std::string name, Value value) { mutable_state().globals[std::move(name)] = std::move(value); }

// Returns false and leaves the table unchanged when the name is absent, though the state may
// already have been copied.
bool Environment::remove_filter(std::string_view name) {
  auto& t = mutable_state().filters;
  auto it = t.find(name);
  if (it == t.end()) return false;
  t.erase(it);
  return true;
}
bool Environment::remove_test(std::string_view name) {
  auto& t = mutable_state().tests;
  auto it = t.find(name);
  if (it == t.end()) return false;
  t.erase(it);
  return true;
}
bool Environment::remove_global(std::string_view name) {
  auto& t = mutable_state().globals;
  auto it = t.find(name);
  if (it == t.end()) return false;
  t.erase(it);
  return true;
}

// The Template shares state_ without copying it, which is why the next mutation clones the state.
Template Environment::parse(std::string_view source) const {
  return Template(detail::parse_program(source, state_->options), state_);
}

Template Environment::from_string(std::string_view source) const {
  auto program = detail::parse_program(source, state_->options);
  // The parser records each filter and test name with the line that uses it, so the error points
  // at that line; only the first missing name is reported, and filters are checked before tests.
  for (const auto& [f, line] : program->filters)
    if (state_->filters.find(f) == state_->filters.end()) throw TemplateSyntaxError("No filter named '" + f + "'.", line);
  for (const auto& [t, line] : program->tests)
    if (state_->tests.find(t) == state_->tests.end()) throw TemplateSyntaxError("No test named '" + t + "'.", line);
  return Template(std::move(program), state_);
}

}  // namespace tazu::jinja
