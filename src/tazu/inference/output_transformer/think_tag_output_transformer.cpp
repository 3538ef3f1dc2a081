/*
 * Splits text around think tags in two ways. _transform_output_item scans a whole text item at
 * once, flipping `thinking` at each sought tag. _transform_event scans streamed response content,
 * holding back a possible partial tag in _pending. It also opens and closes response and thinking
 * blocks as the state flips. An empty block id marks a closed block, and the start and close
 * helpers check it, so each block gets one start and one end.
 */
#include "tazu/inference/output_transformer/think_tag_output_transformer.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "tazu/inference/schema/enums.hpp"
#include "tazu/inference/schema/events.hpp"
#include "tazu/inference/schema/thinking.hpp"

namespace tazu::inference::output_transformer {

namespace {

std::string new_block_id() {
  // thread_local gives each thread its own generator, so none is shared between threads.
  thread_local boost::uuids::random_generator generator;
  return boost::uuids::to_string(generator());
}

// Length of the longest proper prefix of `tag` that `text` ends with.
std::size_t partial_tag_length(std::string_view text, std::string_view tag) {
  // The full tag is left out because find() would already have found it. For text "ab<thi" and tag
  // "<think>", lengths 6 and 5 fail and length 4 ("<thi") matches, so 4 characters are held.
  for (std::size_t length = std::min(tag.size() - 1, text.size()); length > 0; --length) {
    if (text.ends_with(tag.substr(0, length))) return length;
  }
  return 0;
}

}  // namespace

ThinkTagOutputTransformer::ThinkTagOutputTransformer(EventEmitterPtr event_emitter)
    : BaseOutputTransformer("ThinkTagOutputTransformer", std::move(event_emitter)) {}

std::vector<schema::LMOutputItem> ThinkTagOutputTransformer::_transform_output_item(
    const schema::LMOutputItem& output_item) {
  const auto* text = std::get_if<std::string>(&output_item.output);
  if (output_item.type != core::to_string(schema::LMOutputType::TEXT) || text == nullptr) return {output_item};

  std::vector<schema::LMOutputItem> items;
  // Each text item is scanned from the outside-thinking state, whatever state earlier items or
  // events left behind.
  thinking = false;
  std::string_view remaining = *text;
  // For "a<think>b</think>c" this yields text "a", thinking "b" and text "c"; a missing "</think>"
  // leaves the rest as thinking.
  while (!remaining.empty()) {
    const std::string_view tag = thinking ? ThinkTag::SUFFIX : ThinkTag::PREFIX;
    const std::size_t position = remaining.find(tag);
    if (position == std::string_view::npos) {
      _add_output_item(items, remaining);
      break;
    }
    _add_output_item(items, remaining.substr(0, position));
    remaining.remove_prefix(position + tag.size());
    thinking = !thinking;
  }
  return items;
}

void ThinkTagOutputTransformer::_add_output_item(std::vector<schema::LMOutputItem>& items, std::string_view text) {
  if (text.empty()) return;
  if (thinking) {
    items.emplace_back(std::string(core::to_string(schema::LMOutputType::THINKING)),
                       schema::LMOutputData(std::in_place_type<schema::Thinking>,
                                            schema::Thinking{.thinking = std::string(text)}));
  } else {
    items.emplace_back(std::string(core::to_string(schema::LMOutputType::TEXT)),
                       schema::LMOutputData(std::in_place_type<std::string>, std::string(text)));
  }
}

std::vector<core::Event> ThinkTagOutputTransformer::_transform_event(core::Event event) {
  std::vector<core::Event> events;
  // The provider's own start is dropped because the transformer opens its own response block when
  // text outside thinking first arrives.
  if (event.type == core::EventType::RESPONSE + core::EventTypeSuffix::START) return events;
  if (event.type == core::EventType::RESPONSE + core::EventTypeSuffix::END) {
    // Held text goes out first, in the open state, and both blocks are closed after it, so each
    // end event follows its block's contents.
    _flush_pending(events);
    _close_thinking(events);
    _close_response(events);
    return events;
  }
  if (event.type != core::to_string(core::EventType::RESPONSE) || !event.value.is_string()) {
    events.push_back(std::move(event));
    return events;
  }

  // Held text is read in front of the new content. Held "<thi" plus "nk>hi" gives "<think>hi",
  // whose tag is found at position 0.
  std::string text = std::move(_pending);
  _pending.clear();
  text += event.value.get_ref<const std::string&>();
  std::string_view remaining = text;
  while (!remaining.empty()) {
    const std::string_view tag = thinking ? ThinkTag::SUFFIX : ThinkTag::PREFIX;
    const std::size_t position = remaining.find(tag);
    if (position == std::string_view::npos) {
      const std::size_t held = partial_tag_length(remaining, tag);
      // Everything except a possible partial tag is sent now; the partial tag is kept for the next
      // content event or for the response end.
      _add_event(events, remaining.substr(0, remaining.size() - held));
      _pending = std::string(remaining.substr(remaining.size() - held));
      break;
    }
    _add_event(events, remaining.substr(0, position));
    remaining.remove_prefix(position + tag.size());
    _toggle_event_state(events);
  }
  return events;
}

void ThinkTagOutputTransformer::_flush_pending(std::vector<core::Event>& events) {
  if (_pending.empty()) return;
  std::string text = std::move(_pending);
  _pending.clear();
  _add_event(events, text);
}

void ThinkTagOutputTransformer::_add_event(std::vector<core::Event>& events, std::string_view text) {
  if (text.empty()) return;
  if (thinking) {
    events.push_back(schema::ThinkingEvent::content(thinking_id, std::string(text)));
    return;
  }
  // A response block is opened only when text arrives outside thinking, so a stream that holds
  // only thinking gets no response block.
  _start_response(events);
  events.push_back(schema::ResponseEvent::content(response_id, std::string(text)));
}

void ThinkTagOutputTransformer::_toggle_event_state(std::vector<core::Event>& events) {
  if (thinking) {
    _close_thinking(events);
  } else {
    _close_response(events);
    // The open response block is closed before thinking starts, so blocks never overlap. Text
    // after "</think>" then opens a new response block with a new id.
    _start_thinking(events);
  }
}

void ThinkTagOutputTransformer::_start_response(std::vector<core::Event>& events) {
  if (!response_id.empty()) return;
  response_id = new_block_id();
  events.push_back(schema::ResponseEvent::start(response_id));
}

void ThinkTagOutputTransformer::_start_thinking(std::vector<core::Event>& events) {
  if (!thinking_id.empty()) return;
  thinking_id = new_block_id();
  thinking = true;
  events.push_back(schema::ThinkingEvent::start(thinking_id));
}

void ThinkTagOutputTransformer::_close_response(std::vector<core::Event>& events) {
  if (response_id.empty()) return;
  events.push_back(schema::ResponseEvent::end(response_id));
  response_id.clear();
}

void ThinkTagOutputTransformer::_close_thinking(std::vector<core::Event>& events) {
  if (thinking_id.empty()) return;
  events.push_back(schema::ThinkingEvent::end(thinking_id));
  thinking_id.clear();
  // Resetting `thinking` here means that text after the closing tag, or after the response end, is
  // read as ordinary text again.
  thinking = false;
}

}  // namespace tazu::inference::output_transformer
