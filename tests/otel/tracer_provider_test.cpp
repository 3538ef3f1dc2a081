/*
 * Tests the tracing API. Spans from a tracer under the provider installed with set_tracer_provider
 * reach an in-memory exporter when they end, carrying name, kind, scope, attributes, status and
 * exception events. Other tests check parent-child links and that end() is idempotent. They also
 * check that a tracer obtained with no provider records nothing but follows a provider installed
 * later.
 */
#include "tazu/otel/tracer_provider.hpp"

#include <gtest/gtest.h>

#include "tazu/core/exceptions.hpp"
#include "tazu/otel/in_memory_exporter.hpp"

namespace tazu::otel {
namespace {

class TracerProviderTest : public ::testing::Test {
 protected:
  // Registers the exporter as a span processor and makes the provider global before each test.
  // TearDown clears the global so that later tests start without one.
  void SetUp() override {
    provider_->add_span_processor(exporter_);
    set_tracer_provider(provider_);
  }
  void TearDown() override { set_tracer_provider(nullptr); }

  std::shared_ptr<TracerProvider> provider_ = std::make_shared<TracerProvider>();
  std::shared_ptr<InMemorySpanExporter> exporter_ = std::make_shared<InMemorySpanExporter>();
};

TEST_F(TracerProviderTest, RecordsNameKindAttributesStatusAndException) {
  auto tracer = get_tracer("tazu-inference", "1.2.3");
  {
    auto span = tracer->start_span("chat gpt-4.1", {.kind = SpanKind::Client,
                                                    .attributes = {{"gen_ai.request.model", "gpt-4.1"}}});
    span->set_attribute("gen_ai.request.stream", true);
    span->set_attribute("gen_ai.usage.input_tokens", 12);
    // Setting an existing key replaces its value, so the count stays at three and the key keeps
    // its first position.
    span->set_attribute("gen_ai.request.model", "gpt-4.1-mini");  // replaced in place
    // This adds an "exception" event whose exception.type is the class name without its namespace.
    span->record_exception(std::make_exception_ptr(core::TimeoutError("too slow")));
    span->set_status(StatusCode::Error, "too slow");
  }  // ended by the destructor
  auto spans = exporter_->finished_spans();
  ASSERT_EQ(spans.size(), 1u);
  const auto& s = spans[0];
  EXPECT_EQ(s.name, "chat gpt-4.1");
  EXPECT_EQ(s.kind, SpanKind::Client);
  EXPECT_EQ(s.scope.name, "tazu-inference");
  EXPECT_EQ(s.scope.version, "1.2.3");
  ASSERT_EQ(s.attributes.size(), 3u);
  EXPECT_EQ(std::get<std::string>(*s.attributes.find("gen_ai.request.model")), "gpt-4.1-mini");
  EXPECT_EQ(s.attributes.begin()->first, "gen_ai.request.model");
  EXPECT_EQ(std::get<std::int64_t>(*s.attributes.find("gen_ai.usage.input_tokens")), 12);
  EXPECT_TRUE(std::get<bool>(*s.attributes.find("gen_ai.request.stream")));
  EXPECT_EQ(s.status, StatusCode::Error);
  ASSERT_EQ(s.events.size(), 1u);
  EXPECT_EQ(s.events[0].name, "exception");
  EXPECT_EQ(std::get<std::string>(*s.events[0].attributes.find("exception.type")), "TimeoutError");
}

TEST_F(TracerProviderTest, ChildSharesTraceAndEndIsIdempotent) {
  auto tracer = provider_->get_tracer("t");
  auto parent = tracer->start_span("parent");
  // Passing the parent's context makes the child share its trace id and record the parent's span
  // id.
  auto child = tracer->start_span("child", {.parent = parent->context()});
  child->end();
  child->end();
  child->set_attribute("late", 1);  // ignored after end
  parent->end();
  auto spans = exporter_->finished_spans();
  ASSERT_EQ(spans.size(), 2u);
  // Spans are exported in the order they end, so the child, which ended first, comes first.
  EXPECT_EQ(spans[0].name, "child");
  EXPECT_TRUE(spans[0].attributes.empty());
  EXPECT_EQ(spans[0].context.trace_id, spans[1].context.trace_id);
  ASSERT_TRUE(spans[0].parent.has_value());
  EXPECT_EQ(spans[0].parent->span_id, spans[1].context.span_id);
  EXPECT_FALSE(spans[1].parent.has_value());
}

// The tracer is fetched while no provider is set, so its spans do not record. The same tracer
// object later records through a provider installed afterwards.
TEST(TracerWithoutProvider, RecordsNothingAndFollowsLaterProvider) {
  set_tracer_provider(nullptr);
  auto tracer = get_tracer("tazu-inference");
  auto span = tracer->start_span("chat x");
  EXPECT_FALSE(span->is_recording());
  span->set_attribute("k", "v");
  span->end();

  auto provider = std::make_shared<TracerProvider>();
  auto exporter = std::make_shared<InMemorySpanExporter>();
  provider->add_span_processor(exporter);
  set_tracer_provider(provider);
  tracer->start_span("chat y")->end();
  set_tracer_provider(nullptr);
  ASSERT_EQ(exporter->finished_spans().size(), 1u);
  EXPECT_EQ(exporter->finished_spans()[0].name, "chat y");
}

}  // namespace
}  // namespace tazu::otel
