/*
 * Builds the message and debug data of invoker errors and renders them as text. prepare() turns
 * the constructor arguments into a "[class] message" text and a debug record; the record can hold
 * the class name, the wrapped error's type and message, and a causes-first traceback built with
 * cause_of and report_line. str() and repr() pick between that debug dump and the bare message
 * through a mode that can be set on the error itself or process-wide under a mutex.
 * register_invoker_error_class derives a subclass's code, default message and abstract flag from
 * its base.
 */
#include "tazu/inference/exceptions/base_invoker_error.hpp"

#include <mutex>
#include <tuple>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/library_error.hpp"
#include "tazu/core/logger_manager.hpp"
#include "tazu/core/text_forms.hpp"
#include "tazu/inference/exceptions/detail/json_truth.hpp"
#include "tazu/inference/exceptions/raw_error.hpp"

namespace tazu::inference::exceptions {

namespace {

const core::Logger& logger() {
  static const core::Logger log = core::LoggerManager().get_logger("tazu_inference.exceptions.exceptions");
  return log;
}

// Process-wide text mode shared by every invoker error without its own mode; the mutex guards the
// string because set_class_str_mode and class_str_mode may run on different threads.
struct ClassStrMode {
  std::mutex mutex;
  std::string mode = "verbose";
};
ClassStrMode& class_mode() {
  static ClassStrMode m;
  return m;
}

// The cause of an error, from the library's own cause slot or a nested exception.
std::exception_ptr cause_of(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const core::Exception& e) {
    // The library's own cause slot wins over a nested exception when both are set.
    if (e.cause()) return e.cause();
    if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e)) return nested->nested_ptr();
  } catch (const std::nested_exception& e) {
    return e.nested_ptr();
  } catch (...) {
  }
  return nullptr;
}

std::string report_line(const std::exception_ptr& error) {
  std::string name = qualified_type_name(error);
  // Drops the 9-character "builtins." prefix, so a name like "builtins.ValueError" is shown as
  // "ValueError".
  if (name.rfind("builtins.", 0) == 0) name.erase(0, 9);
  std::string text = error_text(error);
  std::string line = text.empty() ? name : name + ": " + text;
  return line + "\n";
}

// Caps the cause walk in _format_traceback so a long or cyclic cause chain cannot loop forever.
constexpr std::size_t kMaxChainDepth = 32;

}  // namespace

struct BaseInvokerError::Prepared {
  std::string message;
  std::string class_name;
  DebugInfo debug_info;
};

const InvokerErrorClassInfo& BaseInvokerError::class_info() {
  static const InvokerErrorClassInfo info{"BaseInvokerError", "", "An error occurred during model invocation.", true};
  return info;
}

BaseInvokerError::BaseInvokerError(InvokerErrorArgs args) : BaseInvokerError(class_info(), std::move(args)) {}

BaseInvokerError::BaseInvokerError(PositionalArgs positional, InvokerErrorArgs args)
    : BaseInvokerError(class_info(), prepare(class_info(), &positional.values, std::move(args))) {}

BaseInvokerError::BaseInvokerError(const InvokerErrorClassInfo& info, InvokerErrorArgs args)
    : BaseInvokerError(info, prepare(info, nullptr, std::move(args))) {}

BaseInvokerError::BaseInvokerError(const InvokerErrorClassInfo& info, PositionalArgs positional,
                                   InvokerErrorArgs args)
    : BaseInvokerError(info, prepare(info, &positional.values, std::move(args))) {}

BaseInvokerError::BaseInvokerError(const InvokerErrorClassInfo& info, Prepared prepared)
    : core::BaseError(std::move(prepared.message), std::move(prepared.debug_info)),
      info_(&info),
      class_name_(std::move(prepared.class_name)) {}

BaseInvokerError::Prepared BaseInvokerError::prepare(const InvokerErrorClassInfo& info,
                                                     const std::vector<std::optional<std::string>>* positional,
                                                     InvokerErrorArgs args) {
  std::string message = std::move(args.message);
  std::optional<std::string> class_name = std::move(args.class_name);
  // Positional arguments override the keyword message and class name only when they are given.
  if (positional) {
    std::tie(message, class_name) = _handle_positional_args(*positional, std::move(message), std::move(class_name));
  }
  // _infer_class_name always returns empty, so without an explicit class_name the message gets no
  // "[name] " prefix.
  std::string name = class_name ? std::move(*class_name) : _infer_class_name();
  // An empty message falls back to the class default; e.g. name "X" with no message gives "[X] An
  // error occurred during model invocation." for the base class.
  if (message.empty()) message = info.default_message;
  if (!name.empty()) message = "[" + name + "] " + message;

  Prepared out{std::move(message), std::move(name), DebugInfo::object()};
  // A debug_info that is not a JSON object is replaced by an empty object.
  DebugInfo entries = args.debug_info.is_object() ? args.debug_info : DebugInfo::object();
  out.debug_info = build_debug_info(out.class_name, args.error, entries);
  return out;
}

std::pair<std::string, std::optional<std::string>> BaseInvokerError::_handle_positional_args(
    const std::vector<std::optional<std::string>>& args, std::string message, std::optional<std::string> class_name) {
  if (args.empty()) return {std::move(message), std::move(class_name)};
  logger().warning(
      "Passing class_name as first positional argument will be removed in v0.7. Use keyword arguments instead.");
  // With one argument it becomes the class name, even when it is empty (nullopt), and the keyword
  // message is kept.
  if (args.size() == 1) return {std::move(message), args[0]};
  if (args.size() == MAX_POSITIONAL_ARGS) {
    // With the maximum count, the first argument is the class name and the second replaces the
    // message unless it is empty; any other count throws.
    return {args[1] ? *args[1] : std::move(message), args[0]};
  }
  throw core::TypeError("BaseInvokerError() takes at most " + std::to_string(MAX_POSITIONAL_ARGS) +
                        " positional arguments but " + std::to_string(args.size()) + " were given.");
}

std::string BaseInvokerError::_infer_class_name() {
  // Nothing records the chain of active calls: class names travel explicitly
  // with every call, so there is never a candidate and the result is empty.
  return "";
}

std::string BaseInvokerError::_indent_continuation_lines(const Json& value) {
  std::string text = core::py::str(value);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    // Continuation lines get four spaces so multi-line values stay indented under their "  key: "
    // line in verbose().
    if (c == '\n') out += "    ";
  }
  return out;
}

std::optional<std::string> BaseInvokerError::_format_traceback(const std::exception_ptr& error) {
  if (!error) return std::nullopt;
  std::vector<std::exception_ptr> chain{error};
  // Walks from the error to its root cause, following cause_of until none is left or
  // kMaxChainDepth entries are collected.
  while (chain.size() < kMaxChainDepth) {
    auto cause = cause_of(chain.back());
    if (!cause) break;
    chain.push_back(cause);
  }
  std::string out;
  // Prints the root cause first and the given error last, joining them with the "direct cause"
  // separator.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!out.empty()) out += "\nThe above exception was the direct cause of the following exception:\n\n";
    out += report_line(*it);
  }
  return out;
}

DebugInfo BaseInvokerError::build_debug_info(const std::string& class_name, const std::exception_ptr& error,
                                             const DebugInfo& entries) {
  DebugInfo info = entries.is_object() ? entries : DebugInfo::object();
  auto it = info.find("class_name");
  // A caller-supplied class_name is kept only when it is truthy; an absent or falsy one is
  // overwritten.
  if (it == info.end() || !detail::truthy(*it)) info["class_name"] = class_name;
  // Without an error the record carries only the entries and class_name; error_type,
  // original_message and traceback are added only when an error is given.
  if (!error) return info;
  info["error_type"] = error_type_name(error);
  info["original_message"] = error_text(error);
  if (auto tb = _format_traceback(error); tb && !tb->empty()) info["traceback"] = *tb;
  return info;
}

DebugInfo BaseInvokerError::_build_debug_info(const std::exception_ptr& error, const DebugInfo& entries) const {
  return build_debug_info(class_name_, error, entries);
}

std::string BaseInvokerError::verbose() const {
  std::string out = std::string(type_name()) + ": " + message();
  const auto& info = debug_info();
  if (!info.is_object() || info.empty()) return out;
  out += "\nDebug Info:\n";
  bool first = true;
  for (const auto& [key, value] : info.items()) {
    if (!first) out += "\n";
    first = false;
    out += "  " + key + ": " + _indent_continuation_lines(value);
  }
  return out;
}

// An error's own mode, when set, overrides the process-wide mode.
std::string BaseInvokerError::str_mode() const { return own_str_mode_ ? *own_str_mode_ : class_str_mode(); }

void BaseInvokerError::set_class_str_mode(std::string_view mode) {
  auto& m = class_mode();
  std::lock_guard lock(m.mutex);
  m.mode = std::string(mode);
}

std::string BaseInvokerError::class_str_mode() {
  auto& m = class_mode();
  std::lock_guard lock(m.mutex);
  return m.mode;
}

void BaseInvokerError::_warn_if_verbose() const {
  if (str_mode() != core::to_string(ErrorStrMode::VERBOSE)) return;
  // The atomic exchange makes the warning fire at most once per error object, even when str() and
  // repr() are both called.
  if (_verbose_warned.exchange(true)) return;
  logger().warning(
      "`str()` and `repr()` of invoker errors currently return the verbose debug dump and will return only the "
      "clean message in v0.7. Use `.verbose()` to get the debug dump explicitly.");
}

std::string BaseInvokerError::str() const {
  _warn_if_verbose();
  if (str_mode() == core::to_string(ErrorStrMode::VERBOSE)) return verbose();
  return message();
}

std::string BaseInvokerError::repr() const {
  _warn_if_verbose();
  if (str_mode() == core::to_string(ErrorStrMode::VERBOSE)) return verbose();
  // Clean mode gives a constructor-like form such as Type('message').
  return std::string(type_name()) + "(" + core::py::repr(message()) + ")";
}

namespace detail {

InvokerErrorClassInfo register_invoker_error_class(std::string_view name, std::optional<std::string_view> own_code,
                                                   std::optional<std::string_view> own_default_message,
                                                   bool declared_abstract, const InvokerErrorClassInfo& base) {
  InvokerErrorClassInfo info;
  info.name = std::string(name);
  info.default_message = own_default_message ? std::string(*own_default_message) : base.default_message;
  info.abstract = declared_abstract;
  // Abstract classes may inherit the base code silently, even an empty one, and never trigger the
  // warning.
  if (declared_abstract) {
    info.code = own_code ? std::string(*own_code) : base.code;
    return info;
  }
  if (own_code && !own_code->empty()) {
    info.code = std::string(*own_code);
    return info;
  }
  // A concrete class without a usable code inherits the base code only when it gave none; an
  // explicitly empty code gets UNKNOWN_ERROR_CODE even if the base has one.
  info.code = (!own_code && !base.code.empty()) ? base.code : std::string(UNKNOWN_ERROR_CODE);
  logger().warning(info.name + " does not define a `code`. Using " + info.code +
                   ". Define a `code` such as `TAZU-INF-<NAME>` to make this error identifiable.");
  // After the warning, the class is marked abstract.
  info.abstract = true;
  return info;
}

}  // namespace detail

}  // namespace tazu::inference::exceptions
