#pragma once

// The one model behind every change the Vault browser makes: creating notes,
// folders and canvases with validated names and places, renaming and
// deleting files and folders, moving dropped entries, opening what the user
// selects, and the alert of a failed operation.
//
// The model keeps no entry lists. It changes the Vault through the Vault
// manager and then announces the change (`objectWillChange`, which also
// forwards every announcement of the Vault manager); the lists reload on it.
// It keeps the open canvas, the note editor and node references in step with
// a rename or deletion, and each section's browsing state through a rename.
// New and renamed canvases are told to the cloud services when the cloud
// gate holds (an auth state is set, server updates are on, cloud sync is on,
// the session is valid).
//
// Log lines, one per event, on standard output: "✅ VaultBrowserViewModel: "
// for a completed change, "⚠️ ..." for a refused move, "❌ ...: Error - "
// when the alert is raised, "📝 ..." when a view is cleared after a deletion.
//
// Operations overlap freely: `isOperationInProgress` only informs the views,
// and the first overlapping operation to finish clears it. GUI thread only;
// the manager, the canvas state manager and the cloud services must outlive
// the model.

#include "Vorn/Vault/Browser/CRUDResult.h"
#include "Vorn/Vault/Browser/VaultSectionBrowsingState.h"
#include "Vorn/Vault/Services/Manager/VaultItem.h"
#include "Vorn/Vault/Services/Manager/VaultItemTransferable.h"
#include "Vorn/Vault/VaultBrowserViewModelDelegate.h"
#include "VornCore/Document/NoteNode.h"
#include "VornCore/Vault/VaultError.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <expected>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

namespace vorn {

class AuthState;
class CanvasCloudServices;
class CanvasState;
class CanvasStateManager;
class VaultManager;

class VaultBrowserViewModel : public QObject {
    Q_OBJECT

public:
    VaultBrowserViewModel(VaultManager& vaultManager, CanvasStateManager& canvasStateManager,
                          CanvasCloudServices& cloud, QObject* parent = nullptr);

    // --- Published state ---
    bool isOperationInProgress() const { return isOperationInProgress_; }
    bool showErrorAlert() const { return showErrorAlert_; }
    void setShowErrorAlert(bool shown);
    const QString& errorMessage() const { return errorMessage_; }
    void setErrorMessage(QString message);
    const std::optional<CRUDResult>& lastOperationResult() const { return lastOperationResult_; }
    const QSet<QUrl>& expandedFolders() const { return expandedFolders_; }

    VaultSectionBrowsingState& canvasBrowsing() { return canvasBrowsing_; }
    VaultSectionBrowsingState& noteBrowsing() { return noteBrowsing_; }
    VaultSectionBrowsingState& browsing(VaultSection section) {
        return section == VaultSection::files ? noteBrowsing_ : canvasBrowsing_;
    }

    VaultBrowserViewModelDelegate* delegate() const { return delegate_; }
    void setDelegate(VaultBrowserViewModelDelegate* delegate) { delegate_ = delegate; }
    AuthState* authState() const { return authState_; }
    void setAuthState(AuthState* authState) { authState_ = authState; }

    VaultManager& vaultManager() const { return vaultManager_; }
    CanvasStateManager& canvasStateManager() const { return canvasStateManager_; }

    // <sidecar directory>/Canvases; none without a sidecar.
    std::optional<QUrl> canvasStorageRoot() const;

    // --- Listing and cloud ---
    QCoro::Task<std::expected<std::vector<FolderItem>, VaultError>>
    loadFolders(QUrl folder, SortOption sortBy, bool ascending);
    QCoro::Task<> syncCloudCanvases();
    QCoro::Task<> syncCanvasRename(QUrl canvasURL, QString title);

    // --- Creation ---
    QCoro::Task<CRUDResult> createFile(QString name, std::optional<QUrl> parent, VaultSection section);
    QCoro::Task<CRUDResult> createFolder(QString name, std::optional<QUrl> parent, VaultSection section);
    QCoro::Task<std::pair<CRUDResult, std::optional<QUrl>>>
    createCanvas(QString name, std::optional<QUrl> parent, VaultSection section);
    QCoro::Task<std::optional<QUrl>> createUntitledCanvas();

    // --- Rename, delete, move (VaultBrowserViewModelEditing.cpp) ---
    QCoro::Task<CRUDResult> renameCanvas(QUrl canvasURL, QString newName, QPointer<CanvasState> canvasState);
    QCoro::Task<CRUDResult> renameFile(FileItem file, QString newName, QPointer<CanvasState> canvasState);
    QCoro::Task<CRUDResult> deleteFile(FileItem file, QPointer<CanvasState> canvasState);
    QCoro::Task<CRUDResult> renameFolder(FolderItem folder, QString newName);
    QCoro::Task<CRUDResult> deleteFolder(FolderItem folder);
    // Moves dropped entries into `destination`, one at a time; a failure
    // raises the alert and the next entry is still moved. Each entry must
    // lie inside the open Vault (or its canvas storage) once resolved.
    QCoro::Task<> moveEntries(std::vector<VaultEntryTransferable> entries, FolderItem destination);

    // Empties the open canvas when it is the deleted canvas, closes the
    // editor when it shows the deleted note; returns what it cleared so a
    // failed deletion can put it back.
    struct ClearedViews {
        std::optional<QUrl> canvasPath;
        QString canvasName;
        std::optional<NoteNode> editingNode;
        bool markdownEditorWasOpen = false;
    };
    ClearedViews clearViewsForDeletedFile(const FileItem& file, CanvasState& canvasState);

    // --- Selection ---
    void toggleFolderExpansion(const FolderItem& folder);
    void selectEntry(const VaultEntry& entry, CanvasState& canvasState);
    void openCanvasFile(const FileItem& file, CanvasState& canvasState);

    void handleError(const VaultError& error);

signals:
    // Every change of the published state, and every announced Vault change.
    void objectWillChange();

private:
    void setIsOperationInProgress(bool value);
    void announceChange();
    bool cloudGateHolds() const;
    // The error of a failed manager call, reported through the alert.
    CRUDResult reportFailure(const VaultError& error);
    CRUDResult finishSuccess(QString logLine, QString message);
    // Standardised path texts of the roots entries may come from.
    std::vector<QUrl> entryRoots() const;
    QCoro::Task<> reopenCleared(ClearedViews cleared, QPointer<CanvasState> canvasState);

    VaultManager& vaultManager_;
    CanvasStateManager& canvasStateManager_;
    CanvasCloudServices& cloud_;
    bool isOperationInProgress_ = false;
    bool showErrorAlert_ = false;
    QString errorMessage_;
    std::optional<CRUDResult> lastOperationResult_;
    VaultSectionBrowsingState canvasBrowsing_;
    VaultSectionBrowsingState noteBrowsing_;
    QSet<QUrl> expandedFolders_;
    VaultBrowserViewModelDelegate* delegate_ = nullptr;
    AuthState* authState_ = nullptr;
};

} // namespace vorn
