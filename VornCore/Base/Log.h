#pragma once

// The program's log: one line per message on stderr, tagged with the
// subsystem and category that stand in for the platform's unified logging;
// printed lines (`print`) go to stdout.
//
// Line format: "[<subsystem>:<category>] <level> <message>\n", where level is
// one of "debug", "info", "default", "error", "fault". Debug lines are off
// unless the environment variable VORN_LOG_DEBUG is set (to anything but "0")
// or a test turns them on. Tests may swap the sink to capture lines.
//
// Thread-safe: the sink and the debug switch are guarded by one mutex.

#include <functional>
#include <string>
#include <string_view>

class QString;

namespace vorn {

class Log {
public:
    enum class Level { debug, info, defaultLevel, error, fault };

    struct Line {
        std::string subsystem;
        std::string category;
        Level level;
        std::string message;
    };

    using Sink = std::function<void(const Line&)>;

    // A logger of one subsystem and category, cheap to copy.
    class Category {
    public:
        Category(std::string_view subsystem, std::string_view category)
            : subsystem_(subsystem), category_(category) {}
        void debug(std::string_view message) const {
            Log::write(subsystem_, category_, Level::debug, message);
        }
        void info(std::string_view message) const { Log::write(subsystem_, category_, Level::info, message); }
        void notice(std::string_view message) const {
            Log::write(subsystem_, category_, Level::defaultLevel, message);
        }
        void error(std::string_view message) const {
            Log::write(subsystem_, category_, Level::error, message);
        }
        bool isDebugEnabled() const { return Log::isEnabled(Level::debug); }
        const std::string& subsystem() const { return subsystem_; }
        const std::string& category() const { return category_; }

    private:
        std::string subsystem_;
        std::string category_;
    };

    static void write(std::string_view subsystem, std::string_view category, Level level,
                      std::string_view message);
    static bool isEnabled(Level level);
    static void setDebugEnabled(bool enabled);

    // Replaces the sink; returns the previous one. An empty sink restores the
    // standard streams.
    static Sink setSink(Sink sink);

    // A message without subsystem or category (for example the undo manager's
    // own "↩️ VornUndoManager: ..." lines): written to stdout exactly as given.
    static void print(std::string_view message);
    static void print(const QString& message);
    static void print(const char* message) { print(std::string_view(message)); }

    static std::string_view levelName(Level level);
};

// Swaps the log sink for the lifetime of the object (tests).
class ScopedLogCapture {
public:
    explicit ScopedLogCapture(Log::Sink sink) : previous_(Log::setSink(std::move(sink))) {}
    ~ScopedLogCapture() { Log::setSink(std::move(previous_)); }
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

private:
    Log::Sink previous_;
};

} // namespace vorn
