#pragma once

// How the browser model asks its owner (the Vault coordinator) to open what
// the user selected and to show or hide the browser. The model starts these
// calls and does not wait for them. GUI thread only.

#include "Vorn/Vault/Services/Manager/VaultItem.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

namespace vorn {

class CanvasState;

class VaultBrowserViewModelDelegate {
public:
    virtual ~VaultBrowserViewModelDelegate() = default;

    virtual QCoro::Task<> openCanvas(FileItem file, QPointer<CanvasState> canvasState) = 0;
    // `canvasState` null: the file opens in a fresh canvas state.
    virtual QCoro::Task<> openFile(FileItem file, QPointer<CanvasState> canvasState) = 0;
    virtual void toggleVaultBrowser() = 0;
};

} // namespace vorn
