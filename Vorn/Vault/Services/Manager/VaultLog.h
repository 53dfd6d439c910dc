#pragma once

// The log of the Vault side: the Vault manager, change monitoring, reference
// refactoring and repair.
//
// Each call writes two things through the program's Log:
//  - one entry under the subsystem "com.vorn.vault" and the component's
//    category, carrying the call site:
//      success/info   "✅ [<file>:<line>] <function> - <message>"   (info level)
//      warning        "⚠️ [<file>:<line>] <function> - <message>"   (error level)
//      error          "❌ [<file>:<line>] <function> - <message>[ - Error: <description>]"
//      started        "🚀 Starting: <name>"
//      completed      "✅ Completed: <name>[ in <seconds, 3 decimals>s]"
//      failed         "❌ Failed: <name> - <description>"
//    The entry is built only when its level is enabled. Only the last path
//    component of the source file is written.
//  - one printed line, always: "<emoji> [Vault] <category> - <message>"
//    (error with an error adds a second line "   Error details: <full description>").
//
// Stateless apart from the Log's own sink; any thread.

#include <QString>
#include <optional>
#include <source_location>
#include <string_view>

namespace vorn {

struct VaultError;
struct JSONError;

namespace VaultLog {

inline constexpr std::string_view subsystem = "com.vorn.vault";

enum class Category { vaultManager, smartRefactor, canvasFilter, fileSystemMonitor, brokenRefDetector };

// "VaultManager", "SmartRefactor", "CanvasFilter", "FileSystemMonitor", "BrokenRefDetector".
std::string_view name(Category category);

// What an error contributes to a log line: the user-facing text and the
// developer's full description.
struct ErrorInfo {
    QString localizedDescription;
    QString fullDescription;

    ErrorInfo(QString localized, QString full)
        : localizedDescription(std::move(localized)), fullDescription(std::move(full)) {}
    // A plain message is both texts.
    ErrorInfo(const QString& message) : localizedDescription(message), fullDescription(message) {}
    ErrorInfo(const char* message) : ErrorInfo(QString::fromUtf8(message)) {}
    ErrorInfo(const VaultError& error);
    ErrorInfo(const JSONError& error);
};

void success(const QString& message, Category category = Category::vaultManager,
             std::source_location where = std::source_location::current());
void info(const QString& message, Category category = Category::vaultManager,
          std::source_location where = std::source_location::current());
void warning(const QString& message, Category category = Category::vaultManager,
             std::source_location where = std::source_location::current());
void error(const QString& message, const std::optional<ErrorInfo>& error = std::nullopt,
           Category category = Category::vaultManager,
           std::source_location where = std::source_location::current());
void operationStarted(const QString& operation, Category category = Category::vaultManager);
void operationCompleted(const QString& operation, std::optional<double> durationSeconds = std::nullopt,
                        Category category = Category::vaultManager);
void operationFailed(const QString& operation, const ErrorInfo& error,
                     Category category = Category::vaultManager);

// The function name of a call site as logged: the qualified name without
// return type and parameters ("vorn::VaultManager::saveCanvas").
std::string functionName(const std::source_location& where);

} // namespace VaultLog

} // namespace vorn
