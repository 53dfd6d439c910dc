#include "Vorn/Platform/AppSupportRoot.h"

#include <QDir>
#include <QStandardPaths>
#include <QUuid>
#include <atomic>

namespace vorn {

namespace {

std::atomic<bool> testHarnessDeclared{false};

QUrl folderURL(const QString& path) {
    QString p = QDir::cleanPath(path);
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return QUrl::fromLocalFile(p);
}

QUrl createdFolder(const QString& path) {
    if (!QDir().mkpath(path))
        qFatal("Cannot create test storage: %s",
               qPrintable(QStringLiteral("cannot create the folder ") + path));
    return folderURL(path);
}

const AppSupportPaths& paths() {
    static const AppSupportPaths p =
        AppSupportPaths::make(AppSupportRoot::detectsUnitTestRun(testHarnessDeclared.load()));
    return p;
}

} // namespace

AppSupportPaths::AppSupportPaths(bool isRunningUnitTests, QString testRunName,
                                 std::optional<QUrl> testStorageRoot)
    : isRunningUnitTests_(isRunningUnitTests), testRunName_(std::move(testRunName)),
      testStorageRoot_(std::move(testStorageRoot)) {}

AppSupportPaths AppSupportPaths::make(bool isRunningUnitTests) {
    const QString name =
        QStringLiteral("VornTests-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    std::optional<QUrl> root;
    if (isRunningUnitTests)
        root = createdFolder(QDir(QDir::tempPath()).filePath(name));
    return AppSupportPaths(isRunningUnitTests, name, root);
}

std::optional<QUrl> AppSupportPaths::testDirectory(const QString& name) const {
    if (!testStorageRoot_)
        return std::nullopt;
    return createdFolder(QDir(testStorageRoot_->toLocalFile()).filePath(name));
}

QUrl AppSupportPaths::applicationSupport() const {
    if (auto test = testDirectory(QStringLiteral("Application Support")))
        return *test;
    return folderURL(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

std::unique_ptr<QSettings> AppSupportPaths::makeDefaults() const {
    if (!testStorageRoot_)
        return std::make_unique<QSettings>();
    const QString file =
        QDir(testStorageRoot_->toLocalFile()).filePath(testRunName_ + QStringLiteral(".ini"));
    auto settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    if (settings->status() != QSettings::NoError)
        qFatal("Cannot create test preferences");
    return settings;
}

namespace AppSupportRoot {

void declareTestHarness() {
    testHarnessDeclared.store(true);
}

bool detectsUnitTestRun(bool testHarnessDeclared) {
    return testHarnessDeclared || qEnvironmentVariableIsSet("VORN_TEST_HARNESS");
}

bool isRunningUnitTests() {
    return paths().isRunningUnitTests();
}

const QString& testRunName() {
    return paths().testRunName();
}

const std::optional<QUrl>& testStorageRoot() {
    return paths().testStorageRoot();
}

std::optional<QUrl> testDirectory(const QString& name) {
    return paths().testDirectory(name);
}

const QUrl& applicationSupport() {
    static const QUrl url = paths().applicationSupport();
    return url;
}

QSettings& defaults() {
    static const std::unique_ptr<QSettings> settings = paths().makeDefaults();
    return *settings;
}

std::unique_ptr<QSettings> makeDefaults() {
    return paths().makeDefaults();
}

} // namespace AppSupportRoot

} // namespace vorn
