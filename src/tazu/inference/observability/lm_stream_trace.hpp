// Time to first chunk of one streamed language-model call, written on its span.
// The invoker core restarts the timer at each provider attempt and hands
// record_first_chunk to the output transformer chain as its first-chunk callback:
//   LMStreamTraceState state(*span);
//   state.start_request();  ... first chunk arrives ...  state.record_first_chunk();
#pragma once
#include <functional>
#include <optional>

#include "tazu/otel/span.hpp"

namespace tazu::inference::observability {

// Used by the attempts of one call, one after another: not thread-safe.
class LMStreamTraceState {
 public:
  // Wall-clock seconds since the epoch (not monotonic; a step back records 0.0).
  using Clock = std::function<double()>;

  // `span` must outlive the state. `clock` defaults to the system wall clock.
  explicit LMStreamTraceState(otel::Span& span, Clock clock = {});

  // Starts timing the current provider attempt, unless a first chunk was
  // already recorded for this span.
  void start_request();
  // Writes "gen_ai.response.time_to_first_chunk" in seconds, once per span;
  // does nothing before the first start_request.
  void record_first_chunk();

 private:
  otel::Span* _span;
  Clock _clock;
  std::optional<double> _request_start_time;
  bool _first_chunk_recorded = false;
};

}  // namespace tazu::inference::observability
