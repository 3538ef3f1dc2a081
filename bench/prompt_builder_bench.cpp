// Formatting one prompt with the prompt builder: a brace prompt (system and
// user template, four variables, a two-message history) and the same prompt
// in the restricted Jinja environment with a loop over 20 documents. Each
// Jinja format checks the dangerous patterns and compiles the template anew.
#include <benchmark/benchmark.h>

#include "tazu/inference/prompt_builder/prompt_builder.hpp"

namespace {

using tazu::Json;
using tazu::inference::prompt_builder::PromptBuilder;
using tazu::inference::schema::Message;

std::vector<Message> history() {
  return {Message::user(std::string("What is a sandbox?")),
          Message::assistant(std::string("A place where code runs with limits."))};
}

void BM_BraceFormat(benchmark::State& state) {
  PromptBuilder builder({.system_template = "You are {role}. Answer in {language}.",
                         .user_template = "Context: {context}\n\nQuestion: {question}"});
  Json vars = {{"role", "a careful assistant"},
               {"language", "English"},
               {"context", std::string(2000, 'c')},
               {"question", "How do limits help?"}};
  auto h = history();
  for (auto _ : state) benchmark::DoNotOptimize(builder.format(vars, h));
}
BENCHMARK(BM_BraceFormat);

void BM_JinjaFormat(benchmark::State& state) {
  PromptBuilder builder({.system_template = "You are {role}. Answer in {language}.",
                         .user_template = "{% for d in docs %}[{ loop.index }] { d|trim }\n{% endfor %}\n"
                                          "Question: {question}",
                         .use_jinja = true});
  Json docs = Json::array();
  for (int i = 0; i < 20; ++i) docs.push_back(std::string(100, 'd'));
  Json vars = {{"role", "a careful assistant"}, {"language", "English"}, {"docs", docs}, {"question", "Why?"}};
  auto h = history();
  for (auto _ : state) benchmark::DoNotOptimize(builder.format(vars, h));
}
BENCHMARK(BM_JinjaFormat);

}  // namespace

BENCHMARK_MAIN();
