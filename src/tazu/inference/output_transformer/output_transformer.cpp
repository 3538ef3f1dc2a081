/*
 * Drives a transformer's two hooks. transform rebuilds an output's item list through
 * _transform_output_item, and transform_event forwards to _transform_event. emit transforms one
 * event, then awaits the emitter with each result in order.
 */
#include "tazu/inference/output_transformer/output_transformer.hpp"

#include <utility>

#include "tazu/core/exceptions.hpp"

namespace tazu::inference::output_transformer {

BaseOutputTransformer::BaseOutputTransformer(std::string_view class_name, EventEmitterPtr event_emitter)
    : event_emitter(std::move(event_emitter)),
      _logger(core::LoggerManager().get_logger(class_name)),
      class_name_(class_name) {}

schema::LMOutput& BaseOutputTransformer::transform(schema::LMOutput& output) {
  std::vector<schema::LMOutputItem> items;
  // Reserves one slot per input item; a split can grow the list beyond that, and dropped items
  // leave it smaller.
  items.reserve(output.outputs.size());
  for (const auto& item : output.outputs) {
    auto replaced = _transform_output_item(item);
    for (auto& each : replaced) items.push_back(std::move(each));
  }
  output.outputs = std::move(items);
  return output;
}

std::vector<core::Event> BaseOutputTransformer::transform_event(core::Event event) {
  return _transform_event(std::move(event));
}

core::Awaitable<void> BaseOutputTransformer::emit(core::Event event) {
  if (!event_emitter) throw core::ValueError("Event emitter must be set to emit events.");
  // Kept alive for the whole emission, even if the field is reassigned meanwhile.
  EventEmitterPtr emitter = event_emitter;
  std::vector<core::Event> events = _transform_event(std::move(event));
  for (auto& each : events) {
    // Each emission completes before the next begins, so events reach the emitter in transformed
    // order.
    co_await emitter->emit(std::move(each));
  }
}

}  // namespace tazu::inference::output_transformer
