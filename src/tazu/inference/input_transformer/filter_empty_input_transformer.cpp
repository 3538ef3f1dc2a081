/*
 * Rebuilds each message from the contents that survive the blank-text test. It stops with
 * ValueError at the first message that has nothing left, so either every message passes or no list
 * is returned.
 */
#include "tazu/inference/input_transformer/filter_empty_input_transformer.hpp"

#include <variant>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/utf8.hpp"

namespace tazu::inference::input_transformer {

FilterEmptyInputTransformer::FilterEmptyInputTransformer() : BaseInputTransformer("FilterEmptyInputTransformer") {}

std::vector<schema::Message> FilterEmptyInputTransformer::transform(std::vector<schema::Message> messages) {
  std::vector<schema::Message> result;
  result.reserve(messages.size());
  for (const auto& message : messages) {
    std::vector<schema::MessageContent> contents;
    for (const auto& content : message.contents) {
      const auto* text = std::get_if<std::string>(&content);
      // Only text contents are tested. A text that strips to nothing is dropped: "  " goes, while
      // " a " stays untouched.
      if (text == nullptr || !core::utf8::strip(*text).empty()) contents.push_back(content);
    }
    if (contents.empty()) {
      // The error quotes the input message, blank contents included, so the reader sees what was
      // rejected.
      throw core::ValueError("Message must have at least one non-empty content. Invalid message: " +
                             message.str());
    }
    // The kept contents move into the new message, and the role and metadata are copied from the
    // input message.
    result.emplace_back(message.role, std::move(contents), message.metadata);
  }
  return result;
}

}  // namespace tazu::inference::input_transformer
