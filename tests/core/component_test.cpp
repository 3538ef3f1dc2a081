/*
 * Exercises Component's entry-method dispatch. A subclass registers one member in its constructor,
 * and run awaits it with a JSON object of named arguments; bad calls fail with typed errors.
 * Greeter also exposes the inherited logger, whose name is the one passed to the Component
 * constructor.
 */
#include "tazu/core/component.hpp"

#include <gtest/gtest.h>

#include "tazu/core/exceptions.hpp"
#include "async_test_support.hpp"

namespace tazu::core {
namespace {

using testing::run_async;

class Greeter : public Component {
 public:
  explicit Greeter(std::string greeting) : Component("Greeter"), greeting_(std::move(greeting)) {
    register_main(&Greeter::greet);
  }
  Awaitable<Json> greet(const Json& kwargs) {
    co_return greeting_ + ", " + kwargs.at("name").get<std::string>();
  }
  std::string greeting_;
  const Logger& logger() const { return _logger; }
};

// Registers no entry method, so run has nothing to dispatch to.
class Empty : public Component {};

TEST(Component, RunAwaitsTheEntryMethodWithNamedArguments) {
  Greeter greeter("Hello");
  EXPECT_EQ(run_async([&] { return greeter.run({{"name", "Ada"}}); }), "Hello, Ada");
  EXPECT_EQ(greeter.logger().name(), "Greeter");
  // A copy runs on its own state.
  Greeter copy = greeter;
  // The changed greeting shows in the result, so run on a copy calls the member on the copy, not
  // on the original.
  copy.greeting_ = "Hi";
  EXPECT_EQ(run_async([&] { return copy.run({{"name", "Bo"}}); }), "Hi, Bo");
  // The entry method stays callable under its own name.
  const Json args = {{"name", "Cy"}};
  EXPECT_EQ(run_async([&] { return greeter.greet(args); }), "Hello, Cy");
}

TEST(Component, BadRunsRaiseTypedErrors) {
  Greeter greeter("Hello");
  // An array is not a mapping of named arguments, so run raises TypeError.
  EXPECT_THROW(run_async([&] { return greeter.run(Json::array()); }), TypeError);
  Empty empty;
  EXPECT_THROW(run_async([&] { return empty.run(); }), NotImplementedError);
}

}  // namespace
}  // namespace tazu::core
