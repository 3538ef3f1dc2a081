// The recorded state of one span: what a span processor or exporter receives.
// Read it in tests through the in-memory exporter:
//   const otel::SpanData& s = exporter->finished_spans().front();
//   EXPECT_EQ(s.name, "chat gpt-4.1");
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tazu/otel/attribute.hpp"

namespace tazu::otel {

enum class SpanKind { Internal, Server, Client, Producer, Consumer };
enum class StatusCode { Unset, Ok, Error };

using TraceId = std::array<std::uint8_t, 16>;
using SpanId = std::array<std::uint8_t, 8>;

// Identity of a span, passed explicitly as the parent of a child span.
struct SpanContext {
  TraceId trace_id{};
  SpanId span_id{};
  bool is_valid() const;
  std::string trace_id_hex() const;
  std::string span_id_hex() const;
};

struct SpanEvent {
  std::string name;
  Attributes attributes;
  std::chrono::system_clock::time_point timestamp;
};

struct InstrumentationScope {
  std::string name;
  std::string version;
};

struct SpanData {
  std::string name;
  SpanKind kind = SpanKind::Internal;
  SpanContext context;
  std::optional<SpanContext> parent;
  InstrumentationScope scope;
  Attributes attributes;
  std::vector<SpanEvent> events;
  StatusCode status = StatusCode::Unset;
  std::string status_description;
  std::chrono::system_clock::time_point start_time;
  std::chrono::system_clock::time_point end_time;
};

}  // namespace tazu::otel
