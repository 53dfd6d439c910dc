#include "kivo-common/log.h"

#include <atomic>
#include <iostream>
#include <mutex>

namespace kivo {

namespace {

std::mutex g_log_mutex;
LogSink g_log_sink;                                                 // guarded by g_log_mutex
std::atomic<int> g_log_max_level{static_cast<int>(LogLevel::Warn)}; // also read without it

const char* log_level_name(LogLevel level) {
    switch (level) {
    case LogLevel::Error:
        return "ERROR";
    case LogLevel::Warn:
        return "WARN";
    case LogLevel::Info:
        return "INFO";
    case LogLevel::Debug:
        return "DEBUG";
    case LogLevel::Trace:
        return "TRACE";
    }
    return "LOG";
}

} // namespace

void set_log_sink(LogSink sink, LogLevel max_level) {
    std::lock_guard lock(g_log_mutex);
    if (sink) {
        g_log_sink = std::move(sink);
        g_log_max_level.store(static_cast<int>(max_level));
    } else {
        g_log_sink = nullptr;
        g_log_max_level.store(static_cast<int>(LogLevel::Warn));
    }
}

bool log_enabled(LogLevel level) {
    return static_cast<int>(level) <= g_log_max_level.load();
}

void log_record(LogLevel level, std::string_view target, std::string message) {
    if (!log_enabled(level)) {
        return;
    }
    std::lock_guard lock(g_log_mutex);
    const LogRecord record{level, std::string(target), std::move(message)};
    if (g_log_sink) {
        g_log_sink(record);
        return;
    }
    std::cerr << log_level_name(level) << ' ' << record.target << ": " << record.message << '\n';
}

} // namespace kivo
