#include "VornCore/Base/Log.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vorn {

namespace {

struct LogState {
    std::mutex mutex;
    Log::Sink sink;
    bool debugEnabled = [] {
        const char* v = std::getenv("VORN_LOG_DEBUG");
        return v != nullptr && std::strcmp(v, "0") != 0;
    }();
};

LogState& state() {
    static LogState s;
    return s;
}

// Platform-log entries go to standard error; printed lines (no subsystem,
// no category) to standard output, as a program's own prints do.
void writeToStandardStreams(const Log::Line& line) {
    std::string text;
    text.reserve(line.subsystem.size() + line.category.size() + line.message.size() + 16);
    if (!line.subsystem.empty() || !line.category.empty()) {
        text += '[';
        text += line.subsystem;
        text += ':';
        text += line.category;
        text += "] ";
        text += Log::levelName(line.level);
        text += ' ';
    }
    text += line.message;
    text += '\n';
    const bool printed = line.subsystem.empty() && line.category.empty();
    std::FILE* stream = printed ? stdout : stderr;
    std::fwrite(text.data(), 1, text.size(), stream);
    if (printed)
        std::fflush(stdout); // keep the order of lines across both streams
}

} // namespace

std::string_view Log::levelName(Level level) {
    switch (level) {
    case Level::debug:
        return "debug";
    case Level::info:
        return "info";
    case Level::defaultLevel:
        return "default";
    case Level::error:
        return "error";
    case Level::fault:
        return "fault";
    }
    return "default";
}

void Log::write(std::string_view subsystem, std::string_view category, Level level,
                std::string_view message) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (level == Level::debug && !s.debugEnabled)
        return;
    Line line{std::string(subsystem), std::string(category), level, std::string(message)};
    if (s.sink)
        s.sink(line);
    else
        writeToStandardStreams(line);
}

void Log::print(std::string_view message) {
    write({}, {}, Level::defaultLevel, message);
}

void Log::print(const QString& message) {
    print(message.toStdString());
}

bool Log::isEnabled(Level level) {
    if (level != Level::debug)
        return true;
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.debugEnabled;
}

void Log::setDebugEnabled(bool enabled) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.debugEnabled = enabled;
}

Log::Sink Log::setSink(Sink sink) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    Sink previous = std::move(s.sink);
    s.sink = std::move(sink);
    return previous;
}

} // namespace vorn
