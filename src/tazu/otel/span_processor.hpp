// Receives spans as they start and end; exporters are span processors.
// Register one on a TracerProvider:
//   provider->add_span_processor(std::make_shared<MyExporter>());
#pragma once
#include "tazu/otel/span_data.hpp"

namespace tazu::otel {

// Called from whatever thread starts or ends a span: implementations must be
// thread-safe.
class SpanProcessor {
 public:
  virtual ~SpanProcessor() = default;
  virtual void on_start(const SpanData& span) { (void)span; }
  virtual void on_end(const SpanData& span) = 0;
};

}  // namespace tazu::otel
