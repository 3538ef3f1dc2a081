#include "tazu/otel/span.hpp"

#include "tazu/core/exceptions.hpp"

namespace tazu::otel {

Span::Span(SpanData data, std::vector<std::shared_ptr<SpanProcessor>> processors)
    : data_(std::move(data)), processors_(std::move(processors)), recording_(true) {
  for (const auto& p : processors_) p->on_start(data_);
}

Span::~Span() { end(); }

void Span::set_attribute(std::string_view key, AttributeValue value) {
  if (is_recording()) data_.attributes.set(key, std::move(value));
}

void Span::set_attributes(const Attributes& attributes) {
  for (const auto& [k, v] : attributes) set_attribute(k, v);
}

void Span::add_event(std::string_view name, Attributes attributes) {
  if (!is_recording()) return;
  data_.events.push_back({std::string(name), std::move(attributes), std::chrono::system_clock::now()});
}

void Span::record_exception(const std::exception_ptr& error) {
  if (!is_recording() || !error) return;
  add_event("exception", {{"exception.type", core::exception_type_name(error)},
                          {"exception.message", core::exception_message(error)}});
}

void Span::set_status(StatusCode code, std::string_view description) {
  if (!is_recording() || data_.status == StatusCode::Ok) return;
  data_.status = code;
  data_.status_description = code == StatusCode::Error ? std::string(description) : std::string();
}

void Span::end() {
  if (!recording_ || ended_) return;
  ended_ = true;
  data_.end_time = std::chrono::system_clock::now();
  for (const auto& p : processors_) p->on_end(data_);
}

}  // namespace tazu::otel
