#include "Vorn/Vault/BrokenLinkDetector.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"
#include "Vorn/Vault/Services/Manager/VaultLog.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Sidecar/SidecarFileSystem.h"
#include "VornCore/JSON/JSONCodingService.h"
#include "VornCore/Vault/PathUtils.h"

#include <QDateTime>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <ostream>
#include <qcoro/qcorofuture.h>

namespace vorn {

namespace {

constexpr auto detectorCategory = VaultLog::Category::brokenRefDetector;

bool detectorItemExists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QUrl detectorRepairTarget(const RepairOption& option) {
    if (const auto* locate = std::get_if<RepairOption::Locate>(&option.value))
        return locate->url;
    return std::get<RepairOption::Create>(option.value).url;
}

} // namespace

std::ostream& operator<<(std::ostream& os, const RepairError& error) {
    return os << error.errorDescription().toStdString();
}

std::expected<std::vector<BrokenRefNode>, FileError>
findBrokenReferencesIn(const QUrl& canvas, const BrokenRefScope& scope, const SidecarFileSystem& fs) {
    std::vector<BrokenRefNode> broken;
    const QString path = canvas.toLocalFile();
    if (!fs.exists(path))
        return broken;
    auto bytes = fs.readAll(path);
    if (!bytes)
        return std::unexpected(bytes.error());
    auto nodes = JSONCodingService().decodeCanvasNodes(std::string_view(bytes->constData(), bytes->size()));
    if (!nodes || !scope.vaultRoot)
        return broken;
    for (NoteNode& node : *nodes) {
        if (!node.ref || node.ref->isEmpty())
            continue;
        const QUrl resolved =
            FileReferenceManager::resolveVaultRelativePath(*node.ref, *scope.vaultRoot, std::nullopt);
        if (detectorItemExists(resolved.toLocalFile()))
            continue;
        if (node.noteId) {
            const auto indexed = scope.indexedPaths.constFind(*node.noteId);
            if (indexed != scope.indexedPaths.constEnd() &&
                detectorItemExists(
                    FileReferenceManager::resolveVaultRelativePath(*indexed, *scope.vaultRoot, std::nullopt)
                        .toLocalFile()))
                continue; // moved, and the index still finds it by identity
        }
        broken.push_back(
            {std::move(node), canvas, resolved.toLocalFile(), QDateTime::currentDateTime(), std::nullopt});
    }
    return broken;
}

std::expected<std::vector<BrokenRefNode>, FileError> scanAllBrokenReferences(const BrokenRefScope& scope,
                                                                             const SidecarFileSystem& fs) {
    std::vector<BrokenRefNode> all;
    if (!scope.canvasesFolder)
        return all;
    auto canvases = listCanvasDocuments(*scope.canvasesFolder, fs);
    if (!canvases)
        return std::unexpected(canvases.error());
    for (const QUrl& canvas : *canvases) {
        auto found = findBrokenReferencesIn(canvas, scope, fs);
        if (!found)
            return std::unexpected(found.error());
        all.insert(all.end(), std::make_move_iterator(found->begin()), std::make_move_iterator(found->end()));
    }
    return all;
}

BrokenRefDetector::BrokenRefDetector(VaultManager& vault, const SidecarFileSystem& fs, QObject* parent)
    : QObject(parent), vault_(vault), fs_(fs) {}

BrokenRefScope BrokenRefDetector::scope() const {
    BrokenRefScope scope;
    scope.vaultRoot = vault_.vaultPath();
    if (vault_.sidecar())
        scope.canvasesFolder = vault_.canvasStorageDirectory();
    const auto& entries = vault_.workspaceIndex().entries();
    scope.indexedPaths.reserve(entries.size());
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        scope.indexedPaths.insert(it.key(), it->path);
    return scope;
}

QCoro::Task<std::expected<std::vector<BrokenRefNode>, FileError>>
BrokenRefDetector::findBrokenReferences(QUrl canvas) {
    const BrokenRefScope s = scope();
    const SidecarFileSystem* fs = &fs_;
    QFuture<std::expected<std::vector<BrokenRefNode>, FileError>> found =
        QtConcurrent::run([canvas, s, fs] { return findBrokenReferencesIn(canvas, s, *fs); });
    co_return co_await found;
}

QCoro::Task<std::expected<std::vector<BrokenRefNode>, FileError>> BrokenRefDetector::scanAllCanvases() {
    const BrokenRefScope s = scope();
    const SidecarFileSystem* fs = &fs_;
    QFuture<std::expected<std::vector<BrokenRefNode>, FileError>> scan =
        QtConcurrent::run([s, fs] { return scanAllBrokenReferences(s, *fs); });
    co_return co_await scan;
}

QCoro::Task<std::expected<void, RepairError>>
BrokenRefDetector::repairLink(BrokenRefNode broken, RepairOption option,
                              QPointer<CanvasContent> canvasContent, std::optional<QUrl> currentCanvasPath) {
    const std::optional<QUrl> root = vault_.vaultPath();
    if (!root)
        co_return std::unexpected(RepairError{RepairError::Kind::referenceUpdateFailed});
    const bool locate = std::holds_alternative<RepairOption::Locate>(option.value);
    const QUrl target = detectorRepairTarget(option);
    // The target also comes from a stored reference: it must stay inside
    // the Vault once links are followed.
    const bool inside =
        vault_.isNoteLocationAllowed(target) && PathUtils::resolvedInside(target, {*root}).has_value();
    if (locate) {
        if (!detectorItemExists(target.toLocalFile()) || !inside)
            co_return std::unexpected(RepairError{RepairError::Kind::invalidRepairOption});
    } else {
        if (!inside)
            co_return std::unexpected(RepairError{RepairError::Kind::invalidRepairOption});
        if (!detectorItemExists(target.toLocalFile())) {
            QPointer<BrokenRefDetector> self(this);
            auto created = co_await vault_.createNote(target, QString(), std::nullopt);
            if (!self)
                co_return std::unexpected(RepairError{RepairError::Kind::fileCreationFailed});
            if (!created) {
                VaultLog::error(QStringLiteral("Failed to create file for repair"),
                                VaultLog::ErrorInfo(created.error()), detectorCategory);
                co_return std::unexpected(RepairError{RepairError::Kind::fileCreationFailed});
            }
        }
    }
    const auto newRef = FileReferenceManager::makeVaultRelativePath(target, *root, std::nullopt);
    if (!newRef)
        co_return std::unexpected(RepairError{RepairError::Kind::invalidRepairOption});
    std::optional<QUuid> identity;
    if (QFileInfo(target.toLocalFile()).suffix().toLower() == QStringLiteral("md"))
        if (auto note = vault_.readNoteContent(target, *root))
            identity = note->identity;

    const QString canvasFile = broken.canvasPath.toLocalFile();
    auto bytes = fs_.readAll(canvasFile);
    if (!bytes)
        co_return std::unexpected(RepairError{RepairError::Kind::canvasNotFound});
    auto nodes = JSONCodingService().decodeCanvasNodes(std::string_view(bytes->constData(), bytes->size()));
    if (!nodes)
        co_return std::unexpected(RepairError{RepairError::Kind::referenceUpdateFailed});
    auto stored =
        std::find_if(nodes->begin(), nodes->end(), [&](const NoteNode& n) { return n.id == broken.node.id; });
    if (stored == nodes->end())
        co_return std::unexpected(RepairError{RepairError::Kind::nodeNotFound});
    stored->ref = *newRef;
    if (identity)
        stored->noteId = *identity;
    stored->isBrokenRef = false;
    stored->modifiedAt = Date::now();
    auto encoded =
        JSONCodingService().encodeCanvasNodes(*nodes, std::string_view(bytes->constData(), bytes->size()));
    if (!encoded)
        co_return std::unexpected(RepairError{RepairError::Kind::referenceUpdateFailed});
    if (auto put = fs_.writeAtomically(canvasFile, QByteArray::fromStdString(*encoded)); !put)
        co_return std::unexpected(RepairError{RepairError::Kind::referenceUpdateFailed});

    if (canvasContent && currentCanvasPath &&
        PathUtils::standardizedPath(broken.canvasPath) == PathUtils::standardizedPath(*currentCanvasPath)) {
        std::vector<NoteNode> live = canvasContent->nodes();
        auto shown =
            std::find_if(live.begin(), live.end(), [&](const NoteNode& n) { return n.id == broken.node.id; });
        if (shown != live.end()) {
            shown->ref = *newRef;
            if (identity)
                shown->noteId = *identity;
            shown->isBrokenRef = false;
            shown->modifiedAt = Date::now();
            canvasContent->setNodes(std::move(live));
        }
    }
    co_return {};
}

QCoro::Task<std::expected<CrossCanvasRepairResult, RepairError>>
BrokenRefDetector::repairAllLinks(QString forRef, RepairOption option, QPointer<CanvasContent> canvasContent,
                                  std::optional<QUrl> currentCanvasPath) {
    QPointer<BrokenRefDetector> self(this);
    auto scanned = co_await scanAllCanvases();
    if (!self)
        co_return std::unexpected(RepairError{RepairError::Kind::referenceUpdateFailed});
    if (!scanned) {
        VaultLog::error(QStringLiteral("Failed to detect broken references for cross-canvas repair"),
                        VaultLog::ErrorInfo(scanned.error().description()), detectorCategory);
        co_return std::unexpected(RepairError{RepairError::Kind::referenceUpdateFailed});
    }
    std::vector<BrokenRefNode> selected;
    std::vector<QUrl> canvases;
    for (BrokenRefNode& node : *scanned)
        if (node.node.ref == forRef) {
            if (std::find(canvases.begin(), canvases.end(), node.canvasPath) == canvases.end())
                canvases.push_back(node.canvasPath);
            selected.push_back(std::move(node));
        }
    CrossCanvasRepairResult result;
    if (selected.empty())
        co_return result;
    VaultLog::info(QStringLiteral("Cross-canvas repair: found ") + QString::number(selected.size()) +
                       QStringLiteral(" broken references with ref '") + forRef +
                       QStringLiteral("' across ") + QString::number(canvases.size()) +
                       QStringLiteral(" canvases"),
                   detectorCategory);
    std::optional<RepairError> firstError;
    for (const BrokenRefNode& node : selected) {
        auto repaired = co_await repairLink(node, option, canvasContent, currentCanvasPath);
        if (!self)
            co_return std::unexpected(RepairError{RepairError::Kind::referenceUpdateFailed});
        if (!repaired) {
            VaultLog::error(QStringLiteral("Failed to repair link in ") +
                                QFileInfo(node.canvasPath.toLocalFile()).fileName() +
                                QStringLiteral(" for node ") +
                                node.node.id.toString(QUuid::WithoutBraces).toUpper(),
                            VaultLog::ErrorInfo(repaired.error().errorDescription()), detectorCategory);
            if (!firstError)
                firstError = repaired.error();
            continue;
        }
        ++result.repairedCount;
        if (std::find(result.canvasesUpdated.begin(), result.canvasesUpdated.end(), node.canvasPath) ==
            result.canvasesUpdated.end())
            result.canvasesUpdated.push_back(node.canvasPath);
        if (result.newRef.isEmpty())
            if (const auto& root = vault_.vaultPath())
                result.newRef = FileReferenceManager::makeVaultRelativePath(detectorRepairTarget(option),
                                                                            *root, std::nullopt)
                                    .value_or(QString());
    }
    VaultLog::success(QStringLiteral("Cross-canvas repair: ") + QString::number(result.repairedCount) +
                          QStringLiteral("/") + QString::number(selected.size()) +
                          QStringLiteral(" links repaired across ") +
                          QString::number(result.canvasesUpdated.size()) + QStringLiteral(" canvases"),
                      detectorCategory);
    // Nothing repaired: the failure is the answer, not an empty success.
    if (result.repairedCount == 0 && firstError)
        co_return std::unexpected(*firstError);
    co_return result;
}

} // namespace vorn
