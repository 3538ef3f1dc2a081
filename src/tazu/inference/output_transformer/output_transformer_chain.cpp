/*
 * Implements the chain one model call streams through, built from transformers or from their
 * configurations. transform folds the final output through each transformer's transform() in list
 * order, following the reference each one returns. emit runs one event through the transformers
 * stage by stage, each stage over every result of the previous one, and awaits the chain's emitter
 * only once all stages have finished. mark_first_chunk runs the stored callback at most once.
 */
#include "tazu/inference/output_transformer/output_transformer_chain.hpp"

#include <utility>

#include "tazu/core/exceptions.hpp"

namespace tazu::inference::output_transformer {

OutputTransformerChain::OutputTransformerChain(std::vector<std::shared_ptr<BaseOutputTransformer>> transformers,
                                               EventEmitterPtr event_emitter, FirstChunkCallback first_chunk_callback)
    : transformers(std::move(transformers)),
      event_emitter(std::move(event_emitter)),
      _first_chunk_callback(std::move(first_chunk_callback)) {}

OutputTransformerChain OutputTransformerChain::from_configs(const std::vector<OutputTransformerConfig>& configs,
                                                            EventEmitterPtr event_emitter,
                                                            FirstChunkCallback first_chunk_callback) {
  std::vector<std::shared_ptr<BaseOutputTransformer>> built;
  built.reserve(configs.size());
  // build() may throw here; the partly filled vector is then dropped and no chain is made.
  for (const auto& config : configs) built.push_back(config.build());
  return OutputTransformerChain(std::move(built), std::move(event_emitter), std::move(first_chunk_callback));
}

schema::LMOutput& OutputTransformerChain::transform(schema::LMOutput& output) {
  schema::LMOutput* current = &output;
  // A transformer may return a reference to another object than it was given, so the result need
  // not be `output` itself.
  for (std::size_t i = 0; i < transformers.size(); ++i) current = &transformers[i]->transform(*current);
  return *current;
}

core::Awaitable<void> OutputTransformerChain::emit(core::Event event) {
  if (!event_emitter) throw core::ValueError("Event emitter must be set to emit events.");
  // The local copy of the shared pointer keeps the emitter checked above alive across the awaits
  // below, even if the member is reassigned meanwhile.
  EventEmitterPtr emitter = event_emitter;

  std::vector<core::Event> current;
  current.push_back(std::move(event));
  // The loop stops early once a stage yields no events, for example when a filter drops the event;
  // later transformers then never see it.
  for (std::size_t i = 0; i < transformers.size() && !current.empty(); ++i) {
    std::vector<core::Event> next;
    for (auto& each : current) {
      auto results = transformers[i]->transform_event(std::move(each));
      for (auto& result : results) next.push_back(std::move(result));
    }
    current = std::move(next);
  }
  for (auto& each : current) {
    co_await emitter->emit(std::move(each));
  }
}

void OutputTransformerChain::mark_first_chunk() {
  if (!_first_chunk_callback) return;
  FirstChunkCallback callback = std::move(_first_chunk_callback);
  // A moved-from std::function is left in an unspecified state, so it is set to null explicitly
  // before the callback runs.
  _first_chunk_callback = nullptr;
  callback();
}

}  // namespace tazu::inference::output_transformer
