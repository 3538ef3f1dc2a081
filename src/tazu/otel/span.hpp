// One traced operation. Set attributes while it runs, record a failure, then
// end it (the destructor ends a span that is still open).
//   auto span = tracer->start_span("chat gpt-4.1", {.kind = otel::SpanKind::Client});
//   span->set_attribute("gen_ai.request.model", "gpt-4.1");
//   span->record_exception(std::current_exception()); span->set_status(otel::StatusCode::Error);
// A span belongs to one call: use it from one coroutine (not thread-safe).
#pragma once
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#include "tazu/otel/span_data.hpp"
#include "tazu/otel/span_processor.hpp"

namespace tazu::otel {

class Span {
 public:
  // A span that records nothing (what a tracer gives without a provider).
  Span() = default;
  Span(SpanData data, std::vector<std::shared_ptr<SpanProcessor>> processors);
  ~Span();
  Span(const Span&) = delete;
  Span& operator=(const Span&) = delete;

  bool is_recording() const noexcept { return recording_ && !ended_; }
  const SpanContext& context() const noexcept { return data_.context; }
  const std::string& name() const noexcept { return data_.name; }

  void set_attribute(std::string_view key, AttributeValue value);
  void set_attribute(std::string_view key, const char* value) { set_attribute(key, std::string(value)); }
  void set_attribute(std::string_view key, double value) { set_attribute(key, AttributeValue(value)); }
  void set_attribute(std::string_view key, std::string_view value) { set_attribute(key, AttributeValue(std::string(value))); }
  void set_attribute(std::string_view key, const std::string& value) { set_attribute(key, AttributeValue(value)); }
  void set_attribute(std::string_view key, bool value) { set_attribute(key, AttributeValue(value)); }
  void set_attribute(std::string_view key, int value) { set_attribute(key, AttributeValue(std::int64_t{value})); }
  void set_attribute(std::string_view key, long value) { set_attribute(key, AttributeValue(std::int64_t{value})); }
  void set_attribute(std::string_view key, long long value) { set_attribute(key, AttributeValue(std::int64_t{value})); }
  void set_attributes(const Attributes& attributes);
  void add_event(std::string_view name, Attributes attributes = {});
  // Adds an "exception" event with "exception.type" and "exception.message".
  void record_exception(const std::exception_ptr& error);
  // Error status keeps its description; Ok and Unset drop it. Once Ok, a span
  // stays Ok.
  void set_status(StatusCode code, std::string_view description = {});
  // Ends the span once; later calls do nothing.
  void end();

 private:
  SpanData data_;
  std::vector<std::shared_ptr<SpanProcessor>> processors_;
  bool recording_ = false;
  bool ended_ = false;
};

}  // namespace tazu::otel
