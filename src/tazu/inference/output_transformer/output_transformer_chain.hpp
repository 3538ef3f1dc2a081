// The streamer of every language model call: applies output transformers in
// order to each streamed event and to the final output, sends the transformed
// events to the call's event emitter and passes on the first chunk's notice once:
//   auto chain = OutputTransformerChain::from_configs(configs, emitter, [&] { trace.record_first_chunk(); });
//   chain.mark_first_chunk();           // per stream chunk, before its events
//   co_await chain.emit(event);         // per event, in stream order
//   chain.transform(output);            // once, at the end
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "tazu/core/awaitable.hpp"
#include "tazu/core/event.hpp"
#include "tazu/inference/output_transformer/output_transformer.hpp"
#include "tazu/inference/output_transformer/output_transformer_config.hpp"
#include "tazu/inference/schema/lm_output.hpp"

namespace tazu::inference::output_transformer {

// One chain serves one provider call attempt, on one event loop; it is not
// thread-safe. Errors of a transformer, the emitter or the callback reach the
// caller unchanged.
class OutputTransformerChain {
 public:
  // Called once, at the first mark_first_chunk().
  using FirstChunkCallback = std::function<void()>;

  explicit OutputTransformerChain(std::vector<std::shared_ptr<BaseOutputTransformer>> transformers,
                                  EventEmitterPtr event_emitter = nullptr,
                                  FirstChunkCallback first_chunk_callback = nullptr);

  // A chain of new transformers built from `configs`, in order (no emitter of
  // their own). A failing build() builds no chain.
  static OutputTransformerChain from_configs(const std::vector<OutputTransformerConfig>& configs,
                                             EventEmitterPtr event_emitter = nullptr,
                                             FirstChunkCallback first_chunk_callback = nullptr);

  // Each transformer's transform() in list order, each on the previous result;
  // `output` itself without transformers. A failing transformer stops the fold
  // and the changes made before it stay.
  schema::LMOutput& transform(schema::LMOutput& output);

  // Runs the event through every transformer in order (each handles all of
  // the previous one's results before the next runs), then awaits the chain's
  // emitter with each result in turn. Nothing is sent when a transformer
  // fails. Raises core::ValueError "Event emitter must be set to emit events."
  // when no emitter is set. The chain must outlive the awaited operation.
  core::Awaitable<void> emit(core::Event event);

  // Calls the first-chunk callback the first time it is called, after
  // clearing it, so that a failing callback is never called again.
  void mark_first_chunk();

  // Applied in list order; transformers added later take part in later calls.
  std::vector<std::shared_ptr<BaseOutputTransformer>> transformers;
  // Where emit() sends events; the transformers' own emitters are never used.
  EventEmitterPtr event_emitter;

 private:
  FirstChunkCallback _first_chunk_callback;
};

}  // namespace tazu::inference::output_transformer
