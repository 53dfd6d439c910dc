#include "Vorn/Platform/VaultWatching.h"
#include "Vorn/Vault/Services/Manager/ReferenceIntegrity.h"
#include "Vorn/Vault/Services/Manager/VaultItem.h"
#include "Vorn/Vault/Services/Monitor/FileSystemMonitor.h"
#include "Vorn/Vault/Services/Monitor/FileSystemMonitorNotifications.h"
#include "Vorn/Vault/Services/Monitor/FileSystemMonitorVault.h"
#include "Vorn/Vault/Services/Monitor/OutOfSyncTracker.h"
#include "VornCore/Base/Log.h"

#include "EventLoopTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vorn {
namespace {

using testing::run;
using Type = FileChangeEvent::ChangeType;
constexpr int timeoutMs = 5000;

class FakeVault : public FileSystemMonitorVault {
public:
    bool initialized = true;
    bool valid = true;
    std::optional<QUrl> root;
    std::optional<QUrl> canvasStorage;
    std::vector<VaultError> errors;
    int announcements = 0;

    bool isInitialized() const override { return initialized; }
    bool isValid() const override { return valid; }
    std::optional<QUrl> vaultPath() const override { return root; }
    std::optional<QUrl> canvasStorageDirectory() const override { return canvasStorage; }
    FileType fileType(const QUrl& url) const override {
        if (QFileInfo(url.toLocalFile()).isDir())
            return FileType::folder;
        const QString extension = QFileInfo(url.toLocalFile()).suffix().toLower();
        if (extension == QStringLiteral("md") || extension == QStringLiteral("markdown") ||
            extension == QStringLiteral("txt"))
            return FileType::note;
        return FileType::other;
    }
    void setLastError(const VaultError& error) override { errors.push_back(error); }
    void announceChange() override { ++announcements; }
};

class FakeRefactor : public ReferenceIntegrity {
public:
    std::vector<std::pair<QUrl, QUrl>> renames;
    std::expected<RefactorResult, RefactorError> answer = RefactorResult{};

    QCoro::Task<std::expected<RefactorResult, RefactorError>>
    refactorFileRename(QUrl oldPath, QUrl newPath, CanvasStateAccess*) override {
        renames.emplace_back(oldPath, newPath);
        co_return answer;
    }
};

// A watcher the test drives by hand.
class FakeWatcher : public VaultWatching {
public:
    struct Shared {
        int starts = 0;
        int stops = 0;
        bool refuse = false;
        ChangeHandler onChange;
        MoveHandler onMove;
        WatchFailureHandler onFailure;
    };
    explicit FakeWatcher(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    bool startWithRoot(const QUrl&, ChangeHandler onChange, MoveHandler onMove) override {
        ++shared_->starts;
        if (shared_->refuse)
            return false;
        shared_->onChange = std::move(onChange);
        shared_->onMove = std::move(onMove);
        return true;
    }
    void stop() override { ++shared_->stops; }
    void setWatchFailureHandler(WatchFailureHandler onFailure) override {
        shared_->onFailure = std::move(onFailure);
    }

private:
    std::shared_ptr<Shared> shared_;
};

struct Announcements {
    std::vector<std::pair<QUrl, QString>> changed;
    std::vector<QUrl> deleted;
    QMetaObject::Connection a, b;
    Announcements() {
        auto& center = NoteChangeNotificationCenter::defaultCenter();
        a = QObject::connect(
            &center, &NoteChangeNotificationCenter::vornNoteContentChanged,
            [this](const QUrl& path, const QString& text) { changed.emplace_back(path, text); });
        b = QObject::connect(&center, &NoteChangeNotificationCenter::vornNoteDeleted,
                             [this](const QUrl& path) { deleted.push_back(path); });
    }
    ~Announcements() {
        QObject::disconnect(a);
        QObject::disconnect(b);
    }
};

struct CapturedLog {
    std::vector<std::string> messages;
    ScopedLogCapture capture{[this](const Log::Line& line) {
        if (line.category == "FileSystemMonitor")
            messages.push_back(line.message);
    }};
    bool contains(std::string_view text) const {
        return std::any_of(messages.begin(), messages.end(),
                           [&](const std::string& m) { return m.find(text) != std::string::npos; });
    }
};

class FileSystemMonitorTests : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = QDir(dir.path()).canonicalPath() + QStringLiteral("/Vault");
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Notes")));
        auto fake = std::make_unique<FakeVault>();
        fake->root = QUrl::fromLocalFile(root);
        fake->canvasStorage = QUrl::fromLocalFile(dir.path() + QStringLiteral("/Sidecar/Canvases"));
        vault = fake.get();
        monitor = std::make_unique<FileSystemMonitor>(std::move(fake), refactor, tracker, false);
        monitor->setWatcherFactory([this] { return std::make_unique<FakeWatcher>(watcher); });
    }

    QUrl at(const QString& relative) const { return QUrl::fromLocalFile(root + QLatin1Char('/') + relative); }
    void write(const QString& relative, const QByteArray& bytes) {
        const QString path = root + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    void start() {
        run(monitor->startMonitoring());
        ASSERT_TRUE(monitor->isMonitoring());
    }
    bool waitForIdle() {
        return QTest::qWaitFor(
            [&] { return monitor->pendingChanges().empty() && !monitor->hasDebounceTask(); }, timeoutMs);
    }

    QTemporaryDir dir;
    QString root;
    FakeVault* vault = nullptr;
    FakeRefactor refactor;
    OutOfSyncTracker tracker;
    std::shared_ptr<FakeWatcher::Shared> watcher = std::make_shared<FakeWatcher::Shared>();
    std::unique_ptr<FileSystemMonitor> monitor;
};

TEST_F(FileSystemMonitorTests, RelevantPaths) {
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/Outside")));
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/Outside/secret.md"),
                            root + QStringLiteral("/Notes/link.md")));
    // A folder link out of the Vault, with a real note behind it.
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/Outside"), root + QStringLiteral("/Notes/escape")));
    {
        QFile real(dir.path() + QStringLiteral("/Outside/real.md"));
        ASSERT_TRUE(real.open(QIODevice::WriteOnly));
    }
    const std::tuple<QString, bool, bool> table[] = {
        {QStringLiteral("Notes/Plan.md"), false, true},
        {QStringLiteral("Notes/PLAN.MD"), false, true},
        {QStringLiteral("Plan.md"), false, true},
        {QStringLiteral("Canvases/Plan.md"), false, false},
        {QStringLiteral(".trash/Plan.md"), false, false},
        {QStringLiteral("node_modules/x/Plan.md"), false, false},
        {QStringLiteral("Notes/.Plan.md"), false, false},
        {QStringLiteral("Notes/Plan.markdown"), false, false},
        {QStringLiteral("Notes/Plan.txt"), false, false},
        {QStringLiteral("Notes/link.md"), false, false}, // a dangling link out of the Vault
        {QStringLiteral("Notes/escape/real.md"), false, false},
        {QStringLiteral("Notes/escape/gone.md"), false, false},
        {QStringLiteral("../Outside/x.md"), false, false},
        {QStringLiteral("Notes"), true, true},
        {QStringLiteral(""), true, true},
        {QStringLiteral("Canvases"), true, false},
        {QStringLiteral("Notes/.hidden"), true, false},
        {QStringLiteral("build"), true, false},
    };
    for (const auto& [relative, isDirectory, relevant] : table)
        EXPECT_EQ(monitor->isRelevantPath(at(relative), isDirectory), relevant) << relative.toStdString();
    vault->root.reset();
    EXPECT_FALSE(monitor->isRelevantPath(at(QStringLiteral("Notes/Plan.md")), false));
}

TEST_F(FileSystemMonitorTests, ModificationsOfOneNoteMergeIntoOneAnnouncement) {
    Announcements announced;
    write(QStringLiteral("Notes/a.md"), "first");
    monitor->enqueueChange(FileChangeEvent::make(Type::modified, at(QStringLiteral("Notes/a.md"))));
    monitor->enqueueChange(FileChangeEvent::make(Type::modified, at(QStringLiteral("Notes/b.md"))));
    write(QStringLiteral("Notes/a.md"), "second");
    monitor->enqueueChange(FileChangeEvent::make(Type::modified, at(QStringLiteral("Notes/a.md"))));
    ASSERT_EQ(monitor->pendingChanges().size(), 2u);
    EXPECT_EQ(monitor->pendingChanges()[0].path, at(QStringLiteral("Notes/b.md")));
    EXPECT_EQ(monitor->pendingChanges()[1].path, at(QStringLiteral("Notes/a.md")));
    EXPECT_TRUE(monitor->lastChangeDetected().has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !announced.changed.empty(); }, timeoutMs));
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(announced.changed.size(), 1u);
    EXPECT_EQ(announced.changed[0],
              std::make_pair(at(QStringLiteral("Notes/a.md")), QStringLiteral("second")));
}

TEST_F(FileSystemMonitorTests, RenamesAndDeletionsOfOnePathMerge) {
    const QUrl a = at(QStringLiteral("Notes/a.md")), b = at(QStringLiteral("Notes/b.md"));
    monitor->enqueueChange(FileChangeEvent::make(Type::renamed, a, b));
    monitor->enqueueChange(FileChangeEvent::make(Type::deleted, a));
    monitor->enqueueChange(FileChangeEvent::make(Type::renamed, a, b));
    ASSERT_EQ(monitor->pendingChanges().size(), 1u);
    EXPECT_EQ(monitor->pendingChanges()[0].type, Type::renamed);

    const QUrl c = at(QStringLiteral("Notes/c.md"));
    monitor->enqueueChange(FileChangeEvent::make(Type::deleted, c));
    monitor->enqueueChange(FileChangeEvent::make(Type::renamed, c, a));
    ASSERT_EQ(monitor->pendingChanges().size(), 2u);
    EXPECT_EQ(monitor->pendingChanges()[1].type, Type::renamed);
    EXPECT_EQ(monitor->pendingChanges()[1].path, c);

    // Irrelevant changes are dropped without a trace.
    monitor->enqueueChange(FileChangeEvent::make(Type::modified, at(QStringLiteral("Canvases/x.md"))));
    EXPECT_EQ(monitor->pendingChanges().size(), 2u);

    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(refactor.renames, (std::vector<std::pair<QUrl, QUrl>>{{a, b}, {c, a}}));
}

TEST_F(FileSystemMonitorTests, TheBatchTimerIsNotRestartedByLaterChanges) {
    Announcements announced;
    write(QStringLiteral("Notes/a.md"), "a");
    // Readable, so no batch is left waiting to retry a read when the test ends.
    write(QStringLiteral("Notes/b.md"), "b");
    monitor->enqueueChange(FileChangeEvent::make(Type::modified, at(QStringLiteral("Notes/a.md"))));
    EXPECT_TRUE(monitor->hasDebounceTask());
    // Keep adding changes: the first batch still fires.
    const QDeadlineTimer deadline(timeoutMs);
    int added = 0;
    while (announced.changed.empty() && !deadline.hasExpired()) {
        monitor->enqueueChange(FileChangeEvent::make(Type::modified, at(QStringLiteral("Notes/b.md"))));
        ++added;
        QTest::qWait(5);
    }
    EXPECT_FALSE(announced.changed.empty());
    EXPECT_GT(added, 0);
}

TEST_F(FileSystemMonitorTests, ANoteRenamedBetweenTextFilesHasItsReferencesRewritten) {
    CapturedLog log;
    const QUrl from = at(QStringLiteral("Notes/a.txt")), to = at(QStringLiteral("Notes/b.txt"));
    run(monitor->handleFileRename(from, to));
    EXPECT_EQ(refactor.renames, (std::vector<std::pair<QUrl, QUrl>>{{from, to}}));
    EXPECT_TRUE(log.contains("Handling file rename: a.txt \u2192 b.txt"));
    EXPECT_TRUE(log.contains("No references found to rename"));
    EXPECT_TRUE(tracker.outOfSyncItems().isEmpty());
}

TEST_F(FileSystemMonitorTests, AMovedFolderBecomesAnOutOfSyncItem) {
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Projects")));
    CapturedLog log;
    monitor->presentedSubitemDidMove(at(QStringLiteral("Projects")), at(QStringLiteral("Archive/Projects")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tracker.outOfSyncItems().isEmpty(); }, timeoutMs));
    const OutOfSyncItem item = *tracker.outOfSyncItems().cbegin();
    EXPECT_EQ(item.state, SyncState::renamed);
    EXPECT_EQ(item.path, at(QStringLiteral("Projects")));
    EXPECT_EQ(item.originalPath, at(QStringLiteral("Projects")));
    EXPECT_EQ(item.newPath, at(QStringLiteral("Archive/Projects")));
    EXPECT_TRUE(refactor.renames.empty());
    EXPECT_TRUE(monitor->pendingChanges().empty());
    EXPECT_TRUE(log.contains("File moved/renamed: Projects \u2192 Projects"));
}

TEST_F(FileSystemMonitorTests, RefactorOutcomesAreLoggedAndTracked) {
    const QUrl from = at(QStringLiteral("Notes/a.md")), to = at(QStringLiteral("Notes/b.md"));
    {
        CapturedLog log;
        run(monitor->handleFileMove(from, to));
        EXPECT_TRUE(log.contains("Handling file move: a.md \u2192 b.md"));
        EXPECT_FALSE(log.contains("No references found"));
    }
    tracker.insert(OutOfSyncItem::make(SyncState::renamed, from, from, to));
    tracker.insert(OutOfSyncItem::make(SyncState::deleted, to));
    {
        refactor.answer = std::unexpected(RefactorError{QStringLiteral("Canvas is locked")});
        CapturedLog log;
        run(monitor->handleFileMove(from, to));
        EXPECT_TRUE(log.contains("Smart Refactor failed for file move"));
        EXPECT_EQ(tracker.outOfSyncItems().size(), 3);
    }
    {
        RefactorResult updated;
        updated.updatedNodeCount = 3;
        updated.updatedCanvases = {at(QStringLiteral("c.json"))};
        refactor.answer = updated;
        CapturedLog log;
        run(monitor->handleFileRename(from, to));
        EXPECT_TRUE(log.contains("Smart Refactor updated 3 references in 1 canvases"));
        EXPECT_TRUE(tracker.outOfSyncItems().isEmpty());
    }
    {
        refactor.answer = std::unexpected(RefactorError{QStringLiteral("Canvas is locked")});
        CapturedLog log;
        run(monitor->handleFileRename(from, to));
        EXPECT_TRUE(log.contains("Smart Refactor failed for file rename"));
        ASSERT_EQ(tracker.outOfSyncItems().size(), 1);
        EXPECT_EQ(tracker.outOfSyncItems().cbegin()->state, SyncState::renamed);
    }
}

TEST_F(FileSystemMonitorTests, AReportedFolderQueuesItsNotes) {
    write(QStringLiteral("Notes/a.md"), "a");
    write(QStringLiteral("Notes/Deep/b.md"), "b");
    write(QStringLiteral("Notes/c.txt"), "c");
    write(QStringLiteral("Notes/node_modules/d.md"), "d");
    write(QStringLiteral("Canvases/outline.md"), "o");
    write(QStringLiteral("top.md"), "t");
    start();
    Announcements announced;
    watcher->onChange({root + QStringLiteral("/Notes")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return announced.changed.size() == 2; }, timeoutMs));
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(announced.changed.size(), 2u);

    // A rescan reports the root: every note of the Vault is re-read.
    announced.changed.clear();
    watcher->onChange({root});
    ASSERT_TRUE(QTest::qWaitFor([&] { return announced.changed.size() == 3; }, timeoutMs));
    ASSERT_TRUE(waitForIdle());
    std::vector<QUrl> paths;
    for (const auto& [path, text] : announced.changed)
        paths.push_back(path);
    std::sort(paths.begin(), paths.end(),
              [](const QUrl& x, const QUrl& y) { return x.toString() < y.toString(); });
    EXPECT_EQ(paths, (std::vector<QUrl>{at(QStringLiteral("Notes/Deep/b.md")),
                                        at(QStringLiteral("Notes/a.md")), at(QStringLiteral("top.md"))}));
}

TEST_F(FileSystemMonitorTests, AVanishedPathIsHandledAsDeleted) {
    start();
    Announcements announced;
    watcher->onChange({root + QStringLiteral("/Notes/gone.md")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !announced.deleted.empty(); }, timeoutMs));
    EXPECT_EQ(announced.deleted, std::vector<QUrl>{at(QStringLiteral("Notes/gone.md"))});
    ASSERT_EQ(tracker.outOfSyncItems().size(), 1);
    const OutOfSyncItem item = *tracker.outOfSyncItems().cbegin();
    EXPECT_EQ(item.state, SyncState::deleted);
    EXPECT_EQ(item.originalPath, std::nullopt);
    EXPECT_EQ(item.newPath, std::nullopt);
}

TEST_F(FileSystemMonitorTests, ANoteThatStaysUnreadableIsTrackedAndReported) {
    write(QStringLiteral("Notes/bad.md"), QByteArray("\xff\xfe\xfa not UTF-8"));
    Announcements announced;
    run(monitor->handleChange(FileChangeEvent::make(Type::modified, at(QStringLiteral("Notes/bad.md")))));
    EXPECT_TRUE(announced.changed.empty());
    ASSERT_EQ(tracker.outOfSyncItems().size(), 1);
    EXPECT_EQ(tracker.outOfSyncItems().cbegin()->state, SyncState::modified);
    ASSERT_EQ(vault->errors.size(), 1u);
    EXPECT_TRUE(vault->errors[0].errorDescription().startsWith(
        QStringLiteral("Operation failed: Cannot read bad.md: ")))
        << vault->errors[0].errorDescription().toStdString();
}

TEST_F(FileSystemMonitorTests, AReadNoteClearsItsItems) {
    write(QStringLiteral("Notes/a.md"), "text");
    tracker.insert(OutOfSyncItem::make(SyncState::modified, at(QStringLiteral("Notes/a.md"))));
    run(monitor->handleChange(FileChangeEvent::make(Type::modified, at(QStringLiteral("Notes/a.md")))));
    EXPECT_TRUE(tracker.outOfSyncItems().isEmpty());
}

TEST_F(FileSystemMonitorTests, StartingAndStopping) {
    CapturedLog log;
    start();
    EXPECT_EQ(monitor->presentedItemURL(), QUrl::fromLocalFile(root));
    EXPECT_TRUE(log.contains("Starting: Start file system monitoring"));
    EXPECT_TRUE(log.contains("File system monitoring started for " + root.toStdString()));
    const size_t lines = log.messages.size();
    run(monitor->startMonitoring()); // already monitoring: nothing at all
    EXPECT_EQ(log.messages.size(), lines);
    EXPECT_EQ(watcher->starts, 1);

    // Stopping handles what is queued first.
    write(QStringLiteral("Notes/a.md"), "queued");
    Announcements announced;
    bool announcedWhileMonitoring = false;
    auto connection = QObject::connect(&NoteChangeNotificationCenter::defaultCenter(),
                                       &NoteChangeNotificationCenter::vornNoteContentChanged,
                                       [&] { announcedWhileMonitoring = monitor->isMonitoring(); });
    monitor->enqueueChange(FileChangeEvent::make(Type::modified, at(QStringLiteral("Notes/a.md"))));
    run(monitor->stopMonitoring());
    QObject::disconnect(connection);
    EXPECT_EQ(announced.changed.size(), 1u);
    EXPECT_TRUE(announcedWhileMonitoring);
    EXPECT_FALSE(monitor->isMonitoring());
    EXPECT_EQ(monitor->presentedItemURL(), std::nullopt);
    EXPECT_EQ(watcher->stops, 1);
    EXPECT_TRUE(log.contains("Stop file system monitoring"));
}

TEST_F(FileSystemMonitorTests, WithoutAWatcherMonitoringStaysOff) {
    CapturedLog log;
    monitor->setWatcherFactory([] { return std::unique_ptr<VaultWatching>(); });
    run(monitor->startMonitoring());
    EXPECT_TRUE(log.contains("Starting: Start file system monitoring"));
    EXPECT_FALSE(monitor->isMonitoring());
    EXPECT_EQ(monitor->presentedItemURL(), std::nullopt);
    ASSERT_EQ(vault->errors.size(), 1u);
    EXPECT_EQ(vault->errors[0],
              VaultError::operationFailed(QStringLiteral("Cannot start the Vault filesystem watcher.")));

    watcher->refuse = true;
    monitor->setWatcherFactory([this] { return std::make_unique<FakeWatcher>(watcher); });
    run(monitor->startMonitoring());
    EXPECT_FALSE(monitor->isMonitoring());
    EXPECT_EQ(vault->errors.size(), 2u);
}

TEST_F(FileSystemMonitorTests, AFolderThatCannotBeWatchedIsLoggedAndReportedToTheVault) {
    start();
    ASSERT_TRUE(watcher->onFailure);
    CapturedLog log;
    watcher->onFailure(root + QStringLiteral("/Notes"),
                       QStringLiteral("the system's watch limit is reached"));
    EXPECT_TRUE(log.contains("Cannot watch " + (root + QStringLiteral("/Notes")).toStdString() +
                             " for changes: the system's watch limit is reached"));
    ASSERT_EQ(vault->errors.size(), 1u);
    EXPECT_EQ(vault->errors[0],
              VaultError::operationFailed(QStringLiteral("Changes in “%1” are not noticed: %2")
                                              .arg(root + QStringLiteral("/Notes"),
                                                   QStringLiteral("the system's watch limit is reached"))));
    EXPECT_TRUE(monitor->isMonitoring()); // the rest of the tree is still watched

    // A report after the monitor is gone reaches nothing.
    auto onFailure = watcher->onFailure;
    monitor.reset();
    onFailure(root, QStringLiteral("late"));
}

TEST_F(FileSystemMonitorTests, StartIsRefusedWithoutTheVaultsFolders) {
    {
        CapturedLog log;
        vault->canvasStorage.reset();
        run(monitor->startMonitoring());
        EXPECT_TRUE(log.contains("Cannot start monitoring: key folders not available"));
    }
    {
        CapturedLog log;
        vault->root.reset();
        run(monitor->startMonitoring());
        EXPECT_TRUE(log.contains("Cannot start monitoring: vault not initialized"));
    }
    EXPECT_FALSE(monitor->isMonitoring());
    EXPECT_EQ(watcher->starts, 0);
}

TEST_F(FileSystemMonitorTests, AWatcherOfAnEarlierVaultIsIgnored) {
    start();
    const VaultWatching::ChangeHandler earlier = watcher->onChange;
    run(monitor->stopMonitoring());
    const QString other = dir.path() + QStringLiteral("/Other");
    ASSERT_TRUE(QDir().mkpath(other));
    vault->root = QUrl::fromLocalFile(other);
    start();
    Announcements announced;
    earlier({other + QStringLiteral("/gone.md")});
    QCoreApplication::processEvents();
    EXPECT_TRUE(monitor->pendingChanges().empty());
    watcher->onChange({other + QStringLiteral("/gone.md")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !announced.deleted.empty(); }, timeoutMs));
}

TEST_F(FileSystemMonitorTests, TheVaultsFlagsStartAndStopAnObservingMonitor) {
    auto fake = std::make_unique<FakeVault>();
    fake->root = QUrl::fromLocalFile(root);
    fake->canvasStorage = vault->canvasStorage;
    FakeVault* observed = fake.get();
    FileSystemMonitor observing(std::move(fake), refactor, tracker, true);
    observing.setWatcherFactory([this] { return std::make_unique<FakeWatcher>(watcher); });
    emit observed->isInitializedChanged(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return observing.isMonitoring(); }, timeoutMs));
    emit observed->isValidChanged(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !observing.isMonitoring(); }, timeoutMs));
    emit observed->isValidChanged(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return observing.isMonitoring(); }, timeoutMs));
    run(observing.stopMonitoring());
}

TEST_F(FileSystemMonitorTests, AnAppearingItemMakesTheVaultReload) {
    monitor->presentedSubitemDidAppear(at(QStringLiteral("Notes/new.md")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return vault->announcements == 1; }, timeoutMs));
    EXPECT_TRUE(monitor->pendingChanges().empty());
}

// With the support plug-in's real watcher on the temporary Vault.
TEST_F(FileSystemMonitorTests, OutsideEditsAndRenamesReachTheSystem) {
    monitor->setWatcherFactory(&loadVaultWatcher);
    start();
    Announcements announced;
    write(QStringLiteral("Notes/plan.md"), "# Plan");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::find(announced.changed.begin(), announced.changed.end(),
                             std::make_pair(at(QStringLiteral("Notes/plan.md")), QStringLiteral("# Plan"))) !=
                   announced.changed.end();
        },
        timeoutMs));
    ASSERT_TRUE(
        QFile::rename(root + QStringLiteral("/Notes/plan.md"), root + QStringLiteral("/Notes/done.md")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !refactor.renames.empty(); }, timeoutMs));
    EXPECT_EQ(refactor.renames[0],
              std::make_pair(at(QStringLiteral("Notes/plan.md")), at(QStringLiteral("Notes/done.md"))));
    ASSERT_TRUE(waitForIdle());
    // The rename is no deletion.
    EXPECT_TRUE(announced.deleted.empty());
    run(monitor->stopMonitoring());
}

} // namespace
} // namespace vorn
