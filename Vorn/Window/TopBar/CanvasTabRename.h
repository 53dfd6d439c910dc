#pragma once

// The inline rename of a canvas tab: the draft the rename field edits, and
// the three steps the top bar runs. Anything that sets the controller's
// `renamingTabID` starts a rename; `prepareRename` then fills the draft with
// the tab's title, selects all of it and asks for the field's focus on the
// next turn of the event loop. `commitRename` (Return, or the field losing
// focus) ends the rename and renames the canvas when the trimmed draft is a
// new, acceptable name; `cancelRename` (Escape) ends it without renaming.
//
// A name is accepted only as one file-name component: no "/", "\\" or NUL,
// not "..", not starting with "."; and the canvas is renamed only while its
// resolved file lies inside the Vault's canvas folder. A refused name is
// reported with a warning toast and renames nothing.
//
// While the rename call runs, the controller shows the new name as the
// canvas's pending title; it is removed when the call returns, whatever its
// outcome (the Vault browser reports success and failure itself).
//
// The controller outlives the session. GUI thread only.

#include "VornCore/Vault/VaultError.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <expected>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vorn {

class CanvasState;
class CanvasTabsController;
class ToastManager;
class VaultBrowserViewModel;
class VaultManager;

// The trimmed draft when it can be a canvas's name, else the reason.
[[nodiscard]] std::expected<QString, VaultError> checkedCanvasName(const QString& draft);
// Whether the canvas file lies strictly inside the canvas folder, also once
// its folder's links are resolved. False without a folder.
bool liesInCanvasFolder(const QUrl& canvasURL, const std::optional<QUrl>& canvasFolder);

class CanvasTabRenameSession final : public QObject {
    Q_OBJECT

public:
    // The rename goes through `vaultBrowser`, inside the canvas folder of
    // `vaultManager`; a refused name is told through `toasts`. All three
    // outlive the session.
    CanvasTabRenameSession(CanvasTabsController& tabs, QPointer<CanvasState> canvasState,
                           VaultBrowserViewModel& vaultBrowser, VaultManager& vaultManager,
                           ToastManager& toasts, QObject* parent = nullptr);

    const QString& draftName() const { return draftName_; }
    void setDraftName(const QString& name) { draftName_ = name; }
    // The selected range of the draft: start and length.
    std::pair<int, int> draftSelection() const { return draftSelection_; }

    void prepareRename(const std::optional<QUuid>& tabID);
    void commitRename();
    void cancelRename();

    // How the canvas is renamed, where the canvas folder is and how a refused
    // name is reported: the shared Vault browser, Vault manager and toasts
    // unless replaced.
    std::function<QCoro::Task<void>(QUrl canvasURL, QString name)> renameCanvas;
    std::function<std::optional<QUrl>()> canvasFolder;
    std::function<void(const QString& message)> reportRefusal;

signals:
    // The rename field should take the keyboard focus now.
    void focusRequested();

private:
    QCoro::Task<void> renameCanvasTab(QUuid canvasID, QString name);

    CanvasTabsController& tabs_;
    QString draftName_;
    std::pair<int, int> draftSelection_{0, 0};
};

} // namespace vorn
