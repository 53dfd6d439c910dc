#pragma once

// Where the application keeps its own files and settings, and whether the
// process is a unit-test run.
//
// A unit-test run gets a private place for everything, so tests never read
// or write the user's sidecars, workspace indexes or settings:
//   test run name        "VornTests-<UUID, upper case>"
//   test storage root    <temporary directory>/<test run name>/ (created)
//   applicationSupport   <test storage root>/Application Support/ (created)
//   defaults             an INI file <test storage root>/<test run name>.ini
// A normal run uses the XDG data location (QStandardPaths::AppDataLocation)
// and the application's standard QSettings.
//
// A process is a unit-test run when a test harness declared itself with
// `declareTestHarness()` before the first question was asked (the test
// executables do so from a static initialiser), or when the environment has
// the key "VORN_TEST_HARNESS" (any value): a harness that cannot make that
// call, such as one that starts the application, sets it instead.
//
// Every value is computed once, on first use, thread-safely, and never
// changes afterwards. Failing to create the test storage ends the process:
// a test run must never fall back on the user's real folders.

#include <QSettings>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace vorn {

// The answers of one run, computed from whether it is a unit-test run. The
// process-wide AppSupportRoot holds one; tests also build their own to check
// the normal-run answers.
class AppSupportPaths {
public:
    AppSupportPaths(bool isRunningUnitTests, QString testRunName, std::optional<QUrl> testStorageRoot);

    // The answers for a run: creates the test storage root (ending the process
    // with "Cannot create test storage: " and the reason when it cannot).
    static AppSupportPaths make(bool isRunningUnitTests);

    bool isRunningUnitTests() const { return isRunningUnitTests_; }
    const QString& testRunName() const { return testRunName_; }
    const std::optional<QUrl>& testStorageRoot() const { return testStorageRoot_; }

    // The test storage root plus `name` as a folder, created on every call;
    // nothing in a normal run.
    std::optional<QUrl> testDirectory(const QString& name) const;
    // A folder URL (trailing "/"); nothing below it is created here.
    QUrl applicationSupport() const;
    // A new settings object of the run's store.
    std::unique_ptr<QSettings> makeDefaults() const;

private:
    bool isRunningUnitTests_;
    QString testRunName_;
    std::optional<QUrl> testStorageRoot_;
};

namespace AppSupportRoot {

// Call before anything asks the questions below; later calls change nothing.
void declareTestHarness();

bool isRunningUnitTests();
// The detection itself, without the process-wide caching.
bool detectsUnitTestRun(bool testHarnessDeclared);
const QString& testRunName();
const std::optional<QUrl>& testStorageRoot();
std::optional<QUrl> testDirectory(const QString& name);
const QUrl& applicationSupport();
// The process-wide settings; GUI thread only. Other threads make their own
// with `makeDefaults()` (QSettings objects of one store may live side by side).
QSettings& defaults();
std::unique_ptr<QSettings> makeDefaults();

} // namespace AppSupportRoot

} // namespace vorn
