// Streams arbitrary model text, cut into arbitrary chunks, through the
// think-tag transformer and checks that what a stream reader sees (thinking
// and response text, block by block) is what the final output holds. Any
// disagreement, crash or exception is a bug.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tazu/inference/output_transformer/think_tag_output_transformer.hpp"
#include "tazu/inference/schema/events.hpp"
#include "tazu/inference/schema/lm_output.hpp"

using namespace tazu::inference;

namespace {

using Pieces = std::vector<std::pair<std::string, std::string>>;  // (kind, text)

// Drops empty pieces and joins neighbours of one kind, so that both sides
// compare by content, not by how the text was cut.
void add(Pieces& pieces, std::string kind, const std::string& text) {
  if (text.empty()) return;
  if (!pieces.empty() && pieces.back().first == kind) {
    pieces.back().second += text;
  } else {
    pieces.emplace_back(std::move(kind), text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte seeds the chunk lengths; the rest is the model's text,
  // biased towards tag characters so that partial tags are common.
  unsigned state = data[0];
  std::string text;
  for (std::size_t i = 1; i < size; ++i) {
    static const char* const kAlphabet = "<think>/ \nab";
    text += (data[i] & 0x80) ? kAlphabet[data[i] % 12] : static_cast<char>(data[i]);
  }

  output_transformer::ThinkTagOutputTransformer streamed;
  std::vector<tazu::core::Event> events;
  auto feed = [&](tazu::core::Event event) {
    for (auto& out : streamed.transform_event(std::move(event))) events.push_back(std::move(out));
  };
  feed(schema::ResponseEvent::start("p"));
  for (std::size_t at = 0; at < text.size();) {
    state = state * 1103515245u + 12345u;
    const std::size_t length = 1 + (state >> 16) % 9;
    feed(schema::ResponseEvent::content("p", text.substr(at, length)));
    at += length;
  }
  feed(schema::ResponseEvent::end("p"));

  Pieces seen;
  for (const auto& event : events) {
    const std::string type = event.type;
    if (type == "response" || type == "thinking") add(seen, type, event.value.get<std::string>());
  }

  output_transformer::ThinkTagOutputTransformer whole;
  schema::LMOutput output;
  output.add_text(text);
  whole.transform(output);
  Pieces expected;
  for (const auto& item : output.outputs) {
    if (item.type == "thinking") {
      add(expected, "thinking", std::get<schema::Thinking>(item.output).thinking);
    } else {
      add(expected, "response", std::get<std::string>(item.output));
    }
  }
  if (seen != expected) std::abort();
  return 0;
}
