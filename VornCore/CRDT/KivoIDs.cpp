#include "VornCore/CRDT/KivoIDs.h"

#include "VornCore/Base/Log.h"
#include "VornCore/Document/NoteNode.h"
#include "VornCore/Vault/FileReferenceManager.h"

#include <QFileInfo>
#include <QStringList>
#include <set>

namespace vorn::KivoIDs {

namespace {

const QString& kivoIdsIndexPrefix() {
    static const QString prefix = QStringLiteral("workspace-index:");
    return prefix;
}

// The path below the root when the file lies strictly below it ("/" boundary).
std::optional<QString> kivoIdsBelowRoot(const QUrl& file, const QUrl& root) {
    const QString rootPath =
        root.adjusted(QUrl::NormalizePathSegments | QUrl::StripTrailingSlash).toLocalFile();
    const QString filePath = file.adjusted(QUrl::NormalizePathSegments).toLocalFile();
    const QString prefix = rootPath + QLatin1Char('/');
    if (rootPath.isEmpty() || !filePath.startsWith(prefix) || filePath.size() == prefix.size())
        return std::nullopt;
    return filePath.mid(prefix.size());
}

} // namespace

ParsedDocId ParsedDocId::canvas(QString workspaceId, QString canvasLogicalId) {
    return {Kind::canvas, std::move(workspaceId), std::move(canvasLogicalId), {}};
}
ParsedDocId ParsedDocId::note(QString workspaceId, QString noteLogicalId) {
    return {Kind::note, std::move(workspaceId), std::move(noteLogicalId), {}};
}
ParsedDocId ParsedDocId::workspaceIndex(QString workspaceId) {
    return {Kind::workspaceIndex, std::move(workspaceId), {}, {}};
}
ParsedDocId ParsedDocId::unknown(QString raw) {
    return {Kind::unknown, {}, {}, std::move(raw)};
}

QString canvasDocId(const QString& workspaceId, const QString& canvasLogicalId) {
    return QStringLiteral("canvas:") + workspaceId + QLatin1Char(':') + canvasLogicalId;
}

QString noteDocId(const QString& workspaceId, const QString& noteLogicalId) {
    return QStringLiteral("note:") + workspaceId + QLatin1Char(':') + noteLogicalId;
}

QString workspaceIndexDocId(const QString& workspaceId) {
    return kivoIdsIndexPrefix() + workspaceId;
}

ParsedDocId parse(const QString& docId) {
    if (docId.startsWith(kivoIdsIndexPrefix()))
        return ParsedDocId::workspaceIndex(docId.mid(kivoIdsIndexPrefix().size()));
    const qsizetype first = docId.indexOf(QLatin1Char(':'));
    const qsizetype second = first < 0 ? -1 : docId.indexOf(QLatin1Char(':'), first + 1);
    if (second < 0)
        return ParsedDocId::unknown(docId);
    const QStringView head = QStringView(docId).left(first);
    QString workspace = docId.mid(first + 1, second - first - 1);
    QString logical = docId.mid(second + 1);
    if (head == u"canvas")
        return ParsedDocId::canvas(std::move(workspace), std::move(logical));
    if (head == u"note")
        return ParsedDocId::note(std::move(workspace), std::move(logical));
    return ParsedDocId::unknown(docId);
}

QString wireEnvelopeWorkspaceId(const std::vector<QString>& docIds, const QString& fallbackPrimary) {
    std::set<QString> workspaces;
    for (const QString& id : docIds) {
        ParsedDocId parsed = parse(id);
        if (parsed.kind != ParsedDocId::Kind::unknown)
            workspaces.insert(std::move(parsed.workspaceId));
    }
    if (workspaces.size() == 1)
        return *workspaces.begin();
    if (workspaces.empty())
        return fallbackPrimary;
    QStringList quoted;
    for (const QString& w : workspaces)
        quoted << QLatin1Char('"') + w + QLatin1Char('"');
    Log::print(
        QStringLiteral("⚠️ KivoIDs: mixed workspace segments in doc id set [%1]; using fallback=%2")
            .arg(quoted.join(QStringLiteral(", ")), fallbackPrimary));
    return fallbackPrimary;
}

std::optional<QString> remapDocWorkspaceSegment(const QString& docId, const QString& from,
                                                const QString& to) {
    const ParsedDocId parsed = parse(docId);
    if (parsed.kind == ParsedDocId::Kind::unknown || parsed.workspaceId != from)
        return std::nullopt;
    switch (parsed.kind) {
    case ParsedDocId::Kind::canvas:
        return canvasDocId(to, parsed.logicalId);
    case ParsedDocId::Kind::note:
        return noteDocId(to, parsed.logicalId);
    case ParsedDocId::Kind::workspaceIndex:
        return workspaceIndexDocId(to);
    case ParsedDocId::Kind::unknown:
        break;
    }
    return std::nullopt;
}

QString canvasLogicalId(const QUrl& canvasPath) {
    return pathStem(QFileInfo(canvasPath.toLocalFile()).fileName());
}

QString noteLogicalId(const QString& vaultRelativePath) {
    qsizetype begin = 0;
    qsizetype end = vaultRelativePath.size();
    while (begin < end && vaultRelativePath[begin] == QLatin1Char('/'))
        ++begin;
    while (end > begin && vaultRelativePath[end - 1] == QLatin1Char('/'))
        --end;
    return vaultRelativePath.mid(begin, end - begin);
}

QString canonicalCanvasPath(const QUrl& canvasURL, const QUrl& vaultRoot,
                            const std::optional<QUrl>& canvasesRoot) {
    if (canvasesRoot) {
        if (auto relative = FileReferenceManager::makeVaultRelativePath(canvasURL, vaultRoot, canvasesRoot))
            return *relative;
    }
    if (auto relative = kivoIdsBelowRoot(canvasURL, vaultRoot))
        return *relative;
    return QString::fromLatin1(FileReferenceManager::canvasesPrefix) +
           QFileInfo(canvasURL.toLocalFile()).fileName();
}

QString canonicalNotePath(const QUrl& noteURL, const QUrl& vaultRoot) {
    if (auto relative = kivoIdsBelowRoot(noteURL, vaultRoot))
        return *relative;
    return QFileInfo(noteURL.toLocalFile()).fileName();
}

} // namespace vorn::KivoIDs
