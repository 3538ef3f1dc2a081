// Creates tracers and hands every span to the registered span processors.
// The host application installs one globally; without one, spans record nothing:
//   auto provider = std::make_shared<otel::TracerProvider>();
//   provider->add_span_processor(exporter);
//   otel::set_tracer_provider(provider);
#pragma once
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "tazu/otel/span_processor.hpp"
#include "tazu/otel/tracer.hpp"

namespace tazu::otel {

// Thread-safe: processors may be added while spans are being recorded.
class TracerProvider : public std::enable_shared_from_this<TracerProvider> {
 public:
  void add_span_processor(std::shared_ptr<SpanProcessor> processor);
  std::shared_ptr<Tracer> get_tracer(std::string_view name, std::string_view version = {});
  // A snapshot of the registered processors.
  std::vector<std::shared_ptr<SpanProcessor>> processors() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<SpanProcessor>> processors_;
};

// The global provider, or nullptr when none is installed.
std::shared_ptr<TracerProvider> get_tracer_provider();
// Installs (or, with nullptr, removes) the global provider.
void set_tracer_provider(std::shared_ptr<TracerProvider> provider);
// A tracer of the global API. It follows the global provider at each span
// start, so a tracer taken before the host installs its provider still records.
std::shared_ptr<Tracer> get_tracer(std::string_view name, std::string_view version = {});

}  // namespace tazu::otel
