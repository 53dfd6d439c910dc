#include "Vorn/App/UpdaterPlugin.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vorn {
namespace {

// A plug-in table whose instance counts the messages it receives.
struct FakePlugin {
    static inline int created = 0;
    static inline int destroyed = 0;
    static inline int started = 0;
    static inline int checked = 0;
    static void reset() { created = destroyed = started = checked = 0; }
    static void* create() {
        ++created;
        static int instance = 0;
        return &instance;
    }
    static void destroy(void*) { ++destroyed; }
    static void start(void*) { ++started; }
    static void check(void*) { ++checked; }
};

const VornUpdaterPluginClass fullPlugin{VORN_UPDATER_ABI_VERSION, FakePlugin::create, FakePlugin::destroy,
                                        FakePlugin::start, FakePlugin::check};
const VornUpdaterPluginClass startOnly{VORN_UPDATER_ABI_VERSION, FakePlugin::create, FakePlugin::destroy,
                                       FakePlugin::start, nullptr};
const VornUpdaterPluginClass checkOnly{VORN_UPDATER_ABI_VERSION, FakePlugin::create, FakePlugin::destroy,
                                       nullptr, FakePlugin::check};

struct Harness {
    explicit Harness(std::expected<const VornUpdaterPluginClass*, QString> answer)
        : plugin(
              [this, answer] {
                  ++loads;
                  return answer;
              },
              [this](const QString& line) { lines.push_back(line); }) {
        FakePlugin::reset();
    }
    int loads = 0;
    QStringList lines;
    UpdaterPlugin plugin;
};

QString line(const char* reason) {
    return QStringLiteral("Updater unavailable: ") + QString::fromLatin1(reason);
}

TEST(UpdaterPluginTests, AStartedPluginIsStartedOnceAndChecksOnEachCommand) {
    Harness h(&fullPlugin);
    h.plugin.startUpdaterPlugin();
    h.plugin.startUpdaterPlugin();
    h.plugin.checkForUpdates();
    h.plugin.checkForUpdates();
    EXPECT_EQ(h.loads, 1);
    EXPECT_EQ(FakePlugin::started, 1);
    EXPECT_EQ(FakePlugin::checked, 2);
    EXPECT_TRUE(h.lines.isEmpty());
}

TEST(UpdaterPluginTests, WithoutAPluginACheckPrintsTheLoadReasonThenTheMissingCheck) {
    Harness h(std::unexpected(QString::fromLatin1(UpdaterPluginReason::bundleMissing)));
    h.plugin.startUpdaterPlugin();
    h.plugin.checkForUpdates();
    EXPECT_EQ(h.lines,
              (QStringList{line(UpdaterPluginReason::bundleMissing), line(UpdaterPluginReason::bundleMissing),
                           line(UpdaterPluginReason::noCheckForUpdates)}));
    EXPECT_FALSE(h.plugin.isStarted());
}

TEST(UpdaterPluginTests, APluginWithoutCheckStartsAndEachCheckPrintsItsReason) {
    Harness h(&startOnly);
    h.plugin.startUpdaterPlugin();
    h.plugin.checkForUpdates();
    EXPECT_TRUE(h.plugin.isStarted());
    EXPECT_EQ(h.lines, QStringList{line(UpdaterPluginReason::noCheckForUpdates)});
}

TEST(UpdaterPluginTests, APluginWithoutStartIsNeverKeptSoEachCheckLoadsItAgain) {
    Harness h(&checkOnly);
    h.plugin.checkForUpdates();
    h.plugin.checkForUpdates();
    EXPECT_EQ(h.loads, 2);
    EXPECT_EQ(FakePlugin::destroyed, 2);
    EXPECT_EQ(FakePlugin::checked, 0);
    EXPECT_EQ(h.lines, (QStringList{line(UpdaterPluginReason::noStartUpdater),
                                    line(UpdaterPluginReason::noCheckForUpdates),
                                    line(UpdaterPluginReason::noStartUpdater),
                                    line(UpdaterPluginReason::noCheckForUpdates)}));
}

TEST(UpdaterPluginTests, TheLoaderNamesWhyThePluginCannotBeLoaded) {
    EXPECT_EQ(loadUpdaterPlugin(std::nullopt).error(),
              QString::fromLatin1(UpdaterPluginReason::noPlugInsFolder));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    EXPECT_EQ(loadUpdaterPlugin(folder.filePath("absent")).error(),
              QString::fromLatin1(UpdaterPluginReason::noPlugInsFolder));
    // The install folder has no plug-in, as on Debian.
    EXPECT_EQ(loadUpdaterPlugin(folder.path()).error(),
              QString::fromLatin1(UpdaterPluginReason::bundleMissing));
    // A file of that name that is no library: the loader's own error.
    QFile fake(QDir(folder.path()).filePath(QString::fromLatin1(updaterPluginFileName)));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("not a shared library");
    fake.close();
    const auto loaded = loadUpdaterPlugin(folder.path());
    ASSERT_FALSE(loaded);
    EXPECT_FALSE(loaded.error().isEmpty());
    EXPECT_NE(loaded.error(), QString::fromLatin1(UpdaterPluginReason::bundleMissing));
}

} // namespace
} // namespace vorn
