#pragma once

// Makes note nodes backed by files of the open Vault, and never inserts
// them: every operation returns the node and the caller adds it with its own
// undo step and action name.
//
//  createNote           a new note node and a new Markdown file at the Vault
//                       root, named after the title made unique against every
//                       ".md" of the Vault (case-insensitive; "Title 1", ...)
//  createReferenceNode  a node naming a file already in the Vault (drops)
//  duplicateNode        a copy of a node with a copy of its file beside the
//                       source ("Idea 1.md", probing the disk)
//  cancelCreatedNote    withdraws a just created note; deletes its file only
//                       when it is provably the created one (same file
//                       identity, one match) and lies where notes may be
//                       deleted (NoteFileLocation)
//  publishCreatedNote / synchronizeCreatedNote  the CRDT side of a created
//                       note (NodeFactoryPublication.cpp)
//
// Holds the Vault manager and coordinator it is given (both outlive it).
// GUI thread only; coroutines resume there.

#include "Vorn/Vault/Services/CanvasDocuments/CreatedNode.h"
#include "Vorn/Vault/Services/Manager/VaultItem.h"
#include "VornCore/Base/Geometry.h"
#include "VornCore/Vault/VaultError.h"

#include <QString>
#include <expected>
#include <iosfwd>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <variant>

namespace vorn {

class CanvasStateAccess;
class CRDTCoordinator;
class VaultManager;
class WorkspaceIndex;

enum class NodeFactoryError { cannotDuplicateNoRef, cannotDuplicateVaultNotInitialized };

QString errorDescription(NodeFactoryError error);
std::ostream& operator<<(std::ostream& os, NodeFactoryError error);

// A failure of duplicateNode: the factory's own refusals or a Vault error.
struct NodeFactoryFailure {
    std::variant<NodeFactoryError, VaultError> error;
    QString errorDescription() const;
    friend bool operator==(const NodeFactoryFailure&, const NodeFactoryFailure&) = default;
};

class NodeFactory {
public:
    NodeFactory(VaultManager& vaultManager, CRDTCoordinator& crdtCoordinator);
    virtual ~NodeFactory() = default;

    // The process-wide factory over VaultManager::shared() and CRDTCoordinator::shared().
    static NodeFactory& shared();

    VaultManager& vaultManager() const { return vaultManager_; }
    CRDTCoordinator& crdtCoordinator() const { return crdtCoordinator_; }

    virtual std::optional<CreationStorage> creationStorage() const;
    virtual QCoro::Task<std::expected<CreatedNode, VaultError>>
    createNote(QString content, Rect bounds, QString baseTitle, const CanvasStateAccess& canvasState);
    // The open Vault's live index when the storage is the open Vault, else a
    // throw-away index loaded from the storage's index file.
    virtual std::shared_ptr<WorkspaceIndex> loadWorkspaceIndex(const CreationStorage& storage) const;
    virtual QCoro::Task<std::expected<void, QString>> publishCreatedNote(CreatedNode created);
    virtual QCoro::Task<std::expected<void, QString>> synchronizeCreatedNote(CreatedNode created);
    virtual std::expected<void, VaultError> cancelCreatedNote(const CreatedNode& created);
    virtual QCoro::Task<NoteNode> createReferenceNode(FileType fileType, QString relativePath, Point at,
                                                      const CanvasStateAccess& canvasState);
    virtual QCoro::Task<std::expected<NoteNode, NodeFactoryFailure>>
    duplicateNode(NoteNode node, Point offset, const CanvasStateAccess& canvasState);

private:
    VaultManager& vaultManager_;
    CRDTCoordinator& crdtCoordinator_;
};

} // namespace vorn
