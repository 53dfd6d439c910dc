#include "Vorn/Vault/Services/CanvasReferencePass.h"

#include "Vorn/Vault/Services/Manager/VaultLog.h"
#include "Vorn/Vault/Services/Sidecar/SidecarFileSystem.h"
#include "VornCore/Base/Log.h"
#include "VornCore/Document/NoteNode.h"
#include "VornCore/JSON/JSONCodingService.h"
#include "VornCore/Vault/PathUtils.h"

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#include <ostream>
#include <set>

namespace vorn {

namespace {

constexpr auto passCategory = VaultLog::Category::smartRefactor;

QString passFileName(const QUrl& url) {
    return QFileInfo(url.toLocalFile()).fileName();
}

// What the search keeps of an affected document: the bytes it read (the
// backup and the template of the rewrite), its nodes and its hits.
struct PassAffectedCanvas {
    QUrl url;
    QByteArray bytes;
    std::optional<std::pair<qint64, QDateTime>> stamp; // size and change time at the read
    std::vector<NoteNode> nodes;
    std::vector<ReferenceSearchResult> hits;
};

std::optional<std::pair<qint64, QDateTime>> passStamp(const QUrl& url) {
    const QFileInfo info(url.toLocalFile());
    if (!info.exists())
        return std::nullopt;
    return std::pair(info.size(), info.lastModified());
}

// The hits of one document; nothing (no error) when it is missing or does
// not decode.
std::expected<std::optional<PassAffectedCanvas>, FileError> passSearchCanvas(const QUrl& canvas,
                                                                             const QUrl& vaultRoot,
                                                                             const QString& targetText,
                                                                             const SidecarFileSystem& fs) {
    const QString path = canvas.toLocalFile();
    if (!fs.exists(path))
        return std::nullopt;
    PassAffectedCanvas found;
    found.stamp = passStamp(canvas);
    auto bytes = fs.readAll(path);
    if (!bytes)
        return std::unexpected(bytes.error());
    auto nodes = JSONCodingService().decodeCanvasNodes(std::string_view(bytes->constData(), bytes->size()));
    if (!nodes) {
        VaultLog::warning(QStringLiteral("Could not decode canvas nodes from ") + passFileName(canvas),
                          passCategory);
        return std::nullopt;
    }
    Log::print(QStringLiteral("   🔍 Comparing against target: ") + targetText);
    Log::print(QStringLiteral("   🔍 Using vault root: ") + vaultRoot.toLocalFile());
    const QString target = targetText.normalized(QString::NormalizationForm_C);
    for (const NoteNode& node : *nodes) {
        if (!node.ref || node.ref->isEmpty())
            continue;
        const QUrl resolved =
            FileReferenceManager::resolveVaultRelativePath(*node.ref, vaultRoot, std::nullopt);
        const QString candidate = PathUtils::canonicalVaultPath(resolved);
        Log::print(QStringLiteral("      Node '") + node.title + QStringLiteral("' ref='") + *node.ref +
                   QStringLiteral("' → ") + candidate);
        if (candidate.normalized(QString::NormalizationForm_C) != target) {
            Log::print("      ❌ No match");
            continue;
        }
        Log::print("      ✅ MATCH!");
        found.hits.push_back({canvas, node.id, node.title, *node.ref});
    }
    if (found.hits.empty())
        return std::nullopt;
    found.url = canvas;
    found.bytes = std::move(*bytes);
    found.nodes = std::move(*nodes);
    return found;
}

std::expected<std::vector<PassAffectedCanvas>, FileError>
passSearchAll(const CanvasReferenceQuery& query, const SidecarFileSystem& fs, int* referenceCount) {
    *referenceCount = 0;
    std::vector<PassAffectedCanvas> affected;
    if (!query.canvasesFolder) {
        Log::print("⚠️ DEBUG: canvasesPath is nil");
        return affected;
    }
    Log::print(QStringLiteral("🔍 DEBUG: findReferences called for ") + passFileName(query.target));
    Log::print(QStringLiteral("   Target path: ") + query.target.toLocalFile());
    Log::print(QStringLiteral("   Canvases path: ") + query.canvasesFolder->toLocalFile());
    auto canvases = listCanvasDocuments(*query.canvasesFolder, fs);
    if (!canvases)
        return std::unexpected(canvases.error());
    Log::print(QStringLiteral("   Found ") + QString::number(canvases->size()) +
               QStringLiteral(" canvas files"));
    const QString targetText = PathUtils::canonicalVaultPath(query.target);
    for (const QUrl& canvas : *canvases) {
        Log::print(QStringLiteral("   Checking: ") + passFileName(canvas));
        auto found = passSearchCanvas(canvas, query.vaultRoot, targetText, fs);
        if (!found)
            return std::unexpected(found.error());
        const int hits = *found ? static_cast<int>((*found)->hits.size()) : 0;
        Log::print(QStringLiteral("     → Found ") + QString::number(hits) + QStringLiteral(" refs"));
        *referenceCount += hits;
        if (*found)
            affected.push_back(std::move(**found));
    }
    Log::print(QStringLiteral("   ✅ Total: ") + QString::number(*referenceCount) + QStringLiteral(" refs"));
    return affected;
}

// The nodes of one document as the edit leaves them, and how many changed.
int passEditNodes(const CanvasReferenceEdit& edit, std::vector<NoteNode>& nodes,
                  const std::vector<ReferenceSearchResult>& hits) {
    std::set<QUuid> ids;
    for (const ReferenceSearchResult& hit : hits)
        ids.insert(hit.nodeId);
    if (ids.empty())
        return 0;
    const std::optional<QString> newRef =
        edit.kind == CanvasReferenceEdit::Kind::rename
            ? FileReferenceManager::makeVaultRelativePath(edit.newPath, edit.query.vaultRoot, std::nullopt)
            : std::nullopt;
    const QString newTitle = QFileInfo(edit.newPath.toLocalFile()).completeBaseName();
    int count = 0;
    for (NoteNode& node : nodes) {
        if (!ids.contains(node.id))
            continue;
        if (edit.kind == CanvasReferenceEdit::Kind::markBroken) {
            node.isBrokenRef = true;
            node.modifiedAt = Date::now();
            ++count;
            continue;
        }
        if (!node.ref)
            continue;
        if (edit.resolvedViaIndex && node.noteId)
            continue; // the index finds the note by its identity
        if (!newRef) {
            // The note left the Vault: a bare file name would name another
            // file of the Vault, so the node keeps its ref and shows broken.
            node.isBrokenRef = true;
        } else {
            node.ref = *newRef;
            node.title = newTitle;
        }
        node.modifiedAt = Date::now();
        ++count;
    }
    return count;
}

SmartRefactorError passUpdateFailure(const QString& what) {
    return {SmartRefactorError::Kind::updateFailed, what};
}

// The new bytes of one affected document, or the failure's description.
std::expected<QByteArray, QString> passRewrittenBytes(const CanvasReferenceEdit& edit,
                                                      PassAffectedCanvas& canvas, int* count) {
    *count = passEditNodes(edit, canvas.nodes, canvas.hits);
    if (*count == 0)
        return QByteArray();
    auto encoded = JSONCodingService().encodeCanvasNodes(
        canvas.nodes, std::string_view(canvas.bytes.constData(), canvas.bytes.size()));
    if (!encoded)
        return std::unexpected(QString::fromStdString(encoded.error().message()));
    return QByteArray::fromStdString(*encoded);
}

// Writes every backup of `written` back; the failures joined, or nothing.
std::optional<QString> passRestore(const std::vector<const PassAffectedCanvas*>& written,
                                   const SidecarFileSystem& fs) {
    QStringList failures;
    for (const PassAffectedCanvas* canvas : written) {
        if (auto put = fs.writeAtomically(canvas->url.toLocalFile(), canvas->bytes); !put) {
            VaultLog::error(QStringLiteral("Failed to rollback ") + passFileName(canvas->url),
                            VaultLog::ErrorInfo(put.error().description()), passCategory);
            failures << passFileName(canvas->url) + QStringLiteral(": ") + put.error().description();
        }
    }
    if (failures.isEmpty()) {
        VaultLog::info(QStringLiteral("Successfully rolled back ") + QString::number(written.size()) +
                           QStringLiteral(" canvas files"),
                       passCategory);
        return std::nullopt;
    }
    const QString joined = failures.join(QStringLiteral(", "));
    VaultLog::error(QStringLiteral("Rollback completed with errors"),
                    VaultLog::ErrorInfo(
                        SmartRefactorError{SmartRefactorError::Kind::rollbackFailed, joined}.description()),
                    passCategory);
    return joined;
}

} // namespace

QString SmartRefactorError::description() const {
    switch (kind) {
    case Kind::backupFailed:
        return QStringLiteral("Failed to create backup: ") + text;
    case Kind::updateFailed:
        return QStringLiteral("Failed to update references: ") + text;
    case Kind::rollbackFailed:
        return QStringLiteral("Failed to rollback changes: ") + text;
    case Kind::canvasNotFound:
        return QStringLiteral("Canvas file not found: ") + text;
    case Kind::invalidCanvas:
        return QStringLiteral("Invalid canvas format: ") + text;
    case Kind::noReferencesFound:
        return QStringLiteral("No references found to the specified file");
    case Kind::fileAccess:
        return text;
    }
    return text;
}

std::ostream& operator<<(std::ostream& os, const SmartRefactorError& e) {
    return os << "SmartRefactorError{" << e.description().toStdString() << "}";
}

std::expected<std::vector<QUrl>, FileError> listCanvasDocuments(const QUrl& folder,
                                                                const SidecarFileSystem& fs) {
    const QString root = folder.toLocalFile();
    auto names = fs.list(root, true);
    if (!names)
        return std::unexpected(names.error());
    QStringList sorted = *names;
    std::sort(sorted.begin(), sorted.end());
    std::vector<QUrl> documents;
    for (const QString& name : sorted) {
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const QString path = root + QLatin1Char('/') + name;
        if (fs.isDirectory(path)) {
            auto inner = listCanvasDocuments(QUrl::fromLocalFile(path), fs);
            if (!inner)
                return std::unexpected(inner.error());
            documents.insert(documents.end(), inner->begin(), inner->end());
            continue;
        }
        const QString suffix = QFileInfo(name).suffix();
        if (suffix == QStringLiteral("json") || suffix == QStringLiteral("vorncanvas"))
            documents.push_back(QUrl::fromLocalFile(path));
    }
    return documents;
}

std::expected<std::vector<ReferenceSearchResult>, FileError>
findCanvasReferences(const CanvasReferenceQuery& query, const SidecarFileSystem& fs) {
    int count = 0;
    auto affected = passSearchAll(query, fs, &count);
    if (!affected)
        return std::unexpected(affected.error());
    std::vector<ReferenceSearchResult> hits;
    for (const PassAffectedCanvas& canvas : *affected)
        hits.insert(hits.end(), canvas.hits.begin(), canvas.hits.end());
    return hits;
}

std::expected<CanvasReferenceOutcome, SmartRefactorError>
applyCanvasReferenceEdit(const CanvasReferenceEdit& edit, const SidecarFileSystem& fs,
                         const CanvasReferenceProgress& progress) {
    const bool rename = edit.kind == CanvasReferenceEdit::Kind::rename;
    const auto report = [&](std::optional<double> value, std::optional<QString> text) {
        if (progress)
            progress(value, std::move(text));
    };
    CanvasReferenceOutcome outcome;
    auto affected = passSearchAll(edit.query, fs, &outcome.referenceCount);
    if (!affected)
        return std::unexpected(
            SmartRefactorError{SmartRefactorError::Kind::fileAccess, affected.error().description()});
    if (affected->empty())
        return outcome;
    outcome.affectedCanvasCount = static_cast<int>(affected->size());
    const bool detailed = rename && outcome.referenceCount > edit.progressThreshold;
    if (detailed)
        report(std::nullopt, QStringLiteral("Updating ") + QString::number(outcome.referenceCount) +
                                 QStringLiteral(" references..."));
    if (rename)
        VaultLog::info(QStringLiteral("Found ") + QString::number(outcome.referenceCount) +
                           QStringLiteral(" references in ") + QString::number(outcome.affectedCanvasCount) +
                           QStringLiteral(" canvases"),
                       passCategory);
    // The backups are the bytes the search read.
    if (rename)
        report(0.2, std::nullopt);

    std::vector<const PassAffectedCanvas*> written;
    const auto fail = [&](const QString& what) -> std::unexpected<SmartRefactorError> {
        if (rename) {
            VaultLog::error(QStringLiteral("Update failed, rolling back changes"),
                            VaultLog::ErrorInfo(passUpdateFailure(what).description()), passCategory);
            report(std::nullopt, QStringLiteral("Rolling back..."));
        }
        if (auto failed = passRestore(written, fs)) {
            if (rename)
                VaultLog::error(QStringLiteral("Rollback failed - data may be inconsistent"),
                                VaultLog::ErrorInfo(*failed), passCategory);
            return std::unexpected(SmartRefactorError{SmartRefactorError::Kind::rollbackFailed, *failed});
        }
        if (rename)
            VaultLog::info(QStringLiteral("Successfully rolled back all changes"), passCategory);
        return std::unexpected(passUpdateFailure(what));
    };

    const QString targetText = PathUtils::canonicalVaultPath(edit.query.target);
    for (std::size_t i = 0; i < affected->size(); ++i) {
        PassAffectedCanvas* canvas = &(*affected)[i];
        // Saved meanwhile (the open canvas): edit what is there now.
        if (passStamp(canvas->url) != canvas->stamp) {
            auto again = passSearchCanvas(canvas->url, edit.query.vaultRoot, targetText, fs);
            if (!again)
                return fail(again.error().description());
            if (!*again) {
                if (detailed)
                    report(0.2 + 0.7 * double(i + 1) / double(affected->size()), std::nullopt);
                continue; // nothing of it refers to the file any more
            }
            *canvas = std::move(**again);
        }
        int count = 0;
        auto bytes = passRewrittenBytes(edit, *canvas, &count);
        if (!bytes)
            return fail(bytes.error());
        if (count > 0) {
            if (auto put = fs.writeAtomically(canvas->url.toLocalFile(), *bytes); !put)
                return fail(put.error().description());
            written.push_back(canvas);
            outcome.updatedCanvases.push_back(canvas->url);
            outcome.updatedNodeCount += count;
        }
        if (detailed)
            report(0.2 + 0.7 * double(i + 1) / double(affected->size()), std::nullopt);
    }
    return outcome;
}

} // namespace vorn
