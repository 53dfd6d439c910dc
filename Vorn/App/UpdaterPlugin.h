#pragma once

// The application's side of the update-checker plug-in
// (Vorn/Platform/VornUpdaterInterface.h): load it at start-up and ask it to
// start, forward "Check for Updates…" to it. A missing or unusable plug-in
// never stops the application: each failure prints one line
// "Updater unavailable: <reason>" and the feature stays off.
//
// Plug-ins load only from the application's install folder (the folder of
// the executable); tests give a folder of their own.
//
// `UpdaterPlugin` keeps the started instance for as long as it lives (the
// application's lives for the process), or nothing after a failure, so a
// later check tries the whole load again. GUI thread only.

#include "Vorn/Platform/VornUpdaterInterface.h"

#include <QString>
#include <expected>
#include <functional>
#include <optional>

namespace vorn {

namespace UpdaterPluginReason {
inline constexpr const char* noPlugInsFolder = "app has no PlugIns directory";
inline constexpr const char* bundleMissing = "plugin bundle is missing or invalid";
inline constexpr const char* principalClassInvalid = "plugin principal class is invalid";
inline constexpr const char* noStartUpdater = "plugin does not implement startUpdater";
inline constexpr const char* noCheckForUpdates = "plugin does not implement checkForUpdates";
} // namespace UpdaterPluginReason

inline constexpr const char* updaterPluginFileName = "VornUpdaterPlugin.so";

// Loads the plug-in from the folder (none: the application has no install
// folder) and answers its principal class, or the reason it cannot.
std::expected<const VornUpdaterPluginClass*, QString> loadUpdaterPlugin(const std::optional<QString>& folder);

class UpdaterPlugin {
public:
    using Loader = std::function<std::expected<const VornUpdaterPluginClass*, QString>()>;
    using Printer = std::function<void(const QString& line)>;

    // Over the install folder, printing to standard output.
    UpdaterPlugin();
    UpdaterPlugin(Loader loader, Printer printer);
    ~UpdaterPlugin();
    UpdaterPlugin(const UpdaterPlugin&) = delete;
    UpdaterPlugin& operator=(const UpdaterPlugin&) = delete;

    void startUpdaterPlugin();
    void checkForUpdates();
    bool isStarted() const { return instance_ != nullptr; }

private:
    void fail(const QString& reason) const;

    Loader loader_;
    Printer printer_;
    const VornUpdaterPluginClass* class_ = nullptr;
    void* instance_ = nullptr;
};

} // namespace vorn
