#pragma once

// The vault watcher as the application uses it: a recursive watch of one
// folder tree that reports batches of changed absolute paths (the root's path
// alone when the caller must rescan) and, separately, moves inside the tree.
//
// `loadVaultWatcher()` makes a new watcher of the support plug-in, or answers
// null when the plug-in or its "VornVaultWatcher" class is missing. Tests
// implement the interface to drive the file system monitor by hand.
// GUI thread only; handlers run on the GUI thread and may stop or release
// the watcher.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

namespace vorn {

class VaultWatching {
public:
    using ChangeHandler = std::function<void(const QStringList& paths)>;
    using MoveHandler = std::function<void(const QString& oldPath, const QString& newPath)>;
    using WatchFailureHandler = std::function<void(const QString& folderPath, const QString& reason)>;

    virtual ~VaultWatching() = default;

    // Replaces any earlier watch; keeps the handlers until stop. `onMove` may
    // be empty. False when watching could not start.
    virtual bool startWithRoot(const QUrl& root, ChangeHandler onChange, MoveHandler onMove = {}) = 0;
    virtual void stop() = 0;
    // Called for each folder of the tree that could not be watched: changes
    // inside it go unseen. Kept until replaced; watchers that cannot fail
    // this way ignore it.
    virtual void setWatchFailureHandler(WatchFailureHandler onFailure) { (void)onFailure; }
};

std::unique_ptr<VaultWatching> loadVaultWatcher();

} // namespace vorn
