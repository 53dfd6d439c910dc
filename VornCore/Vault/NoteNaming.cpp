#include "VornCore/Vault/NoteNaming.h"

#include "VornCore/Vault/VaultIgnoreRules.h"

#include <QFileInfo>

namespace vorn::NoteNaming {

QSet<QString> takenTitles(const QUrl& under, const std::vector<QUrl>& skipping) {
    QSet<QString> titles;
    for (const QUrl& file : VaultIgnoreRules::files(under, {QStringLiteral("md")}, skipping))
        titles.insert(QFileInfo(file.toLocalFile()).completeBaseName().toLower());
    return titles;
}

QString sanitizedFileName(const QString& title) {
    QString name = title;
    for (QChar& c : name) {
        switch (c.unicode()) {
        case '/':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            c = QLatin1Char('-');
            break;
        default:
            break;
        }
    }
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("untitled") : name;
}

QString uniqueTitle(const QString& title, const QSet<QString>& taken) {
    const QString base = sanitizedFileName(title);
    if (!taken.contains(base.toLower()))
        return base;
    for (qint64 n = 1;; ++n) {
        QString candidate = base + QLatin1Char(' ') + QString::number(n);
        if (!taken.contains(candidate.toLower()))
            return candidate;
    }
}

} // namespace vorn::NoteNaming
