#pragma once

// The root view of the application window. It owns the window's interface
// state (dialogs, sheets, hover preview, reserved widths), its tool state
// and creation session, the canvas view with its host, and the snapshot
// transition of canvas switches; it stacks the window's layers in their
// fixed z-order (WindowLayerStack) with the insets that keep them clear of
// the sidebar, the docked editor and the top bar; it presents the window's
// dialogs; and it turns changes of the shared models into side effects
// (tool colours, resets on a canvas switch, the hover preview, the
// inspectors' selection rules).
//
// Layers built by later parts of the window (top bar, tool palette, Vault
// sidebar, context menus, onboarding) join through `addLayer`; the panels of
// other parts (pickers, inspectors, note editor, repair sheet) plug in as
// factories (WindowPanels.h), and the root view shows, places and feeds
// them. While no canvas is open the canvas stack is hidden and the empty
// state shows.
//
// The canvas state, the window's layout and the theme manager outlive the
// view. The top bar writes the layout's bar height, the view the sidebar's
// width and its actions the docked editor's; the canvas code it is handed
// to reads it. GUI thread only.

#include "Vorn/Canvas/CanvasCreationSession.h"
#include "Vorn/Canvas/Tools/DrawingToolState.h"
#include "Vorn/Window/CanvasLayerInstallation.h"
#include "Vorn/Window/CanvasView.h"
#include "Vorn/Window/WindowActions.h"
#include "Vorn/Window/WindowInterfaceState.h"
#include "Vorn/Window/WindowLayerStack.h"
#include "Vorn/Window/WindowPanels.h"
#include "Vorn/Window/WindowSnapshotTransition.h"

#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;

namespace vorn {

class CanvasState;
struct CanvasWindowLayout;
class EmptyCanvasState;
class ExcerptPlacementLayer;
class RepairOverlay;
class ModifierActiveOverlay;
class ZoomHUDView;
class ThemeManager;
class VornDialog;
class VornModal;

class WindowRootView final : public QWidget {
    Q_OBJECT

public:
    WindowRootView(CanvasState& canvasState, CanvasWindowLayout& windowLayout, ThemeManager& themeManager,
                   WindowServices services, QWidget* parent = nullptr);
    ~WindowRootView() override;

    CanvasState& canvasState() const { return canvasState_; }
    CanvasWindowLayout& windowLayout() const { return windowLayout_; }
    ThemeManager& themeManager() const { return themeManager_; }
    WindowInterfaceState& interfaceState() { return ui_; }
    WindowActions& actions() { return actions_; }
    DrawingToolState& toolState() { return toolState_; }
    CanvasCreationSession& creationSession() { return creationSession_; }
    CanvasView& canvasView() const { return *canvasView_; }
    WindowSnapshotTransition& snapshotTransition() { return transition_; }
    const WindowLayerStack& layerStack() const { return layers_; }
    EmptyCanvasState* emptyState() const { return emptyState_; }
    ZoomHUDView* zoomHUD() const { return zoomHUD_; }
    ModifierActiveOverlay* modifierOverlay() const { return modifierOverlay_; }
    QWidget* canvasStack() const;
    RepairOverlay* repairOverlay() const { return repairOverlay_; }
    // The dialog shown now, if any.
    VornDialog* presentedDialog() const;

    // Whether the "New Node (N)" and "New Region (G)" commands can act now.
    bool canCreateFromToolbar();
    void performCanvasCreationAction(DrawingTool tool);

    // A layer of a later part, framed to the whole window, at a z-index.
    void addLayer(QWidget* layer, int zIndex);
    // The last announcement shown as status text.
    QString statusText() const;
    // The hover preview as the canvas stack draws it now.
    CanvasHoverPreview hoverPreview() const;

    // Whether the Vault sidebar is shown (by the Vault coordinator).
    void setVaultBrowserVisible(bool visible);

    // The panels of other parts this window hosts (see WindowPanels.h); the
    // registered ones at construction. Shown panels are built again.
    void setPanels(WindowPanels panels);
    const WindowPanels& panels() const { return panels_; }
    // The hosted panels shown now (null when none).
    QWidget* appearancePickerPanel() const;
    QWidget* subcanvasPickerPanel() const;
    QWidget* inspectorPanel() const { return inspectorPanel_; }
    QWidget* noteEditorPanel() const { return noteEditorPanel_; }
    // The width the docked Vault sidebar takes now (0 while collapsed).
    void setVaultSidebarWidth(double width);
    std::function<void()> onOpenCanvasFromVault;
    // A new "Untitled Canvas", opened in a new tab; a failure is a toast.
    void newCanvas();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void layoutLayers();
    void syncFromModel();
    void syncDialogs();
    // Takes the desktop's scheme into the theme manager, then the canvas's into the tools.
    void handleColorSchemeChange();
    void applyCanvasColorScheme();
    void handleCanvasPathChange();
    void updateHoverPreview();
    void dismissHoverPreview();
    void fadeHoverPreview(double to);
    // The saved tutorial is resumed once the window shows a canvas that is
    // not being installed, with no blocking screen up; tried again on appear,
    // on a canvas switch, when an installation ends and on Vault changes.
    void scheduleTutorialRestore();
    void installTutorialProviders();
    void showAnnouncement(const QString& text);
    VornModal* makeDialogModal(std::function<QWidget*()> content);
    // WindowRootViewPanels.cpp
    void buildPanelHosts();
    void syncPanels();
    void placeInspectorPanel();
    template <class Inputs>
    void syncHostedPanel(const WindowPanelFactory<Inputs>& factory, const std::optional<Inputs>& inputs,
                         const QString& identity, QPointer<QWidget>& panel, QString& shownIdentity,
                         int zIndex);

    CanvasState& canvasState_;
    CanvasWindowLayout& windowLayout_;
    ThemeManager& themeManager_;
    WindowServices services_;
    WindowInterfaceState ui_;
    DrawingToolState toolState_;
    CanvasCreationSession creationSession_;
    WindowActions actions_;
    WindowSnapshotTransition transition_;
    std::unique_ptr<CanvasView> canvasView_;
    WindowLayerStack layers_;
    EmptyCanvasState* emptyState_ = nullptr;
    ZoomHUDView* zoomHUD_ = nullptr;
    ModifierActiveOverlay* modifierOverlay_ = nullptr;
    ExcerptPlacementLayer* placementLayer_ = nullptr;
    RepairOverlay* repairOverlay_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QTimer statusTimer_;
    QTimer modelSync_;
    // The hover preview's fade (ease-in-out, 0.12 s) and its current opacity.
    QVariantAnimation hoverFade_;
    double hoverOpacity_ = 0;
    VornModal* renameModal_ = nullptr;
    VornModal* groupRenameModal_ = nullptr;
    VornModal* linkRemovalModal_ = nullptr;
    VornModal* excerptRemovalModal_ = nullptr;
    QPointer<VornDialog> renameDialog_;
    WindowPanels panels_;
    VornModal* appearanceModal_ = nullptr;
    VornModal* subcanvasModal_ = nullptr;
    QPointer<QWidget> inspectorPanel_;
    QString inspectorIdentity_;
    QPointer<QWidget> noteEditorPanel_;
    QString noteEditorIdentity_;
    QString repairSheetIdentity_;
    QString appearancePickerIdentity_;
    QString subcanvasPickerIdentity_;
    bool isVaultBrowserVisible_ = false;
    std::optional<bool> lastHasOpenCanvas_;
    std::optional<QUrl> lastCanvasPath_;
    std::optional<QUuid> lastSelectedLinkID_;
    std::optional<QUuid> lastInspectorLinkID_;
    std::optional<QUuid> lastSelectedPrimitiveID_;
    std::optional<QUuid> lastEditingNodeID_;
    std::optional<bool> lastInstallingLoadedCanvas_;
};

} // namespace vorn
