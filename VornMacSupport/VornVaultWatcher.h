#pragma once

// Watches one folder tree with inotify and reports each batch of changes as
// absolute paths.
//
// - Recursive: every folder below the root gets its own watch, including
//   folders created or moved in later (a new folder is reported itself, so
//   files made in it before its watch existed are not missed). Symbolic
//   links are not followed.
// - A move inside the tree (IN_MOVED_FROM and IN_MOVED_TO with one cookie)
//   reports both paths, old then new, in one batch and the pair through
//   onMove; the watches of a moved folder follow it.
// - A lost event queue (IN_Q_OVERFLOW) or a deleted or moved root turns the
//   batch into the root's path alone: the caller has to rescan.
// - Coalescing: the first change after a quiet period is reported at once;
//   later changes within the 50 ms latency are gathered into the next batch.
// - Changes made before start are not reported. After stop no callback runs.
// - A folder that cannot be watched (most often: the user's inotify watch
//   limit is reached) is logged and reported through the watch-failure
//   callback with the folder and the system's reason; its changes are
//   missed until a later start.
//
// GUI thread only: the inotify descriptor is read from the Qt event loop of
// the thread that called start. Callbacks may stop or release the watcher.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vornsupport {

class VornVaultWatcher {
public:
    using ChangeCallback = std::function<void(const QStringList& paths)>;
    using MoveCallback = std::function<void(const QString& oldPath, const QString& newPath)>;
    using WatchFailureCallback = std::function<void(const QString& folder, const QString& reason)>;
    // inotify_add_watch's signature; answers the watch or -1 with errno set.
    using AddWatch = std::function<int(int fd, const char* path, uint32_t mask)>;

    static constexpr int latencyMilliseconds = 50;

    VornVaultWatcher();
    ~VornVaultWatcher();
    VornVaultWatcher(const VornVaultWatcher&) = delete;
    VornVaultWatcher& operator=(const VornVaultWatcher&) = delete;

    // Stops an earlier watch first. False when the root cannot be watched.
    bool start(const QString& root, ChangeCallback onChange, MoveCallback onMove);
    void stop();

    // Kept across starts; called for every folder whose watch failed, also
    // from inside start. Unlike the other callbacks it must not stop or
    // release the watcher.
    void setWatchFailureCallback(WatchFailureCallback onFailure);
    // Tests replace the system call to simulate a full watch limit.
    void setAddWatch(AddWatch addWatch);

private:
    struct State;
    std::unique_ptr<State> state_;
    std::shared_ptr<int> alive_; // expires with the watcher; guards callbacks
};

} // namespace vornsupport
