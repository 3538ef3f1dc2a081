// A retrieved piece of content: the citation record of model outputs.
// Held whole by outputs and shown in logs by its debug text form:
//   core::Chunk c{.content = "Paris is the capital.", .metadata = {{"source", "atlas"}}};
//   std::cout << c;  // Chunk(id='', content='Paris is the capital.', ...)
#pragma once
#include <optional>
#include <ostream>
#include <string>

#include "tazu/core/json.hpp"

namespace tazu::core {

// A plain value: copies are independent; a const chunk may be read from any thread.
struct Chunk {
  std::string id;
  std::string content;
  // A JSON object; empty unless given.
  Json metadata = Json::object();
  // Relevance score of a retrieval, when one was computed.
  std::optional<double> score;

  // "Chunk(id='<id>', content='<content>', metadata=<JSON>, score=<n or None>)";
  // content longer than 100 code points is cut and ends with "...".
  std::string debug_string() const;

  bool operator==(const Chunk&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Chunk& chunk);

}  // namespace tazu::core
