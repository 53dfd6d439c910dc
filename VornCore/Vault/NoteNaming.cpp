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

QString fileNameForm(const QString& title) {
    QString s = title;
    for (QChar& c : s) {
        switch (c.unicode()) {
        case u'/':
        case u':':
        case u'*':
        case u'?':
        case u'"':
        case u'<':
        case u'>':
        case u'|':
            c = u'-';
            break;
        default:
            break;
        }
    }
    const auto spaceOrTab = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype begin = 0, end = s.size();
    while (begin < end && spaceOrTab(s[begin]))
        ++begin;
    while (end > begin && spaceOrTab(s[end - 1]))
        --end;
    return begin == end ? QStringLiteral("untitled") : s.mid(begin, end - begin);
}

QString fileNameComponent(const QString& title) {
    QString s = title;
    for (QChar& c : s)
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            c = u'-';
    qsizetype begin = 0;
    while (begin < s.size() && (s[begin] == u'.' || s[begin] == u' ' || s[begin] == u'\t'))
        ++begin;
    qsizetype end = s.size();
    while (end > begin && (s[end - 1] == u' ' || s[end - 1] == u'\t'))
        --end;
    return s.mid(begin, end - begin);
}

QString uniqueTitle(const QString& title, const QSet<QString>& taken) {
    const QString base = fileNameForm(title);
    if (!taken.contains(base.toLower()))
        return base;
    for (qint64 n = 1;; ++n) {
        QString candidate = base + QLatin1Char(' ') + QString::number(n);
        if (!taken.contains(candidate.toLower()))
            return candidate;
    }
}

} // namespace vorn::NoteNaming
