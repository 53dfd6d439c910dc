#pragma once

// The Vault coordinator as the canvas and the Vault browser reach it: it
// binds a window's canvas state (installing its tab controller's load and
// close closures), closes the stand-alone note editor, holds the browser's
// section, selection and type filter and the flags that guard Vault
// switches and folder panels, and opens what the browser selects.
//
// `shared()` is the process-wide coordinator. Until the application installs
// its own it is a default that binds nothing and has no stand-alone editor
// to close. `setShared` installs one the caller keeps alive; nullptr
// restores the default. GUI thread only.

#include "Vorn/Vault/Browser/VaultBrowserViewModelDelegate.h"
#include "Vorn/Vault/VaultItem.h"

#include <QObject>
#include <optional>

namespace vorn {

class CanvasState;

class VaultCoordinator : public QObject, public VaultBrowserViewModelDelegate {
    Q_OBJECT

public:
    ~VaultCoordinator() override = default;

    virtual void bindCanvasState(CanvasState& canvasState);
    virtual void closeStandaloneEditor();
    // Whether the blocking Vault screen is up; the default coordinator has none.
    virtual bool showBlockingScreen() const { return false; }

    // --- Browser state ---
    VaultSection currentSection() const { return currentSection_; }
    void setCurrentSection(VaultSection section);
    const std::optional<FileItem>& selectedFile() const { return selectedFile_; }
    void setSelectedFile(std::optional<FileItem> file);
    FileTypeFilter fileTypeFilter() const { return fileTypeFilter_; }
    void setFileTypeFilter(FileTypeFilter filter);

    // --- Guards ---
    bool isSwitchingVault() const { return isSwitchingVault_; }
    void setIsSwitchingVault(bool value);
    bool isChoosingVault() const { return isChoosingVault_; }
    void setIsChoosingVault(bool value);
    bool isVaultBrowserShown() const { return isVaultBrowserShown_; }

    // --- The browser's delegate ---
    // A canvas opens in the given canvas state through the canvas state manager.
    QCoro::Task<> openCanvas(FileItem file, QPointer<CanvasState> canvasState) override;
    // Canvases as openCanvas; other files are the next issue's (logged).
    QCoro::Task<> openFile(FileItem file, QPointer<CanvasState> canvasState) override;
    void toggleVaultBrowser() override;

    static VaultCoordinator& shared();
    static void setShared(VaultCoordinator* coordinator);

signals:
    // Any of the state above changed.
    void changed();

private:
    VaultSection currentSection_ = VaultSection::canvases;
    std::optional<FileItem> selectedFile_;
    FileTypeFilter fileTypeFilter_ = FileTypeFilter::all;
    bool isSwitchingVault_ = false;
    bool isChoosingVault_ = false;
    bool isVaultBrowserShown_ = true;
};

} // namespace vorn
