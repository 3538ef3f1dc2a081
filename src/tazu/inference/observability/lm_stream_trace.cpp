/*
 * Times one streamed call from the start of its latest provider attempt to its first chunk, using
 * an injected clock, and writes the elapsed seconds onto the span once. start_request must run
 * before record_first_chunk, or nothing is written.
 */
#include "tazu/inference/observability/lm_stream_trace.hpp"

#include <algorithm>
#include <chrono>

#include "tazu/inference/observability/tracing.hpp"

namespace tazu::inference::observability {
namespace {
double wall_clock_seconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}
}  // namespace

LMStreamTraceState::LMStreamTraceState(otel::Span& span, Clock clock)
    : _span(&span), _clock(clock ? std::move(clock) : Clock(wall_clock_seconds)) {}

void LMStreamTraceState::start_request() {
  if (_first_chunk_recorded) return;
  _request_start_time = _clock();
}

void LMStreamTraceState::record_first_chunk() {
  if (_first_chunk_recorded || !_request_start_time) return;
  _first_chunk_recorded = true;
  // Clamped at zero, so a clock that steps back (start 10.5, chunk at 10.2) records 0.0 rather
  // than -0.3.
  double elapsed = std::max(0.0, _clock() - *_request_start_time);
  _span->set_attribute(SpanAttribute::RESPONSE_TIME_TO_FIRST_CHUNK, elapsed);
}

}  // namespace tazu::inference::observability
