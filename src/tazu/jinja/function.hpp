// Arguments and the call context that functions, filters and tests receive.
// Use it to write a filter, test or global of your own and register it.
//   env.add_filter("shout", [](const Value& v, Arguments& a, CallContext&) {
//     return Value(v.str() + a.get(0, "suffix", Value("!")).str()); });
#pragma once
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tazu/jinja/sandbox_policy.hpp"
#include "tazu/jinja/value.hpp"

namespace tazu::jinja {

// The arguments of one call, as the template wrote them.
struct Arguments {
  std::vector<Value> positional;
  std::vector<std::pair<std::string, Value>> keywords;

  // The positional argument `index`, else the keyword `name`, else `fallback`.
  // Consumes the keyword so that `check_consumed` can find unknown ones.
  Value get(std::size_t index, std::string_view name, Value fallback = Value());
  // As `get`, raising TemplateRuntimeError when the argument is missing.
  Value require(std::size_t index, std::string_view name, std::string_view callee);
  std::size_t size() const noexcept { return positional.size() + keywords.size(); }
  // Raises TemplateRuntimeError when more than `max_positional` positional
  // arguments were given or a keyword was not consumed.
  void check_consumed(std::size_t max_positional, std::string_view callee) const;
  Value at(std::size_t index) const { return index < positional.size() ? positional[index] : Value(); }

 private:
  std::vector<bool> consumed_;
};

// What a function may ask of the render that calls it.
class CallContext {
 public:
  virtual ~CallContext() = default;
  virtual const SandboxPolicy& policy() const = 0;
  // Calls a callable value (a function, a macro, an object).
  virtual Value call(const Value& callee, Arguments args) = 0;
  // Applies a filter or test of the environment by name.
  virtual Value filter(std::string_view name, const Value& input, Arguments args) = 0;
  virtual bool test(std::string_view name, const Value& input, Arguments args) = 0;
  virtual bool has_filter(std::string_view name) const = 0;
  virtual bool has_test(std::string_view name) const = 0;
  // The attribute or item as `obj.name` would find it in a template.
  virtual Value attribute(const Value& obj, std::string_view name) = 0;
  // Charges `count` loop iterations against the policy's limit.
  virtual void count_iterations(std::size_t count) = 0;
  // Raises SecurityError when a text of `bytes` would exceed the output limit.
  virtual void check_text_size(std::size_t bytes) = 0;
  // Keeps a mutable object made during the render and releases it when the
  // render ends. Functions that create objects able to hold values call it.
  virtual void adopt(std::shared_ptr<Object> object) = 0;
};

using Filter = std::function<Value(const Value& input, Arguments& args, CallContext& ctx)>;
using Test = std::function<bool(const Value& input, Arguments& args, CallContext& ctx)>;

using FilterTable = std::map<std::string, Filter, std::less<>>;
using TestTable = std::map<std::string, Test, std::less<>>;
using GlobalTable = std::map<std::string, Value, std::less<>>;

}  // namespace tazu::jinja
