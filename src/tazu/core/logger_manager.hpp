// Named loggers over spdlog, and a capture that tests read.
// Every module or invoker takes its logger by name once and writes one finished
// line per call:
//   auto log = core::LoggerManager().get_logger("tazu_inference.lm_invoker");
//   log.info("Invoking model gpt-4.1");
//   core::LogCapture capture;  // in a test: capture.records() holds each line
#pragma once
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace spdlog {
class logger;
}

namespace tazu::core {

enum class LogLevel { Debug, Info, Warning, Error };

// A named logger. Cheap to copy; safe to use from any thread.
class Logger {
 public:
  explicit Logger(std::shared_ptr<spdlog::logger> impl);

  const std::string& name() const;
  void debug(std::string_view message) const;
  void info(std::string_view message) const;
  void warning(std::string_view message) const;
  void error(std::string_view message) const;
  // An error line followed by the exception's kind and message.
  void exception(std::string_view message, const std::exception_ptr& error) const;
  void log(LogLevel level, std::string_view message) const;

 private:
  std::shared_ptr<spdlog::logger> impl_;
};

// The logger factory. Built without arguments; every instance hands out the
// same process-wide loggers, so a name always means one logger.
class LoggerManager {
 public:
  LoggerManager() = default;
  Logger get_logger(std::string_view name) const;
  // The level below which records are dropped (default Info, or the value of
  // the TAZU_LOG_LEVEL environment variable: debug, info, warning, error).
  static void set_level(LogLevel level);
};

struct LogRecord {
  std::string logger;
  LogLevel level;
  std::string message;
};

// While alive, records every line written by any logger at or above Debug.
// Several captures may be alive at once; each sees the lines of its lifetime.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogRecord> records() const;
  // True when some record's message contains `text`.
  bool contains(std::string_view text) const;
  // All captured messages joined by newlines: handy for "appears nowhere" checks.
  std::string text() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tazu::core
