// Separates thinking that a model writes into its text, between "<think>" and
// "</think>", from the answer: text items split into thinking and text items,
// and response events become thinking blocks and response blocks with ids of
// their own (one start, the contents, one end each):
//   ThinkTagOutputTransformer think;  // one per stream: it keeps stream state
//   for (auto& e : provider_events) for (auto& out : think.transform_event(e)) send(out);
//   think.transform(final_output);
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "tazu/inference/output_transformer/output_transformer.hpp"

namespace tazu::inference::output_transformer {

// The tags that open and close a thinking block.
struct ThinkTag {
  static constexpr std::string_view PREFIX = "<think>";
  static constexpr std::string_view SUFFIX = "</think>";
};

// Holds the state of one stream: give it the events of that stream one at a
// time, in order, then that stream's final output; never share it between
// streams. Outside thinking only "<think>" is sought, inside only "</think>";
// the other tag is ordinary text. Pieces are never trimmed; empty ones are
// skipped.
//
// Streamed text may cut a tag between two response content events: the end
// of an event's text that could begin the sought tag (at most 7 characters) is
// held back and read in front of the next response content event, so the
// stream splits exactly as the final output does. Other events in between
// pass at once. Held text that no tag completes goes out as ordinary text at
// the latest with the response end event.
class ThinkTagOutputTransformer : public BaseOutputTransformer {
 public:
  explicit ThinkTagOutputTransformer(EventEmitterPtr event_emitter = nullptr);

  // The text being scanned lies inside a thinking block.
  bool thinking = false;
  // Id of the open response block (a new UUID4 text per block); empty while none is open.
  std::string response_id;
  // Id of the open thinking block; empty while none is open.
  std::string thinking_id;

 protected:
  // A text item becomes its pieces in order: thinking items for the text
  // inside tags, text items for the rest. Every text item starts outside
  // thinking. Other items stay as they are.
  std::vector<schema::LMOutputItem> _transform_output_item(const schema::LMOutputItem& output_item) override;
  // The provider's "response_start" is dropped; "response_end" closes the open
  // block; response content is split into the transformer's own blocks; any
  // other event passes unchanged.
  std::vector<core::Event> _transform_event(core::Event event) override;

 private:
  void _add_output_item(std::vector<schema::LMOutputItem>& items, std::string_view text);
  void _add_event(std::vector<core::Event>& events, std::string_view text);
  void _toggle_event_state(std::vector<core::Event>& events);
  void _start_response(std::vector<core::Event>& events);
  void _start_thinking(std::vector<core::Event>& events);
  void _close_response(std::vector<core::Event>& events);
  void _close_thinking(std::vector<core::Event>& events);
  // Sends the held-back text as ordinary text of the open state.
  void _flush_pending(std::vector<core::Event>& events);

  // The end of the last response content that may be the start of a tag.
  std::string _pending;
};

}  // namespace tazu::inference::output_transformer
