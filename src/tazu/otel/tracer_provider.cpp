#include "tazu/otel/tracer_provider.hpp"

#include <algorithm>
#include <random>

namespace tazu::otel {
namespace {

template <std::size_t N>
std::array<std::uint8_t, N> random_id() {
  thread_local std::mt19937_64 gen{std::random_device{}()};
  std::array<std::uint8_t, N> id{};
  do {
    for (auto& b : id) b = static_cast<std::uint8_t>(gen());
  } while (std::all_of(id.begin(), id.end(), [](auto b) { return b == 0; }));
  return id;
}

std::unique_ptr<Span> make_span(const std::vector<std::shared_ptr<SpanProcessor>>& processors,
                                const InstrumentationScope& scope, std::string_view name,
                                SpanOptions options) {
  SpanData data;
  data.name = std::string(name);
  data.kind = options.kind;
  data.scope = scope;
  data.attributes = std::move(options.attributes);
  if (options.parent && options.parent->is_valid()) {
    data.parent = options.parent;
    data.context.trace_id = options.parent->trace_id;
  } else {
    data.context.trace_id = random_id<16>();
  }
  data.context.span_id = random_id<8>();
  data.start_time = std::chrono::system_clock::now();
  return std::make_unique<Span>(std::move(data), processors);
}

class SdkTracer final : public Tracer {
 public:
  SdkTracer(std::weak_ptr<TracerProvider> provider, InstrumentationScope scope)
      : provider_(std::move(provider)), scope_(std::move(scope)) {}
  std::unique_ptr<Span> start_span(std::string_view name, SpanOptions options) override {
    auto provider = provider_.lock();
    if (!provider) return std::make_unique<Span>();
    return make_span(provider->processors(), scope_, name, std::move(options));
  }
  const InstrumentationScope& scope() const override { return scope_; }

 private:
  std::weak_ptr<TracerProvider> provider_;
  InstrumentationScope scope_;
};

class ProxyTracer final : public Tracer {
 public:
  explicit ProxyTracer(InstrumentationScope scope) : scope_(std::move(scope)) {}
  std::unique_ptr<Span> start_span(std::string_view name, SpanOptions options) override {
    auto provider = get_tracer_provider();
    if (!provider) return std::make_unique<Span>();
    return make_span(provider->processors(), scope_, name, std::move(options));
  }
  const InstrumentationScope& scope() const override { return scope_; }

 private:
  InstrumentationScope scope_;
};

std::mutex& global_mutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<TracerProvider>& global_provider() {
  static std::shared_ptr<TracerProvider> p;
  return p;
}

}  // namespace

void TracerProvider::add_span_processor(std::shared_ptr<SpanProcessor> processor) {
  std::lock_guard lock(mutex_);
  processors_.push_back(std::move(processor));
}

std::vector<std::shared_ptr<SpanProcessor>> TracerProvider::processors() const {
  std::lock_guard lock(mutex_);
  return processors_;
}

std::shared_ptr<Tracer> TracerProvider::get_tracer(std::string_view name, std::string_view version) {
  return std::make_shared<SdkTracer>(weak_from_this(),
                                     InstrumentationScope{std::string(name), std::string(version)});
}

std::shared_ptr<TracerProvider> get_tracer_provider() {
  std::lock_guard lock(global_mutex());
  return global_provider();
}

void set_tracer_provider(std::shared_ptr<TracerProvider> provider) {
  std::lock_guard lock(global_mutex());
  global_provider() = std::move(provider);
}

std::shared_ptr<Tracer> get_tracer(std::string_view name, std::string_view version) {
  return std::make_shared<ProxyTracer>(InstrumentationScope{std::string(name), std::string(version)});
}

}  // namespace tazu::otel
