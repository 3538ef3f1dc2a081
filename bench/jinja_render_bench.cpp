// Rendering a chat template: a ChatML-style template with tools over a
// 20-message conversation, compiled once and rendered many times; plus the
// cost of compiling it and of the single-brace prompt form.
// Measured (g++ 12 -O2, shared 8-core machine under load): render 43 us
// (about 90 MB/s of output), compile 39 us, single-brace prompt compile and
// render 1.7 us.
#include <benchmark/benchmark.h>

#include "tazu/jinja/builtins.hpp"
#include "tazu/jinja/environment.hpp"

namespace {

using tazu::Json;
using namespace tazu::jinja;

// Chat template under test: with tools, the system text goes into a tools header; otherwise a
// leading system message gets its own block. The loop skips that first system message, renders
// tool-call turns with tojson arguments, wraps tool replies as user turns and closes with an
// assistant opener when add_generation_prompt is set.
constexpr const char* kChatTemplate = R"({%- if tools %}
    {{- '<|im_start|>system\n' }}
    {%- if messages[0].role == 'system' %}{{- messages[0].content + '\n\n' }}{%- endif %}
    {{- "# Tools\n\n<tools>" }}
    {%- for tool in tools %}{{- "\n" }}{{- tool | tojson }}{%- endfor %}
    {{- "\n</tools><|im_end|>\n" }}
{%- elif messages[0].role == 'system' %}
    {{- '<|im_start|>system\n' + messages[0].content + '<|im_end|>\n' }}
{%- endif %}
{%- set ns = namespace(last_user=-1) %}
{%- for message in messages %}{%- if message.role == 'user' %}{%- set ns.last_user = loop.index0 %}{%- endif %}{%- endfor %}
{%- for message in messages %}
    {%- if message.role == 'system' and loop.first %}
    {%- elif message.role == 'assistant' and message.tool_calls is defined %}
        {{- '<|im_start|>assistant' }}
        {%- if message.content %}{{- '\n' + message.content | trim }}{%- endif %}
        {%- for tool_call in message.tool_calls %}
            {{- '\n<tool_call>\n{"name": "' + tool_call.function.name + '", "arguments": ' }}{{- tool_call.function.arguments | tojson }}{{- '}\n</tool_call>' }}
        {%- endfor %}
        {{- '<|im_end|>\n' }}
    {%- elif message.role == 'tool' %}
        {{- '<|im_start|>user\n<tool_response>\n' + message.content + '\n</tool_response><|im_end|>\n' }}
    {%- else %}
        {{- '<|im_start|>' + message.role + '\n' + message.content | trim + '<|im_end|>\n' }}
    {%- endif %}
{%- endfor %}
{%- if add_generation_prompt %}{{- '<|im_start|>assistant\n' }}{%- endif %})";

// One system message plus 19 generated ones, 20 in all: i = 4, 10 and 16 give assistant tool calls
// with empty content, i = 5, 11 and 17 give tool replies, and the other 13 carry about 210
// characters of text.
Json conversation() {
  Json messages = Json::array();
  messages.push_back({{"role", "system"}, {"content", "You are a helpful assistant that answers briefly."}});
  for (int i = 0; i < 19; ++i) {
    std::string text = "Message " + std::to_string(i) + ": " + std::string(200, 'x');
    if (i % 6 == 4) {
      messages.push_back({{"role", "assistant"},
                          {"content", ""},
                          {"tool_calls", {{{"type", "function"},
                                           {"function", {{"name", "get_weather"}, {"arguments", {{"city", "Paris"}}}}}}}}});
    } else if (i % 6 == 5) {
      messages.push_back({{"role", "tool"}, {"content", "{\"temp\": 18}"}});
    } else {
      // Roles alternate by parity, e.g. i = 0 and 6 are user and i = 1 and 3 are assistant.
      messages.push_back({{"role", i % 2 ? "assistant" : "user"}, {"content", text}});
    }
  }
  Json tools = Json::array({{{"type", "function"},
                             {"function", {{"name", "get_weather"},
                                           {"description", "Get the weather for a city."},
                                           {"parameters", {{"type", "object"},
                                                           {"properties", {{"city", {{"type", "string"}}}}},
                                                           {"required", {"city"}}}}}}}});
  // A non-empty tools array makes the template take its tools branch, and add_generation_prompt
  // appends the trailing assistant opener.
  return {{"messages", messages}, {"tools", tools}, {"add_generation_prompt", true}};
}

// Compiles once outside the loop so that only render is timed; the output sizes are summed over
// all iterations to report output throughput.
void BM_RenderChatTemplate20Messages(benchmark::State& state) {
  Environment env;
  Template t = env.from_string(kChatTemplate);
  Json vars = conversation();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = t.render(vars);
    bytes += out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_RenderChatTemplate20Messages);

// Times from_string alone; the compiled Template is passed to DoNotOptimize so the compile is not
// removed.
void BM_CompileChatTemplate(benchmark::State& state) {
  Environment env;
  for (auto _ : state) benchmark::DoNotOptimize(env.from_string(kChatTemplate));
}
BENCHMARK(BM_CompileChatTemplate);

void BM_SingleBracePromptCompileAndRender(benchmark::State& state) {
  // Single braces as variable delimiters, so "{name}" is a substitution rather than literal text.
  Environment env(EnvironmentOptions{.variable_start_string = "{", .variable_end_string = "}"});
  env.set_globals(builtin_functions());
  Json vars = {{"name", "Ada"}, {"topic", "compilers"}, {"n", 3}};
  for (auto _ : state) {
    // Each iteration compiles and renders, so the figure covers both steps.
    std::string out = env.from_string("Hello {name}, tell me {n} facts about {topic}.").render(vars);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_SingleBracePromptCompileAndRender);

}  // namespace
BENCHMARK_MAIN();
