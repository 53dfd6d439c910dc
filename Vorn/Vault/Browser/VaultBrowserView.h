#pragma once

// The Vault sidebar of the main window: the Vault menu, the section picker
// and the list of the chosen section, on the chrome palette (the window
// bar's colours over the dark palette) with a hairline at its trailing edge.
//
// The window embeds it as a plain QWidget (for example as the first widget
// of a QSplitter, or in a QDockWidget) and sets `setTopInset` to the height of
// its top bar so the content starts below it. Switching the section builds a
// fresh list for it; each section's browsing state lives on in the model.
// Coming on screen resets both sections' ordering. GUI thread only; every
// collaborator must outlive the view.

#include "Vorn/Vault/Services/Manager/VaultItem.h"

#include <QWidget>

namespace vorn {

class AuthState;
class CanvasFilter;
class CanvasState;
class ThemeManager;
class VaultBrowserList;
class VaultBrowserViewModel;
class VaultCoordinator;
class VaultDirectory;
class VaultMenuButton;
class VaultSectionPicker;

class VaultBrowserView final : public QWidget {
    Q_OBJECT

public:
    VaultBrowserView(VaultBrowserViewModel& viewModel, VaultCoordinator& coordinator,
                     CanvasState& canvasState, ThemeManager& theme, CanvasFilter& filter,
                     VaultDirectory& directory, AuthState& auth, QWidget* parent = nullptr);

    // Space kept free above the content, for the window's top bar.
    void setTopInset(int inset);

    VaultBrowserList* list() const { return list_; }
    VaultMenuButton* menuButton() const { return menu_; }
    VaultSectionPicker* picker() const { return picker_; }

    QSize sizeHint() const override { return {300, 640}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuildList();
    void applyChrome();

    VaultBrowserViewModel& viewModel_;
    VaultCoordinator& coordinator_;
    CanvasState& canvasState_;
    ThemeManager& theme_;
    CanvasFilter& filter_;
    VaultMenuButton* menu_ = nullptr;
    VaultSectionPicker* picker_ = nullptr;
    VaultBrowserList* list_ = nullptr;
    VaultSection listSection_ = VaultSection::canvases;
};

} // namespace vorn
