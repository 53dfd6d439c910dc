#include "Vorn/Window/CanvasToolsInstallation.h"

#include "Vorn/Canvas/CanvasCreationSession.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/State/CanvasWindowLayout.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Window/CanvasContextMenuActions.h"
#include "Vorn/Window/CanvasContextMenuLayer.h"
#include "Vorn/Window/CanvasCreationActions.h"
#include "Vorn/Window/ToolPaletteLayer.h"
#include "Vorn/Window/WindowLayerStack.h"
#include "Vorn/Window/WindowRootView.h"

#include <QPointer>
#include <QTimer>

namespace vorn {

CanvasTools installCanvasTools(WindowRootView& root) {
    CanvasState& state = root.canvasState();
    const WindowServices services = root.actions().services();
    ThemeManager& theme = root.themeManager();
    const QPointer<WindowRootView> window(&root);

    auto creation =
        std::make_unique<CanvasCreationActions>(root.creationSession(), root.toolState(), state, services);
    creation->canBegin = [window] { return window && window->canCreateFromToolbar(); };
    creation->hideHoverPreview = [state = QPointer(&state)] {
        // The window fades the preview out once no node is hovered.
        if (state)
            state->selection().setHoveredNodeID(std::nullopt);
    };
    CanvasCreationActions* actions = creation.get();
    auto* palette =
        new ToolPaletteLayer(state, root.toolState(), theme, services.onboarding, std::move(creation));
    palette->leadingInset = [window, state = QPointer(&state)] {
        return window && state ? window->windowLayout().vaultSidebarWidth : 0.0;
    };
    palette->trailingInset = [window] { return window ? window->interfaceState().reservedDockedWidth : 0.0; };
    root.addLayer(palette, WindowZ::toolPalette);

    // The canvas surface's creation rectangles, and whether a name is being typed.
    CanvasView& canvas = root.canvasView();
    canvas.onCreateNode = [actions](const Rect& rect) { actions->beginNodeCreation(rect); };
    canvas.onCreateGroupRectCompleted = [actions](const Rect& rect) { actions->beginRegionCreation(rect); };
    QObject::connect(&root.creationSession(), &CanvasCreationSession::draftChanged, palette, [window] {
        if (!window)
            return;
        window->canvasView().isCreationNamingActive = window->creationSession().draft().has_value();
        window->canvasView().scheduleUpdate();
    });
    QObject::connect(&root.interfaceState(), &WindowInterfaceState::changed, palette,
                     [palette] { QTimer::singleShot(0, palette, &ToolPaletteLayer::relayout); });
    canvas.scheduleUpdate();

    auto* menuActions = new CanvasContextMenuActions(state, root.interfaceState(), root.actions(), services);
    auto* menus = new CanvasContextMenuLayer(state, theme, *menuActions);
    QObject::connect(menus, &QObject::destroyed, [menuActions] { delete menuActions; });
    root.addLayer(menus, WindowZ::contextMenus);
    menus->sync();
    return {palette, menus};
}

} // namespace vorn
