#include "VornCore/Vault/NoteNaming.h"

#include "VornCore/Document/NoteNode.h"
#include "VornCore/Vault/VaultIgnoreRules.h"

#include <QFileInfo>

namespace vorn::NoteNaming {

QSet<QString> takenTitles(const QUrl& under, const std::vector<QUrl>& skipping) {
    QSet<QString> titles;
    for (const QUrl& file : VaultIgnoreRules::files(under, {QStringLiteral("md")}, skipping))
        titles.insert(QFileInfo(file.toLocalFile()).completeBaseName().toLower());
    return titles;
}

QString uniqueTitle(const QString& title, const QSet<QString>& taken) {
    const QString base = NoteNode::sanitizeTitle(title);
    if (!taken.contains(base.toLower()))
        return base;
    for (qint64 n = 1;; ++n) {
        QString candidate = base + QLatin1Char(' ') + QString::number(n);
        if (!taken.contains(candidate.toLower()))
            return candidate;
    }
}

} // namespace vorn::NoteNaming
