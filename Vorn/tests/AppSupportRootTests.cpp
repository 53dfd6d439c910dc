#include "Vorn/Platform/AppSupportRoot.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>
#include <gtest/gtest.h>

using namespace vorn;

// This executable is a unit-test run: declare it before any test asks, so
// nothing here touches the user's folders or settings.
static const bool testHarnessDeclared = (AppSupportRoot::declareTestHarness(), true);

TEST(AppSupportRootTests, UnitTestRunUsesAPrivateFolderInTheTemporaryDirectory) {
    ASSERT_TRUE(testHarnessDeclared);
    ASSERT_TRUE(AppSupportRoot::isRunningUnitTests());
    EXPECT_TRUE(AppSupportRoot::testRunName().startsWith(QStringLiteral("VornTests-")));
    EXPECT_EQ(AppSupportRoot::testRunName().size(), 10 + 36);
    EXPECT_EQ(AppSupportRoot::testRunName(),
              AppSupportRoot::testRunName().toUpper().replace("VORNTESTS", "VornTests"));

    const QUrl first = AppSupportRoot::applicationSupport();
    const QUrl second = AppSupportRoot::applicationSupport();
    EXPECT_EQ(first, second);
    const QString path = first.toLocalFile();
    EXPECT_TRUE(path.startsWith(QDir::tempPath() + "/" + AppSupportRoot::testRunName() + "/"))
        << path.toStdString();
    EXPECT_TRUE(path.endsWith("/Application Support/"));
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST(AppSupportRootTests, TestDirectoryIsCreatedOnEveryCall) {
    const auto dir = AppSupportRoot::testDirectory("Documents");
    ASSERT_TRUE(dir);
    EXPECT_TRUE(QFileInfo(dir->toLocalFile()).isDir());
    ASSERT_TRUE(QDir(dir->toLocalFile()).removeRecursively());
    const auto again = AppSupportRoot::testDirectory("Documents");
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *dir);
    EXPECT_TRUE(QFileInfo(again->toLocalFile()).isDir());
}

TEST(AppSupportRootTests, DefaultsAreNotTheStandardSettings) {
    const QString key = QStringLiteral("vorn.appSupportRootTests.") + AppSupportRoot::testRunName();
    AppSupportRoot::defaults().setValue(key, 42);
    AppSupportRoot::defaults().sync();
    EXPECT_EQ(AppSupportRoot::defaults().value(key).toInt(), 42);
    EXPECT_EQ(AppSupportRoot::makeDefaults()->value(key).toInt(), 42);
    EXPECT_TRUE(AppSupportRoot::defaults().fileName().startsWith(QDir::tempPath()));
    // Only read the standard settings: a test never writes them.
    const QSettings standard;
    EXPECT_FALSE(standard.contains(key));
}

TEST(AppSupportRootTests, NormalRunHasNoTestFolders) {
    const AppSupportPaths normal = AppSupportPaths::make(false);
    EXPECT_FALSE(normal.isRunningUnitTests());
    EXPECT_FALSE(normal.testStorageRoot());
    for (const char* name : {"Documents", "Application Support", ""})
        EXPECT_FALSE(normal.testDirectory(name)) << name;
    EXPECT_EQ(QDir::cleanPath(normal.applicationSupport().toLocalFile()),
              QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    EXPECT_FALSE(QFileInfo::exists(QDir::tempPath() + "/" + normal.testRunName()));
}

TEST(AppSupportRootTests, EnvironmentKeyAloneMarksAUnitTestRun) {
    const QByteArray saved = qgetenv("VORN_TEST_HARNESS");
    const bool wasSet = qEnvironmentVariableIsSet("VORN_TEST_HARNESS");
    qunsetenv("VORN_TEST_HARNESS");
    EXPECT_FALSE(AppSupportRoot::detectsUnitTestRun(false));
    EXPECT_TRUE(AppSupportRoot::detectsUnitTestRun(true));
    qputenv("VORN_TEST_HARNESS", "");
    EXPECT_TRUE(AppSupportRoot::detectsUnitTestRun(false));
    if (wasSet)
        qputenv("VORN_TEST_HARNESS", saved);
    else
        qunsetenv("VORN_TEST_HARNESS");
}
