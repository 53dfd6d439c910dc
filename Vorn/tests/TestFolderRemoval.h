#pragma once

// Removing a folder a test made. A path left empty by an earlier failure
// (a Vault that did not open has no storage folder) would name the working
// folder, which under CTest is the build folder, so only an absolute path
// inside the temporary folder is removed; anything else fails the test and
// nothing is touched.

#include <QDir>
#include <QString>
#include <QUrl>
#include <gtest/gtest.h>
#include <optional>

namespace vorn::testing {

inline ::testing::AssertionResult removeTestFolder(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    const auto inside = [&](const QString& root) { return !root.isEmpty() && clean.startsWith(root + '/'); };
    if (path.isEmpty() || QDir::isRelativePath(path) ||
        !(inside(QDir::cleanPath(QDir::tempPath())) || inside(QDir(QDir::tempPath()).canonicalPath())))
        return ::testing::AssertionFailure() << "refused to remove \"" << path.toStdString()
                                             << "\": not a folder inside the temporary folder";
    QDir(clean).removeRecursively();
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult removeTestFolder(const std::optional<QUrl>& folder) {
    if (!folder)
        return ::testing::AssertionFailure() << "no folder to remove";
    return removeTestFolder(folder->toLocalFile());
}

} // namespace vorn::testing
