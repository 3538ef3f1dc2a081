// The base of every error extraction strategy: four resolution stages (the
// provider's error code, message patterns, HTTP status, qualified type name),
// each an extraction hook paired with a table. The first stage whose value is
// in its table builds the result. A provider strategy declares its tables and
// overrides the hooks that read its provider's errors:
//   class MyExtractionStrategy : public BaseExtractionStrategy { /* override tables and hooks */ };
//   std::exception_ptr e = MyExtractionStrategy().parse(raw, "OpenAILMInvoker");  // null: unrecognised
#pragma once
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tazu/core/json.hpp"
#include "tazu/inference/exceptions/base_invoker_error.hpp"
#include "tazu/inference/exceptions/extractor_strategy/error_factory.hpp"
#include "tazu/inference/exceptions/extractor_strategy/error_resolver_type.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

// A table key: a text (provider code, pattern, type name) or an integer status.
using MappingKey = std::variant<std::string, int>;
// An ordered table from key to factory; lookups compare keys by equality.
using ErrorMapping = std::vector<std::pair<MappingKey, ErrorFactory>>;

// One stage: its resolver type, the hook that extracts its value from a raw
// error (std::nullopt when the error carries nothing for it) and its table.
struct ResolutionStage {
  ErrorResolverType resolver_type;
  std::function<std::optional<Json>(const std::exception_ptr&)> extractor;
  const ErrorMapping* mapping = nullptr;
};

// Longest message, in bytes, that the message stage matches patterns against;
// the rest of a longer message is not looked at.
inline constexpr std::size_t MAX_PATTERN_MESSAGE_BYTES = 16 * 1024;

// Holds no state: one instance serves concurrent calls from any thread.
// Cancellation raised inside a hook is never swallowed.
class BaseExtractionStrategy {
 public:
  static constexpr std::string_view kClassName = "BaseExtractionStrategy";

  virtual ~BaseExtractionStrategy() = default;
  // Every subclass returns its own kClassName.
  virtual std::string_view class_name() const { return kClassName; }

  // The entry point: the error built for `class_name`, or null when no stage
  // resolves the raw error.
  virtual std::exception_ptr parse(const std::exception_ptr& error, const std::string& class_name) const;

  // Class-level tables. A subclass replaces one by overriding its accessor
  // with a static table of its own; nothing is merged with the base's.
  virtual const ErrorMapping& response_detail_mapping() const;
  virtual const ErrorMapping& message_pattern_mapping() const;
  // Default: one shared copy of HTTP_STATUS_TO_EXCEPTION_MAP().
  virtual const ErrorMapping& status_code_mapping() const;
  virtual const ErrorMapping& exception_mapping() const;
  // The factory used when no stage resolves; nullptr (the default) leaves the
  // error unresolved.
  virtual const ErrorFactory* default_error_factory() const { return nullptr; }

  virtual std::exception_ptr _run_resolution_stages(const std::exception_ptr& error,
                                                    const std::string& class_name) const;
  // A new list at every call: response detail, message pattern, status code,
  // exception name.
  virtual std::vector<ResolutionStage> _get_resolution_stages() const;
  // The first pattern of message_pattern_mapping() (in table order) that
  // matches the start of the message, case-insensitively; nullopt when none
  // does, and also when a pattern is invalid (later ones are not tried). A
  // pattern that exceeds the engine's work limits counts as no match.
  virtual std::optional<std::string> _match_message_pattern(const std::exception_ptr& error) const;
  // The provider's error code or type. Base: nullopt.
  virtual std::optional<std::string> _extract_response_detail(const std::exception_ptr& error) const;
  // The error's text form.
  virtual std::string _extract_message(const std::exception_ptr& error) const;
  // The HTTP status. Base: nullopt.
  virtual std::optional<int> _extract_status_code(const std::exception_ptr& error) const;
  // The qualified name of the error's own type (base types are not consulted).
  virtual std::string _extract_exception_name(const std::exception_ptr& error) const;
  // Looks the extracted value up in `mapping` and builds the error with the
  // extracted values as its debug entries; null for an empty or unknown value.
  virtual std::exception_ptr _map_error(const std::exception_ptr& error, const std::string& class_name,
                                        ErrorResolverType resolver_type, const ErrorMapping& mapping,
                                        const Json& extracted_values) const;
  // The one place where a resolved error is constructed.
  virtual std::exception_ptr _build_error(const ErrorFactory& error_factory, const std::exception_ptr& error,
                                          const std::string& class_name, const DebugInfo& debug_info) const;
};

}  // namespace tazu::inference::exceptions::extractor_strategy
