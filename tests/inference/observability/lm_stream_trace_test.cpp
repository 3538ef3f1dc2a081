#include "tazu/inference/observability/lm_stream_trace.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "tazu/inference/observability/tracing.hpp"
#include "tazu/otel/in_memory_exporter.hpp"
#include "tazu/otel/tracer_provider.hpp"

namespace tazu::inference::observability {
namespace {

class LMStreamTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    provider_->add_span_processor(exporter_);
    otel::set_tracer_provider(provider_);
  }
  void TearDown() override { otel::set_tracer_provider(nullptr); }

  // Runs `steps` against a fresh span and returns the recorded value, if any.
  std::optional<double> run(const std::function<void(LMStreamTraceState&, double&)>& steps) {
    exporter_->clear();
    double now = 100.0;
    {
      auto span = get_tracer()->start_span("chat m", {.kind = otel::SpanKind::Client});
      LMStreamTraceState state(*span, [&] { return now; });
      steps(state, now);
    }
    auto spans = exporter_->finished_spans();
    const auto* v = spans.at(0).attributes.find(SpanAttribute::RESPONSE_TIME_TO_FIRST_CHUNK);
    if (!v) return std::nullopt;
    return std::get<double>(*v);
  }

  std::shared_ptr<otel::TracerProvider> provider_ = std::make_shared<otel::TracerProvider>();
  std::shared_ptr<otel::InMemorySpanExporter> exporter_ = std::make_shared<otel::InMemorySpanExporter>();
};

TEST_F(LMStreamTraceTest, RecordsFromTheAttemptThatDeliveredTheFirstChunk) {
  // A failed attempt before any chunk: the retry restarts the timer.
  EXPECT_EQ(run([](auto& s, double& now) {
              s.start_request();
              now += 5.0;
              s.start_request();
              now += 0.25;
              s.record_first_chunk();
            }),
            0.25);
  // A chunk, then a failure: later attempts change neither timer nor value.
  EXPECT_EQ(run([](auto& s, double& now) {
              s.start_request();
              now += 1.5;
              s.record_first_chunk();
              now += 3.0;
              s.start_request();
              now += 1.0;
              s.record_first_chunk();
            }),
            1.5);
}

TEST_F(LMStreamTraceTest, EdgeCases) {
  // First chunk before any attempt records nothing, and a later attempt still records.
  EXPECT_EQ(run([](auto& s, double& now) {
              s.record_first_chunk();
              s.start_request();
              now += 2.0;
              s.record_first_chunk();
            }),
            2.0);
  // A wall clock stepping back records 0.0.
  EXPECT_EQ(run([](auto& s, double& now) {
              s.start_request();
              now -= 10.0;
              s.record_first_chunk();
            }),
            0.0);
  // No chunk at all: no attribute.
  EXPECT_EQ(run([](auto& s, double&) { s.start_request(); }), std::nullopt);
}

TEST(Tracing, TracerIsCreatedOnceAcrossThreads) {
  const otel::Tracer* seen[2] = {nullptr, nullptr};
  std::thread a([&] { seen[0] = get_tracer().get(); });
  std::thread b([&] { seen[1] = get_tracer().get(); });
  a.join();
  b.join();
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(get_tracer()->scope().name, "tazu-inference");
  EXPECT_EQ(SpanAttribute::USAGE_REASONING_OUTPUT_TOKENS, "gen_ai.usage.reasoning.output_tokens");
}

}  // namespace
}  // namespace tazu::inference::observability
