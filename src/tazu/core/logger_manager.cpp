/*
 * Backs named loggers with one process-wide registry. Every logger writes to a shared stderr
 * console sink, which filters by the configured level, and to a capture sink that copies each
 * record into every live LogCapture. Loggers themselves pass all levels, so captures see debug
 * lines even when the console hides them. A LogCapture registers its own locked record buffer when
 * constructed and unregisters it when destroyed; only records written in between reach it.
 */
#include "tazu/core/logger_manager.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "tazu/core/exceptions.hpp"

namespace tazu::core {

// Shared between one LogCapture and the capture sink, so the sink can append while the capture
// copies; the mutex guards records.
struct LogCapture::State {
  mutable std::mutex mutex;
  std::vector<LogRecord> records;
};

namespace {

spdlog::level::level_enum to_spdlog(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return spdlog::level::debug;
    case LogLevel::Info: return spdlog::level::info;
    case LogLevel::Warning: return spdlog::level::warn;
    case LogLevel::Error: return spdlog::level::err;
  }
  // Reached only for a value outside the four enumerators.
  return spdlog::level::info;
}

LogLevel from_spdlog(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace:
    case spdlog::level::debug: return LogLevel::Debug;
    case spdlog::level::info: return LogLevel::Info;
    case spdlog::level::warn: return LogLevel::Warning;
    // Any other spdlog level, such as critical, folds into Error.
    default: return LogLevel::Error;
  }
}

// Fans every record out to the live captures.
class CaptureSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  void add(const std::shared_ptr<LogCapture::State>& s) {
    std::lock_guard lock(captures_mutex_);
    captures_.push_back(s);
  }
  void remove(const std::shared_ptr<LogCapture::State>& s) {
    std::lock_guard lock(captures_mutex_);
    captures_.erase(std::remove(captures_.begin(), captures_.end(), s), captures_.end());
  }

 protected:
  // spdlog calls this with the sink's own mutex held. Holding captures_mutex_ while appending
  // makes an add or remove wait for the record in flight, and each state's mutex keeps a reader
  // from seeing a half-appended vector.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    std::lock_guard lock(captures_mutex_);
    for (auto& c : captures_) {
      std::lock_guard state_lock(c->mutex);
      c->records.push_back({std::string(msg.logger_name.begin(), msg.logger_name.end()),
                            from_spdlog(msg.level),
                            std::string(msg.payload.begin(), msg.payload.end())});
    }
  }
  void flush_() override {}

 private:
  std::mutex captures_mutex_;
  std::vector<std::shared_ptr<LogCapture::State>> captures_;
};

struct Registry {
  std::mutex mutex;
  std::shared_ptr<spdlog::sinks::sink> console;
  // One capture sink for the whole process is attached to every logger when it is created, so
  // captures made later still receive lines from older loggers.
  std::shared_ptr<CaptureSink> capture = std::make_shared<CaptureSink>();
  spdlog::level::level_enum level = spdlog::level::info;
  std::vector<std::shared_ptr<spdlog::logger>> loggers;

  Registry() {
    console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    console->set_pattern("%Y-%m-%d %H:%M:%S.%e %^%l%$ [%n] %v");
    // Unrecognised values, including "info", keep the default info level.
    if (const char* env = std::getenv("TAZU_LOG_LEVEL")) {
      std::string v(env);
      if (v == "debug") level = spdlog::level::debug;
      if (v == "warning") level = spdlog::level::warn;
      if (v == "error") level = spdlog::level::err;
    }
    console->set_level(level);
  }
};

Registry& registry() {
  // Function-local static: it is built on first use with thread-safe initialisation, so the
  // environment variable is read only once.
  static Registry r;
  return r;
}

}  // namespace

Logger::Logger(std::shared_ptr<spdlog::logger> impl) : impl_(std::move(impl)) {}

const std::string& Logger::name() const { return impl_->name(); }
void Logger::debug(std::string_view m) const { log(LogLevel::Debug, m); }
void Logger::info(std::string_view m) const { log(LogLevel::Info, m); }
void Logger::warning(std::string_view m) const { log(LogLevel::Warning, m); }
void Logger::error(std::string_view m) const { log(LogLevel::Error, m); }

void Logger::log(LogLevel level, std::string_view message) const {
  // Captures see every level; the console sink filters by the configured level.
  impl_->log(to_spdlog(level), spdlog::string_view_t(message.data(), message.size()));
}

// Produces a single Error record: the message, then on a new line the kind and message, e.g. "Call
// failed\nValueError: Invalid value."; a null error logs the message alone.
void Logger::exception(std::string_view message, const std::exception_ptr& error) const {
  std::string line(message);
  if (error) {
    line += "\n";
    line += exception_type_name(error);
    line += ": ";
    line += exception_message(error);
  }
  log(LogLevel::Error, line);
}

Logger LoggerManager::get_logger(std::string_view name) const {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  std::string key(name);
  // The lookup runs under the registry lock, so two threads asking for the same new name end up
  // with the same logger.
  for (auto& l : r.loggers) {
    if (l->name() == key) return Logger(l);
  }
  auto logger = std::make_shared<spdlog::logger>(
      key, spdlog::sinks_init_list{r.console, r.capture});
  // Trace lets the logger pass every record on; the console sink applies the configured level
  // instead.
  logger->set_level(spdlog::level::trace);
  r.loggers.push_back(logger);
  return Logger(logger);
}

void LoggerManager::set_level(LogLevel level) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.level = to_spdlog(level);
  // Only the console is affected; captures keep receiving every level.
  r.console->set_level(r.level);
}

LogCapture::LogCapture() : state_(std::make_shared<State>()) {
  registry().capture->add(state_);
}

LogCapture::~LogCapture() { registry().capture->remove(state_); }

std::vector<LogRecord> LogCapture::records() const {
  std::lock_guard lock(state_->mutex);
  return state_->records;
}

bool LogCapture::contains(std::string_view text) const {
  std::lock_guard lock(state_->mutex);
  return std::any_of(state_->records.begin(), state_->records.end(),
                     [&](const LogRecord& r) { return r.message.find(text) != std::string::npos; });
}

std::string LogCapture::text() const {
  std::lock_guard lock(state_->mutex);
  std::string out;
  for (const auto& r : state_->records) {
    out += r.message;
    out += '\n';
  }
  return out;
}

}  // namespace tazu::core
