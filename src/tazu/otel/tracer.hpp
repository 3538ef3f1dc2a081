// Opens spans for one instrumentation scope. Obtain tracers from the global
// API (otel::get_tracer) or from a TracerProvider:
//   auto tracer = otel::get_tracer("tazu-inference", "0.1.0");
//   auto span = tracer->start_span("chat gpt-4.1", {.kind = otel::SpanKind::Client, .attributes = attrs});
// The parent span travels explicitly in the options, never through thread state.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tazu/otel/span.hpp"

namespace tazu::otel {

class TracerProvider;

struct SpanOptions {
  SpanKind kind = SpanKind::Internal;
  Attributes attributes;
  // The parent span's context; none starts a new trace.
  std::optional<SpanContext> parent;
};

// Safe to share across threads.
class Tracer {
 public:
  virtual ~Tracer() = default;
  virtual std::unique_ptr<Span> start_span(std::string_view name, SpanOptions options = {}) = 0;
  virtual const InstrumentationScope& scope() const = 0;
};

}  // namespace tazu::otel
