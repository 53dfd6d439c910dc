#pragma once

// Notices changes that other programs make to the open Vault's files and
// turns them into the system's reactions: a changed note is re-read and
// announced ("vornNoteContentChanged"), a deleted note is announced
// ("vornNoteDeleted"), a renamed or moved note has the references to it
// rewritten. What cannot be reconciled goes to the out-of-sync tracker.
//
// Sources: the support plug-in's vault watcher (batches of changed paths,
// the root alone for a rescan) and the presenter callbacks, which the
// watcher's move reports drive (a move inside the Vault, old and new URL).
// Both feed one queue of FileChangeEvent values, merged on arrival; the
// first queued change starts one 0.1 s timer, later changes join that batch
// and the timer is not restarted. The batch is then handled in queue order.
//
// The watcher also reports the application's own note writes; they are
// re-read and announced like any other change (the synced-document side
// tells them apart with VaultManager::isOwnNoteWrite).
//
// Threading: a QObject of the GUI thread; all state is touched there.
// Coroutines check after every suspension that the monitor still exists.
// The Vault manager, the reference rewriter and the tracker must outlive the
// monitor.

#include "Vorn/Platform/VaultWatching.h"
#include "Vorn/Vault/Services/Monitor/FileSystemMonitorChangeEvent.h"

#include <QDateTime>
#include <QObject>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QTimer;

namespace vorn {

class VaultManager;
class FileSystemMonitorVault;
class ReferenceIntegrity;
class NoteChangeNotificationCenter;
class OutOfSyncTracker;

class FileSystemMonitor : public QObject {
    Q_OBJECT

public:
    using WatcherFactory = std::function<std::unique_ptr<VaultWatching>()>;

    // On any view of a Vault. With `observeVault` the monitor starts and
    // stops itself as the Vault's isInitialized and isValid change (the
    // application's does). What it learns of notes changed by other programs
    // is posted to `notes`. The rewriter, the tracker and the centre outlive
    // the monitor.
    FileSystemMonitor(std::unique_ptr<FileSystemMonitorVault> vault, ReferenceIntegrity& smartRefactor,
                      OutOfSyncTracker& outOfSyncTracker, NoteChangeNotificationCenter& notes,
                      bool observeVault, QObject* parent = nullptr);
    ~FileSystemMonitor() override;

    const std::optional<QUrl>& presentedItemURL() const { return presentedItemURL_; }
    bool isMonitoring() const { return isMonitoring_; }
    const std::optional<QDateTime>& lastChangeDetected() const { return lastChangeDetected_; }
    OutOfSyncTracker& outOfSyncTracker() const { return outOfSyncTracker_; }
    const std::vector<FileChangeEvent>& pendingChanges() const { return pendingChanges_; }
    bool hasDebounceTask() const { return debounceActive_; }
    // Whether a watcher is held (while monitoring).
    bool hasWatcher() const { return watcher_ != nullptr; }

    static constexpr std::chrono::milliseconds debounceInterval{100};

    // Where each start gets a new watcher; by default the support plug-in.
    void setWatcherFactory(WatcherFactory factory);

    // Does nothing while monitoring.
    QCoro::Task<> startMonitoring();
    // Handles what is still queued, then stops both sources. Does nothing
    // while not monitoring.
    QCoro::Task<> stopMonitoring();

    // Presenter callbacks (any thread; the work moves to the GUI thread).
    void presentedSubitemDidMove(const QUrl& oldURL, const QUrl& newURL);
    void presentedSubitemDidChange(const QUrl& url);
    void presentedSubitemDidAppear(const QUrl& url);

    // Whether a path is a note (or, with isDirectory, a folder) the monitor cares about.
    bool isRelevantPath(const QUrl& url, bool isDirectory) const;

    // Adds an event under the merge rules and starts the batch timer if none runs.
    void enqueueChange(FileChangeEvent event);
    // Takes the whole queue and handles it in order.
    QCoro::Task<> processPendingChanges();
    QCoro::Task<> handleChange(FileChangeEvent event);
    QCoro::Task<> handleFileRename(QUrl from, QUrl to);
    QCoro::Task<> handleFileMove(QUrl from, QUrl to);

signals:
    void isMonitoringChanged(bool isMonitoring);
    void lastChangeDetectedChanged(const std::optional<QDateTime>& lastChangeDetected);

private:
    void setupObservers();
    void setIsMonitoring(bool value);
    void watcherReported(const QUrl& root, const QStringList& paths);
    void watchFailed(const QString& folderPath, const QString& reason);
    void startDebounce();
    void cancelDebounce();
    // The note's text, reading up to three times 0.1 s apart; handles the
    // final failure itself.
    QCoro::Task<> handleModified(FileChangeEvent event);
    void handleDeleted(const FileChangeEvent& event);
    QCoro::Task<> rewriteReferences(QUrl from, QUrl to, bool isMove);

    std::unique_ptr<FileSystemMonitorVault> vault_;
    ReferenceIntegrity& smartRefactor_;
    OutOfSyncTracker& outOfSyncTracker_;
    NoteChangeNotificationCenter& notes_;
    std::optional<QUrl> presentedItemURL_;
    bool isMonitoring_ = false;
    std::optional<QDateTime> lastChangeDetected_;
    std::vector<FileChangeEvent> pendingChanges_;
    QTimer* debounceTimer_; // owned as a child
    bool debounceActive_ = false;
    std::unique_ptr<VaultWatching> watcher_;
    WatcherFactory watcherFactory_;
};

} // namespace vorn
