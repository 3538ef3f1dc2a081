// The base of every output transformer: rewrites a finished output item by item
// and a stream event by event. Inside a model call an OutputTransformerChain
// applies it; alone, its own emit() transforms and sends events:
//   JSONOutputTransformer json;
//   json.transform(output);                       // items rewritten in place
//   auto events = think_tag.transform_event(event);
//   co_await IdentityOutputTransformer(emitter).emit(event);
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tazu/core/awaitable.hpp"
#include "tazu/core/event.hpp"
#include "tazu/core/event_emitter.hpp"
#include "tazu/core/logger_manager.hpp"
#include "tazu/inference/schema/lm_output.hpp"

namespace tazu::inference::output_transformer {

// The streaming sink of a call, shared with the caller; null means absent.
using EventEmitterPtr = std::shared_ptr<core::EventEmitter>;

// An instance serves one stream at a time, on one event loop: it is not
// thread-safe, and the think-tag transformer keeps per-stream state.
class BaseOutputTransformer {
 public:
  virtual ~BaseOutputTransformer() = default;
  BaseOutputTransformer(const BaseOutputTransformer&) = delete;
  BaseOutputTransformer& operator=(const BaseOutputTransformer&) = delete;

  // The concrete class's name; the logger carries it too.
  const std::string& class_name() const noexcept { return class_name_; }

  // Replaces `output.outputs` with the items the hook returns for each item,
  // in order, once all items are done (a failing hook leaves the old list),
  // and returns `output` itself. Nothing else of the output is touched.
  virtual schema::LMOutput& transform(schema::LMOutput& output);

  // The events that take this event's place, in order; possibly none.
  std::vector<core::Event> transform_event(core::Event event);

  // Transforms the event and awaits `event_emitter` with each result in turn.
  // Raises core::ValueError "Event emitter must be set to emit events." when
  // no emitter is set, before anything is transformed. The transformer must
  // outlive the awaited operation.
  core::Awaitable<void> emit(core::Event event);

  // Where emit() sends events; absent unless given at construction.
  EventEmitterPtr event_emitter;

 protected:
  // `class_name` names the concrete class: the logger takes that name.
  explicit BaseOutputTransformer(std::string_view class_name, EventEmitterPtr event_emitter = nullptr);

  // The items that take this item's place: none drops it, the item alone
  // keeps it, several split it.
  virtual std::vector<schema::LMOutputItem> _transform_output_item(const schema::LMOutputItem& output_item) = 0;
  // The events that take this event's place before it is emitted.
  virtual std::vector<core::Event> _transform_event(core::Event event) = 0;

  core::Logger _logger;

 private:
  std::string class_name_;
};

}  // namespace tazu::inference::output_transformer
