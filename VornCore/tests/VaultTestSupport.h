#pragma once

// Temporary Vault folders for the vault-rule tests.

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace vorn::testing {

class TempTree {
public:
    TempTree() { EXPECT_TRUE(dir_.isValid()); }
    // The canonical root, so link resolution does not change its spelling.
    QString root() const { return QFileInfo(dir_.path()).canonicalFilePath(); }
    QString path(const QString& relative) const { return root() + QLatin1Char('/') + relative; }
    QUrl url(const QString& relative) const { return QUrl::fromLocalFile(path(relative)); }
    QUrl rootURL() const { return QUrl::fromLocalFile(root()); }

    void file(const QString& relative, const QByteArray& content = "x") const {
        const QString p = path(relative);
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    void folder(const QString& relative) const { QDir().mkpath(path(relative)); }

private:
    QTemporaryDir dir_;
};

} // namespace vorn::testing
