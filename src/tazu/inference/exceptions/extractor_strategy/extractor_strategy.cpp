/*
 * Runs a strategy's resolution stages in a fixed order over a raw error and builds the first error
 * a stage resolves. Each stage pairs an extraction hook with a table from a virtual accessor. The
 * hook's value is wrapped as a one-key JSON object named after the stage, looked up in the table,
 * and passed as debug entries to the factory it selects. An optional default factory covers errors
 * that no stage resolves.
 */
#include "tazu/inference/exceptions/extractor_strategy/extractor_strategy.hpp"

#include "tazu/core/exceptions.hpp"
#include "tazu/core/regex.hpp"
#include "tazu/core/utf8.hpp"
#include "tazu/inference/exceptions/detail/json_truth.hpp"
#include "tazu/inference/exceptions/extractor_strategy/http_status_map.hpp"
#include "tazu/inference/exceptions/raw_error.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

namespace {

const ErrorMapping& empty_mapping() {
  static const ErrorMapping table;
  return table;
}

// A text key matches only a JSON string equal to it, and an int key only an integer of the same
// value, so key 404 does not match "404". The unsigned branch rules out negative keys before
// widening.
bool key_matches(const MappingKey& key, const Json& value) {
  if (const auto* text = std::get_if<std::string>(&key)) {
    return value.is_string() && value.get_ref<const std::string&>() == *text;
  }
  const int number = std::get<int>(key);
  if (value.is_number_integer()) return value.get<std::int64_t>() == number;
  if (value.is_number_unsigned()) return number >= 0 && value.get<std::uint64_t>() == static_cast<std::uint64_t>(number);
  return false;
}

// The message cut to MAX_PATTERN_MESSAGE_BYTES at a code-point boundary.
std::string_view capped(std::string_view message) {
  if (message.size() <= MAX_PATTERN_MESSAGE_BYTES) return message;
  // Starts at the first excluded byte and steps back over UTF-8 continuation bytes (10xxxxxx).
  // With a cap of 16384, if byte 16384 continues a character that begins at 16383, the cut falls
  // at 16383 and the partial character is dropped.
  std::size_t end = MAX_PATTERN_MESSAGE_BYTES;
  while (end > 0 && (static_cast<unsigned char>(message[end]) & 0xC0) == 0x80) --end;
  return message.substr(0, end);
}

}  // namespace

// Empty by default, so a stage whose table accessor is not overridden resolves nothing.
const ErrorMapping& BaseExtractionStrategy::response_detail_mapping() const { return empty_mapping(); }
const ErrorMapping& BaseExtractionStrategy::message_pattern_mapping() const { return empty_mapping(); }
const ErrorMapping& BaseExtractionStrategy::exception_mapping() const { return empty_mapping(); }
const ErrorMapping& BaseExtractionStrategy::status_code_mapping() const {
  static const ErrorMapping copy = HTTP_STATUS_TO_EXCEPTION_MAP();
  return copy;
}

std::exception_ptr BaseExtractionStrategy::parse(const std::exception_ptr& error, const std::string& class_name) const {
  return _run_resolution_stages(error, class_name);
}

std::exception_ptr BaseExtractionStrategy::_run_resolution_stages(const std::exception_ptr& error,
                                                                  const std::string& class_name) const {
  for (const auto& stage : _get_resolution_stages()) {
    std::optional<Json> value;
    // A hook that throws a std::exception skips only its own stage. A cancellation is rethrown so
    // the whole call stops.
    try {
      value = stage.extractor(error);
    } catch (const std::exception&) {
      if (core::is_cancellation(std::current_exception())) throw;
      continue;
    }
    if (!value) continue;
    Json extracted = Json::object();
    // For example, {"status_code": 429}; this object becomes the debug entries of the built error.
    extracted[std::string(core::to_string(stage.resolver_type))] = std::move(*value);
    const ErrorMapping& mapping = stage.mapping ? *stage.mapping : empty_mapping();
    // The first stage that builds an error wins, and later stages are not run.
    if (auto built = _map_error(error, class_name, stage.resolver_type, mapping, extracted)) return built;
  }
  // Used only when a factory is given and it holds a function; it receives empty debug entries.
  if (const ErrorFactory* factory = default_error_factory(); factory && *factory) {
    return _build_error(*factory, error, class_name, DebugInfo::object());
  }
  return nullptr;
}

// The lambdas capture this, so the list must not outlive the strategy. The table pointers come
// from virtual accessors, so a subclass's tables are the ones used.
std::vector<ResolutionStage> BaseExtractionStrategy::_get_resolution_stages() const {
  auto text = [](std::optional<std::string> v) -> std::optional<Json> {
    if (!v) return std::nullopt;
    return Json(std::move(*v));
  };
  return {
      {ErrorResolverType::RESPONSE_DETAIL,
       [this, text](const std::exception_ptr& e) { return text(_extract_response_detail(e)); },
       &response_detail_mapping()},
      {ErrorResolverType::MESSAGE_PATTERN,
       [this, text](const std::exception_ptr& e) { return text(_match_message_pattern(e)); },
       &message_pattern_mapping()},
      {ErrorResolverType::STATUS_CODE,
       [this](const std::exception_ptr& e) -> std::optional<Json> {
         auto status = _extract_status_code(e);
         if (!status) return std::nullopt;
         return Json(*status);
       },
       &status_code_mapping()},
      {ErrorResolverType::EXCEPTION_NAME,
       [this](const std::exception_ptr& e) -> std::optional<Json> { return Json(_extract_exception_name(e)); },
       &exception_mapping()},
  };
}

std::optional<std::string> BaseExtractionStrategy::_match_message_pattern(const std::exception_ptr& error) const {
  try {
    const std::string message = _extract_message(error);
    const std::string_view subject = capped(message);
    for (const auto& [key, factory] : message_pattern_mapping()) {
      const auto* pattern = std::get_if<std::string>(&key);
      // A non-text key ends the scan with no match, and later patterns are not tried.
      if (!pattern) return std::nullopt;
      const core::Regex regex(*pattern, {.ignore_case = true});
      try {
        // Returns the pattern's own text, so _map_error finds that same row by equality.
        if (regex.match(subject)) return *pattern;
      } catch (const core::RegexLimitError&) {
        // Too much backtracking on this message: no match for this pattern.
      }
    }
  } catch (const std::exception&) {
    // Any other std::exception, whether from the message hook or a pattern, yields no match for
    // the whole table.
    if (core::is_cancellation(std::current_exception())) throw;
  }
  return std::nullopt;
}

std::optional<std::string> BaseExtractionStrategy::_extract_response_detail(const std::exception_ptr&) const {
  return std::nullopt;
}

std::string BaseExtractionStrategy::_extract_message(const std::exception_ptr& error) const {
  return error_text(error);
}

// With this default, the status stage extracts nothing, whatever status_code_mapping() holds.
std::optional<int> BaseExtractionStrategy::_extract_status_code(const std::exception_ptr&) const {
  return std::nullopt;
}

std::string BaseExtractionStrategy::_extract_exception_name(const std::exception_ptr& error) const {
  return qualified_type_name(error);
}

std::exception_ptr BaseExtractionStrategy::_map_error(const std::exception_ptr& error, const std::string& class_name,
                                                      ErrorResolverType resolver_type, const ErrorMapping& mapping,
                                                      const Json& extracted_values) const {
  const std::string key(core::to_string(resolver_type));
  auto it = extracted_values.find(key);
  if (it == extracted_values.end() || !exceptions::detail::truthy(*it)) return nullptr;
  for (const auto& [entry_key, factory] : mapping) {
    if (!key_matches(entry_key, *it)) continue;
    // A row without a factory stops the search, so a later row with the same key is never reached.
    if (!factory) return nullptr;
    return _build_error(factory, error, class_name, extracted_values);
  }
  return nullptr;
}

std::exception_ptr BaseExtractionStrategy::_build_error(const ErrorFactory& error_factory,
                                                        const std::exception_ptr& error,
                                                        const std::string& class_name,
                                                        const DebugInfo& debug_info) const {
  return error_factory(class_name, error, debug_info);
}

}  // namespace tazu::inference::exceptions::extractor_strategy
