// Drops the blank text contents of every message and rejects a message that
// is left with nothing; other contents (attachments, tool calls and results,
// reasoning) always stay:
//   FilterEmptyInputTransformer filter;
//   auto cleaned = filter.transform(messages);  // messages itself unchanged
#pragma once
#include <vector>

#include "tazu/inference/input_transformer/input_transformer.hpp"

namespace tazu::inference::input_transformer {

class FilterEmptyInputTransformer : public BaseInputTransformer {
 public:
  FilterEmptyInputTransformer();

  // A new message per message, same role and metadata, holding the contents
  // that are not text or hold something besides white space (kept with their
  // white space), in order. Raises core::ValueError "Message must have at
  // least one non-empty content. Invalid message: <message>" at the first
  // message left without contents.
  std::vector<schema::Message> transform(std::vector<schema::Message> messages) override;
};

}  // namespace tazu::inference::input_transformer
