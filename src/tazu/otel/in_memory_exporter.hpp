// A span processor that keeps every finished span in memory, for tests.
//   auto exporter = std::make_shared<otel::InMemorySpanExporter>();
//   provider->add_span_processor(exporter);
//   ... run a call ...;  exporter->finished_spans()
#pragma once
#include <mutex>
#include <vector>

#include "tazu/otel/span_processor.hpp"

namespace tazu::otel {

// Thread-safe.
class InMemorySpanExporter final : public SpanProcessor {
 public:
  void on_end(const SpanData& span) override {
    std::lock_guard lock(mutex_);
    spans_.push_back(span);
  }
  std::vector<SpanData> finished_spans() const {
    std::lock_guard lock(mutex_);
    return spans_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    spans_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<SpanData> spans_;
};

}  // namespace tazu::otel
