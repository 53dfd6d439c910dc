#pragma once

// Builds the first synced documents of a Vault whose files were never
// synced: one snapshot per canvas (read into a temporary canvas model, so it
// carries what an opened canvas would, with a fresh viewport) and per
// Markdown note, each handed to the caller's store callback as it is made,
// then the workspace index listing them all.
//
// The first failure ends the seeding and is returned as it is: no Vault
// root or sidecar (vaultNotInitialized), a canvas the workspace index does
// not know, an unreadable canvas or note, a failing encoder or store
// callback. Documents stored before the failure stay stored; the index is
// committed only when every document succeeded.
//
// Stateless. GUI thread; the Vault manager, the schemas and the temporary
// models' recognizer, AI client and coordinator must outlive a running seeding.

#include "Vorn/Canvas/Ink/TextRecognizer.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/sync/VaultDocumentSchemas.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <expected>
#include <functional>
#include <qcoro/qcorotask.h>

namespace vorn {

class AIRecognitionClient;
class CRDTCoordinator;

namespace VaultDocumentSeeder {

// Document identifier and snapshot bytes; a message when storing failed.
using StoreSnapshot =
    std::function<std::expected<void, QString>(const QString& docId, const QByteArray& snapshot)>;
using CommitIndex = std::function<QCoro::Task<std::expected<void, QString>>(WorkspaceIndexSeed index)>;

QCoro::Task<std::expected<void, VaultError>>
seedVault(QString workspaceId, VaultManager& vaultManager, const VaultDocumentSchemas& schemas,
          StoreSnapshot storeCanvasSnapshot, StoreSnapshot storeNoteSnapshot, CommitIndex commitIndex,
          TextRecognizer& recognizer, AIRecognitionClient& aiRecognition, CRDTCoordinator& crdt);

// The snapshot bytes of one canvas file (its reads do not suspend).
std::expected<QByteArray, VaultError>
canvasSnapshot(QUrl canvasURL, QString workspaceId, VaultManager& vaultManager,
               const VaultDocumentSchemas& schemas, TextRecognizer& recognizer,
               AIRecognitionClient& aiRecognition, CRDTCoordinator& crdt);

} // namespace VaultDocumentSeeder

} // namespace vorn
