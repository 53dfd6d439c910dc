#pragma once

// Finding the canvas nodes whose file is gone, and repairing them.
//
// Detection looks at the disk, not at the nodes' broken flag: a node is
// broken when nothing exists where its reference resolves (against the
// Vault root, no canvas storage root) and, for a node with a note identity,
// nothing exists where the workspace index last saw that note either. The
// scan of all stored canvases runs on a worker thread with a copy of the
// index's paths; it reads each document once.
//
// A repair relinks a node to a chosen existing file (`locate`) or makes the
// missing file again and relinks it (`create`). Each repair rewrites its
// canvas document whole or not at all, at once and without undo, and
// changes the node in the open canvas's live model when the document is the
// open one. A repair across canvases repairs every broken node holding the
// same reference, one after another; the nodes repaired before a failure
// stay repaired. When no node could be repaired the first node's error is
// the result, so the repair sheet stays open with it.
//
// The Vault manager and the file system must outlive the detector. GUI
// thread only (the scan's worker touches neither the manager nor the index).

#include "Vorn/Vault/Services/CanvasReferencePass.h"
#include "Vorn/Vault/Services/Manager/VaultItemRepair.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <expected>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vorn {

class CanvasContent;

std::ostream& operator<<(std::ostream& os, const RepairError& error);
class SidecarFileSystem;
class VaultManager;

// Where the Vault is, as detection needs it: the root, the index's note
// paths by identity, and the canvas storage (nothing without a sidecar).
struct BrokenRefScope {
    std::optional<QUrl> vaultRoot;
    QHash<QUuid, QString> indexedPaths;
    std::optional<QUrl> canvasesFolder;
};

// The broken nodes of one document in stored order; empty for a missing or
// undecodable document or without a root; fails when it cannot be read.
[[nodiscard]] std::expected<std::vector<BrokenRefNode>, FileError>
findBrokenReferencesIn(const QUrl& canvas, const BrokenRefScope& scope, const SidecarFileSystem& fs);
// Every stored document's broken nodes, document after document.
[[nodiscard]] std::expected<std::vector<BrokenRefNode>, FileError>
scanAllBrokenReferences(const BrokenRefScope& scope, const SidecarFileSystem& fs);

class BrokenRefDetector : public QObject {
    Q_OBJECT

public:
    BrokenRefDetector(VaultManager& vault, const SidecarFileSystem& fs, QObject* parent = nullptr);

    BrokenRefScope scope() const;
    QCoro::Task<std::expected<std::vector<BrokenRefNode>, FileError>> findBrokenReferences(QUrl canvas);
    QCoro::Task<std::expected<std::vector<BrokenRefNode>, FileError>> scanAllCanvases();

    QCoro::Task<std::expected<void, RepairError>> repairLink(BrokenRefNode broken, RepairOption option,
                                                             QPointer<CanvasContent> canvasContent,
                                                             std::optional<QUrl> currentCanvasPath);
    QCoro::Task<std::expected<CrossCanvasRepairResult, RepairError>>
    repairAllLinks(QString forRef, RepairOption option, QPointer<CanvasContent> canvasContent,
                   std::optional<QUrl> currentCanvasPath);

    VaultManager& vaultManager() const { return vault_; }

private:
    VaultManager& vault_;
    const SidecarFileSystem& fs_;
};

} // namespace vorn
