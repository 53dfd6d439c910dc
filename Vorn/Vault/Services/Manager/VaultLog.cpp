#include "Vorn/Vault/Services/Manager/VaultLog.h"

#include "VornCore/Base/Log.h"
#include "VornCore/JSON/JSONError.h"
#include "VornCore/Vault/VaultError.h"

#include <functional>

namespace vorn::VaultLog {

namespace {

std::string_view kindName(VaultError::Kind kind) {
    switch (kind) {
    case VaultError::Kind::keyFolderMissing:
        return "keyFolderMissing";
    case VaultError::Kind::keyFolderProtected:
        return "keyFolderProtected";
    case VaultError::Kind::fileNotFound:
        return "fileNotFound";
    case VaultError::Kind::fileAlreadyExists:
        return "fileAlreadyExists";
    case VaultError::Kind::operationFailed:
        return "operationFailed";
    case VaultError::Kind::invalidPath:
        return "invalidPath";
    case VaultError::Kind::permissionDenied:
        return "permissionDenied";
    case VaultError::Kind::invalidLocation:
        return "invalidLocation";
    case VaultError::Kind::vaultNotInitialized:
        return "vaultNotInitialized";
    }
    return "operationFailed";
}

std::string_view fileName(const char* path) {
    std::string_view p(path);
    const auto slash = p.find_last_of('/');
    return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

// The category's entry and its printed line; the entry only when enabled.
void write(Category category, Log::Level level, const std::function<std::string()>& entry,
           const std::string& printed) {
    if (Log::isEnabled(level))
        Log::write(subsystem, name(category), level, entry());
    Log::print(printed);
}

std::string printedLine(std::string_view emoji, Category category, const QString& message) {
    std::string line(emoji);
    line += " [Vault] ";
    line += name(category);
    line += " - ";
    line += message.toStdString();
    return line;
}

// "<emoji> [<file>:<line>] <function> - <message><suffix>"
std::string locatedEntry(std::string_view emoji, const std::source_location& where, const QString& message,
                         const std::string& suffix = {}) {
    std::string text(emoji);
    text += " [";
    text += fileName(where.file_name());
    text += ':';
    text += std::to_string(where.line());
    text += "] ";
    text += functionName(where);
    text += " - ";
    text += message.toStdString();
    text += suffix;
    return text;
}

// The shared writer of info and warning.
void located(Log::Level level, std::string_view emoji, const QString& message, Category category,
             const std::source_location& where) {
    write(
        category, level, [&] { return locatedEntry(emoji, where, message); },
        printedLine(emoji, category, message));
}

} // namespace

ErrorInfo::ErrorInfo(const VaultError& error)
    : localizedDescription(error.errorDescription()),
      fullDescription(QString::fromUtf8(kindName(error.kind).data()) +
                      (error.kind == VaultError::Kind::vaultNotInitialized
                           ? QString()
                           : QStringLiteral("(\"") + error.payload + QStringLiteral("\")"))) {}

ErrorInfo::ErrorInfo(const JSONError& error)
    : localizedDescription(QString::fromStdString(error.message())),
      fullDescription(QString::fromStdString(error.message())) {}

std::string_view name(Category category) {
    switch (category) {
    case Category::vaultManager:
        return "VaultManager";
    case Category::smartRefactor:
        return "SmartRefactor";
    case Category::canvasFilter:
        return "CanvasFilter";
    case Category::fileSystemMonitor:
        return "FileSystemMonitor";
    case Category::brokenRefDetector:
        return "BrokenRefDetector";
    }
    return "VaultManager";
}

std::string functionName(const std::source_location& where) {
    std::string_view f(where.function_name());
    // Drop the parameter list: the parenthesised group that closes the text
    // (qualifiers such as " const" may follow it).
    const auto close = f.find_last_of(')');
    if (close != std::string_view::npos) {
        int depth = 0;
        for (std::size_t i = close + 1; i-- > 0;) {
            if (f[i] == ')')
                ++depth;
            else if (f[i] == '(' && --depth == 0) {
                f = f.substr(0, i);
                break;
            }
        }
    }
    // Drop the return type: everything up to the last space outside <> and ().
    int nesting = 0;
    for (std::size_t i = f.size(); i-- > 0;) {
        const char c = f[i];
        if (c == '>' || c == ')')
            ++nesting;
        else if (c == '<' || c == '(')
            --nesting;
        else if (c == ' ' && nesting == 0) {
            f = f.substr(i + 1);
            break;
        }
    }
    return std::string(f);
}

void success(const QString& message, Category category, std::source_location where) {
    write(
        category, Log::Level::info, [&] { return locatedEntry("✅", where, message); },
        printedLine("✅", category, message));
}

void info(const QString& message, Category category, std::source_location where) {
    located(Log::Level::info, "ℹ️", message, category, where);
}

// The platform's warning level is its error level.
void warning(const QString& message, Category category, std::source_location where) {
    located(Log::Level::error, "⚠️", message, category, where);
}

void error(const QString& message, const std::optional<ErrorInfo>& error, Category category,
           std::source_location where) {
    // The platform entry and the printed line both end in the error's text.
    const QString suffix = error ? QStringLiteral(" - Error: ") + error->localizedDescription : QString();
    write(
        category, Log::Level::error, [&] { return locatedEntry("❌", where, message, suffix.toStdString()); },
        printedLine("❌", category, message + suffix));
    if (error)
        Log::print("   Error details: " + error->fullDescription.toStdString());
}

void operationStarted(const QString& operation, Category category) {
    write(
        category, Log::Level::info, [&] { return "🚀 Starting: " + operation.toStdString(); },
        printedLine("🚀", category, QStringLiteral("Starting: ") + operation));
}

void operationCompleted(const QString& operation, std::optional<double> durationSeconds, Category category) {
    std::string duration;
    if (durationSeconds) {
        // Fixed three decimals, never the locale's decimal separator.
        duration = " in " + QString::number(*durationSeconds, 'f', 3).toStdString() + "s";
    }
    write(
        category, Log::Level::info, [&] { return "✅ Completed: " + operation.toStdString() + duration; },
        printedLine("✅", category,
                    QStringLiteral("Completed: ") + operation + QString::fromStdString(duration)));
}

void operationFailed(const QString& operation, const ErrorInfo& error, Category category) {
    const QString text = operation + QStringLiteral(" - ") + error.localizedDescription;
    write(
        category, Log::Level::error, [&] { return "❌ Failed: " + text.toStdString(); },
        printedLine("❌", category, QStringLiteral("Failed: ") + text));
}

} // namespace vorn::VaultLog
