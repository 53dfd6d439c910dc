#include "VornCore/Vault/VaultIgnoreRules.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace vorn::VaultIgnoreRules {

const QSet<QString>& ignoredDirectoryNames() {
    static const QSet<QString> names{
        QStringLiteral("node_modules"), QStringLiteral("vendor"),      QStringLiteral("Pods"),
        QStringLiteral("Carthage"),     QStringLiteral("venv"),        QStringLiteral("site-packages"),
        QStringLiteral("build"),        QStringLiteral("dist"),        QStringLiteral("out"),
        QStringLiteral("target"),       QStringLiteral("DerivedData"), QStringLiteral("__pycache__"),
    };
    return names;
}

bool isHiddenName(const QString& name) {
    return name.startsWith(QLatin1Char('.'));
}

namespace {

QString lastComponent(const QUrl& url) {
    const QString path = QDir::cleanPath(url.toLocalFile());
    return path.section(QLatin1Char('/'), -1);
}

bool skipsDirectoryName(const QString& name) {
    return isHiddenName(name) || ignoredDirectoryNames().contains(name);
}

} // namespace

bool skipsDirectory(const QUrl& directory) {
    return skipsDirectoryName(lastComponent(directory));
}

bool skipsFile(const QUrl& file) {
    return isHiddenName(lastComponent(file));
}

std::vector<QUrl> files(const QUrl& under, const QSet<QString>& extensions,
                        const std::vector<QUrl>& skipping) {
    std::vector<QString> found;
    const QString root = QDir::cleanPath(under.toLocalFile());
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return {};

    QSet<QString> skipped;
    for (const QUrl& url : skipping)
        skipped.insert(QDir::cleanPath(url.toLocalFile()));

    // Depth-first; the order does not matter because the result is sorted.
    std::vector<QString> pending{root};
    while (!pending.empty()) {
        const QString dir = std::move(pending.back());
        pending.pop_back();
        const QFileInfoList entries =
            QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries) {
            const QString name = entry.fileName();
            const QString path = dir + QLatin1Char('/') + name;
            if (entry.isDir() && !entry.isSymLink()) {
                if (skipsDirectoryName(name) || skipped.contains(QDir::cleanPath(path)))
                    continue;
                pending.push_back(path);
                continue;
            }
            if (isHiddenName(name))
                continue;
            if (extensions.contains(entry.suffix().toLower()))
                found.push_back(path);
        }
    }

    // Text order of the canonically composed paths.
    std::vector<std::pair<QString, QString>> keyed;
    keyed.reserve(found.size());
    for (QString& path : found)
        keyed.emplace_back(path.normalized(QString::NormalizationForm_C), std::move(path));
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<QUrl> result;
    result.reserve(keyed.size());
    for (const auto& [key, path] : keyed)
        result.push_back(QUrl::fromLocalFile(path));
    return result;
}

} // namespace vorn::VaultIgnoreRules
