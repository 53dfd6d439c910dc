#pragma once
// The engine's log records: a level, a target naming the part of the
// engine that writes them, and a message. Records go to one process-wide
// sink with a level filter; the default sink writes warnings and errors to
// standard error and drops the rest. Tests and applications swap the sink
// to collect or forward records.
//
// Threads: set_log_sink and the writers may be called from any thread; the
// sink is called under the log's mutex, one record at a time, and must not
// write records itself.

#include <functional>
#include <string>
#include <string_view>

namespace kivo {

// Ordered from the most to the least severe: a filter at Info admits Error,
// Warn and Info.
enum class LogLevel : int { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

struct LogRecord {
    LogLevel level = LogLevel::Info;
    std::string target;
    std::string message;
};

using LogSink = std::function<void(const LogRecord&)>;

// Replaces the sink and its filter; records above `max_level` are not built.
// An empty sink restores the default.
void set_log_sink(LogSink sink, LogLevel max_level);

// Whether a record of `level` would reach the sink: callers test it before
// building an expensive message.
[[nodiscard]] bool log_enabled(LogLevel level);

void log_record(LogLevel level, std::string_view target, std::string message);

} // namespace kivo
