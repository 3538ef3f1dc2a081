// A tool a model may call: its name, description, JSON Schema of arguments and
// the asynchronous function that runs it with the arguments by name.
//   core::Tool add{.name = "add", .description = "Adds two numbers.", .input_schema = schema,
//                  .func = [](const Json& a) -> core::Awaitable<Json> { co_return a["x"].get<int>() + a["y"].get<int>(); }};
//   Json sum = co_await add.invoke({{"x", 1}, {"y", 2}});
#pragma once
#include <functional>
#include <string>

#include "tazu/core/awaitable.hpp"
#include "tazu/core/json.hpp"

namespace tazu::core {

// The tool's implementation: takes the call's arguments as a JSON object keyed
// by argument name and returns the tool's output.
using ToolFunction = std::function<Awaitable<Json>(const Json& arguments)>;

// A value type. A const tool may be invoked by many coroutines at once as far
// as `func` allows; the record itself holds no mutable state.
struct Tool {
  std::string name;
  std::string description;
  // JSON Schema of the arguments (may hold "$defs" and "$ref" entries).
  Json input_schema = Json::object();
  // Empty for a schema-only tool (for example a forced structured response).
  ToolFunction func;

  // Awaits `func` with the arguments. Null arguments mean none ({}).
  // Raises TypeError when `arguments` is not a JSON object and
  // NotImplementedError when the tool has no function; failures of `func`
  // reach the caller unchanged.
  // The name and function are copied when invoke is called, so the awaitable
  // may outlive this record.
  Awaitable<Json> invoke(Json arguments = Json::object()) const;

 private:
  static Awaitable<Json> invoke_function(std::string name, ToolFunction func, Json arguments);
};

}  // namespace tazu::core
