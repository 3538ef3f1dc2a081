/*
 * Holds the two steps every attribute writer of the setter ends with: turning a JSON value into
 * one compact text checked against the byte limit, and writing that text onto the span. The
 * per-part guard calls the serializer on each part alone, so one oversized part is skipped with a
 * warning. The content writer serializes the whole array again, and a failure there drops the
 * attribute.
 */
#include "tazu/inference/observability/lm_span_attribute_setter.hpp"

#include <exception>
#include <string>
#include <utility>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/text_forms.hpp"

namespace tazu::inference::observability {

LMSpanAttributeSetter::LMSpanAttributeSetter(core::Logger logger) : _logger(std::move(logger)) {}

std::string LMSpanAttributeSetter::_serialize_json(const Json& content,
                                                   std::optional<std::size_t> max_attribute_bytes) {
  // Non-finite numbers are refused so that an attribute is always valid JSON.
  std::string text = core::py::json_dumps(
      content, {.separators = std::pair<std::string, std::string>{",", ":"}, .ensure_ascii = false, .allow_nan = false});
  // The check counts bytes of the UTF-8 text, not characters: with ensure_ascii off, "é" takes two
  // bytes, so a 10-byte limit admits five of them. No limit means no check, and a limit of 0
  // refuses any text, since even "[]" is 2 bytes.
  if (max_attribute_bytes && text.size() > *max_attribute_bytes) {
    throw core::ValueError("Serialized trace content exceeds the configured attribute size limit.");
  }
  return text;
}

void LMSpanAttributeSetter::_set_content_attribute(otel::Span& span, std::string_view attribute,
                                                   const LMTraceContentConfig& config, const Json& content) const {
  // A null value or an empty array returns before serializing, so a category whose parts were all
  // skipped leaves no attribute rather than "[]".
  if (content.is_null() || content.empty()) return;
  try {
    std::string text = _serialize_json(content, config.max_attribute_bytes);
    span.set_attribute(attribute, std::move(text));
  } catch (const std::exception&) {
    const auto failure = std::current_exception();
    if (core::is_cancellation(failure)) throw;
    _logger.exception("Failed to serialize optional LM trace content for " + std::string(attribute) + ".", failure);
  }
}

}  // namespace tazu::inference::observability
