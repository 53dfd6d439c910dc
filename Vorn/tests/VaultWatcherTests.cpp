// The support plug-in's vault watcher, reached through the application's
// loader, on real temporary folders.

#include "Vorn/Platform/SupportBundle.h"
#include "Vorn/Platform/VaultWatching.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

namespace vorn {
namespace {

constexpr int watcherTimeoutMs = 5000;

struct Recorder {
    std::vector<QStringList> batches;
    std::vector<std::pair<QString, QString>> moves;

    VaultWatching::ChangeHandler changes() {
        return [this](const QStringList& paths) { batches.push_back(paths); };
    }
    VaultWatching::MoveHandler moved() {
        return [this](const QString& from, const QString& to) { moves.emplace_back(from, to); };
    }
    bool saw(const QString& path) const {
        for (const QStringList& batch : batches)
            if (batch.contains(path))
                return true;
        return false;
    }
};

void write(const QString& path, const QByteArray& bytes = "x") {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

class VaultWatcherTests : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = QDir(dir.path()).canonicalPath();
        watcher = loadVaultWatcher();
        ASSERT_NE(watcher, nullptr) << "the support plug-in was not found beside the test executable";
    }

    QString at(const QString& relative) const { return root + QLatin1Char('/') + relative; }
    bool start(Recorder& recorder) {
        return watcher->startWithRoot(QUrl::fromLocalFile(root), recorder.changes(), recorder.moved());
    }

    QTemporaryDir dir;
    QString root;
    std::unique_ptr<VaultWatching> watcher;
};

TEST_F(VaultWatcherTests, ReportsChangedFilesButNothingFromBeforeTheStart) {
    write(at("before.md"));
    Recorder recorder;
    ASSERT_TRUE(start(recorder));
    write(at("after.md"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.saw(at("after.md")); }, watcherTimeoutMs));
    EXPECT_FALSE(recorder.saw(at("before.md")));
}

TEST_F(VaultWatcherTests, NewFoldersAreWatchedToo) {
    Recorder recorder;
    ASSERT_TRUE(start(recorder));
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Notes/Deep")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.saw(at("Notes")); }, watcherTimeoutMs));
    // Reported itself, so that files made before its watch are not missed;
    // its own sub-folder gets a watch as well.
    write(at("Notes/Deep/plan.md"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.saw(at("Notes/Deep/plan.md")); }, watcherTimeoutMs));
}

TEST_F(VaultWatcherTests, AMoveInsideTheTreeIsReportedAsOnePair) {
    write(at("a.md"));
    Recorder recorder;
    ASSERT_TRUE(start(recorder));
    ASSERT_TRUE(QFile::rename(at("a.md"), at("b.md")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.moves.empty(); }, watcherTimeoutMs));
    EXPECT_EQ(recorder.moves.front(), std::make_pair(at("a.md"), at("b.md")));
    // Both paths, old then new, in one batch.
    bool adjacent = false;
    for (const QStringList& batch : recorder.batches) {
        const qsizetype i = batch.indexOf(at("a.md"));
        adjacent = adjacent || (i >= 0 && i + 1 < batch.size() && batch[i + 1] == at("b.md"));
    }
    EXPECT_TRUE(adjacent);
}

TEST_F(VaultWatcherTests, WatchesFollowAMovedFolder) {
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Old/Inner")));
    Recorder recorder;
    ASSERT_TRUE(start(recorder));
    ASSERT_TRUE(QDir(root).rename(QStringLiteral("Old"), QStringLiteral("New")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.moves.empty(); }, watcherTimeoutMs));
    EXPECT_EQ(recorder.moves.front(), std::make_pair(at("Old"), at("New")));
    write(at("New/Inner/x.md"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.saw(at("New/Inner/x.md")); }, watcherTimeoutMs));
    EXPECT_FALSE(recorder.saw(at("Old/Inner/x.md")));
}

TEST_F(VaultWatcherTests, AFolderMovedInFromOutsideIsReportedAndWatched) {
    QTemporaryDir outside;
    ASSERT_TRUE(QDir(outside.path()).mkpath(QStringLiteral("Incoming/Sub")));
    Recorder recorder;
    ASSERT_TRUE(start(recorder));
    ASSERT_TRUE(QDir().rename(outside.path() + QStringLiteral("/Incoming"), at("Incoming")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.saw(at("Incoming")); }, watcherTimeoutMs));
    EXPECT_TRUE(recorder.moves.empty());
    write(at("Incoming/Sub/y.md"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.saw(at("Incoming/Sub/y.md")); }, watcherTimeoutMs));
}

TEST_F(VaultWatcherTests, ADeletedRootIsReportedAsTheRootAlone) {
    const QString watched = at("Vault");
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Vault")));
    write(watched + QStringLiteral("/n.md"));
    Recorder recorder;
    ASSERT_TRUE(watcher->startWithRoot(QUrl::fromLocalFile(watched + QLatin1Char('/')), recorder.changes(),
                                       recorder.moved()));
    ASSERT_TRUE(QDir(watched).removeRecursively());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !recorder.batches.empty() && recorder.batches.back() == QStringList{watched}; },
        watcherTimeoutMs));
}

TEST_F(VaultWatcherTests, AnOverflowedQueueIsReportedAsTheRoot) {
    QFile limit(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    ASSERT_TRUE(limit.open(QIODevice::ReadOnly));
    const int maxQueued = limit.readAll().trimmed().toInt();
    if (maxQueued <= 0 || maxQueued > 100000)
        GTEST_SKIP() << "inotify queue limit " << maxQueued << " is too large to overflow quickly";
    write(at("a.md"));
    write(at("b.md"));
    Recorder recorder;
    ASSERT_TRUE(start(recorder));
    // Alternating touches are never merged by the kernel; the event loop does
    // not run meanwhile, so the queue overflows.
    const QByteArray a = at("a.md").toUtf8(), b = at("b.md").toUtf8();
    for (int i = 0; i <= maxQueued; ++i)
        ASSERT_EQ(::utime((i % 2 ? a : b).constData(), nullptr), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.saw(root); }, watcherTimeoutMs));
    for (const QStringList& batch : recorder.batches)
        if (batch.contains(root)) {
            EXPECT_EQ(batch, QStringList{root});
        }
}

TEST_F(VaultWatcherTests, ABurstArrivesInFewBatches) {
    Recorder recorder;
    ASSERT_TRUE(start(recorder));
    for (int i = 0; i < 40; ++i)
        write(at(QStringLiteral("n%1.md").arg(i)));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (int i = 0; i < 40; ++i)
                if (!recorder.saw(at(QStringLiteral("n%1.md").arg(i))))
                    return false;
            return true;
        },
        watcherTimeoutMs));
    EXPECT_LE(recorder.batches.size(), 3u);
}

TEST_F(VaultWatcherTests, ARestartedOrStoppedWatcherNeverCallsAnEarlierHandler) {
    QTemporaryDir second;
    const QString secondRoot = QDir(second.path()).canonicalPath();
    Recorder first, later;
    ASSERT_TRUE(start(first));
    ASSERT_TRUE(watcher->startWithRoot(QUrl::fromLocalFile(secondRoot), later.changes(), later.moved()));
    write(at("old-root.md"));
    write(secondRoot + QStringLiteral("/new-root.md"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return later.saw(secondRoot + QStringLiteral("/new-root.md")); },
                                watcherTimeoutMs));

    // A stopped watcher stays silent; a second watcher on the same folder
    // shows when the change has been delivered.
    watcher->stop();
    watcher->stop(); // harmless
    auto witness = loadVaultWatcher();
    Recorder seen;
    ASSERT_TRUE(witness->startWithRoot(QUrl::fromLocalFile(secondRoot), seen.changes(), seen.moved()));
    const size_t laterBatches = later.batches.size();
    write(secondRoot + QStringLiteral("/after-stop.md"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.saw(secondRoot + QStringLiteral("/after-stop.md")); },
                                watcherTimeoutMs));
    QCoreApplication::processEvents();
    EXPECT_TRUE(first.batches.empty());
    EXPECT_EQ(later.batches.size(), laterBatches);
}

TEST_F(VaultWatcherTests, AHandlerMayReleaseItsWatcher) {
    bool called = false;
    ASSERT_TRUE(watcher->startWithRoot(QUrl::fromLocalFile(root), [&](const QStringList&) {
        called = true;
        watcher.reset();
    }));
    write(at("a.md"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return called; }, watcherTimeoutMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(watcher, nullptr);
}

TEST_F(VaultWatcherTests, AMissingRootDoesNotStart) {
    Recorder recorder;
    EXPECT_FALSE(watcher->startWithRoot(QUrl::fromLocalFile(at("missing")), recorder.changes()));
    EXPECT_FALSE(watcher->startWithRoot(QUrl(), recorder.changes()));
}

TEST(SupportBundleTests, WithoutThePlugInOnlyItsFeaturesAreOff) {
    QTemporaryDir empty;
    SupportBundle::setPlugInsFolder(empty.path());
    EXPECT_EQ(loadVaultWatcher(), nullptr);
    EXPECT_EQ(SupportBundle::findClass("VornVaultWatcher", "VornVaultWatching"), nullptr);
    SupportBundle::setPlugInsFolder(empty.path() + QStringLiteral("/missing"));
    EXPECT_EQ(SupportBundle::plugInsFolder(), std::nullopt);
    EXPECT_EQ(loadVaultWatcher(), nullptr);
    SupportBundle::setPlugInsFolder(std::nullopt);
    EXPECT_NE(loadVaultWatcher(), nullptr);
}

TEST(SupportBundleTests, AClassAnswersOnlyItsOwnInterface) {
    EXPECT_NE(SupportBundle::findClass("VornVaultWatcher", "VornVaultWatching"), nullptr);
    EXPECT_EQ(SupportBundle::findClass("VornVaultWatcher", "VornVaultPanelPresenting"), nullptr);
    EXPECT_EQ(SupportBundle::findClass("NoSuchClass", "VornVaultWatching"), nullptr);
}

TEST(SupportBundleTests, AFileThatIsNoPlugInIsRefused) {
    QTemporaryDir folder;
    write(folder.path() + QLatin1Char('/') + QString::fromUtf8(SupportBundle::fileName), "not a library");
    SupportBundle::setPlugInsFolder(folder.path());
    EXPECT_EQ(loadVaultWatcher(), nullptr);
    SupportBundle::setPlugInsFolder(std::nullopt);
}

} // namespace
} // namespace vorn
