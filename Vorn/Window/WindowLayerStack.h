#pragma once

// The z-order of the window's content. Every layer is a child widget of the
// root view; the stack raises them in ascending z-index, and layers of equal
// z-index in the order they were added (a later one over an earlier one),
// so input goes to the topmost layer that takes it at the point.
//
// The z-indices of the window's layers, bottom up: canvas stack 0, empty
// state 0 (dot grid) and 1 (message), creation inline editor 90, tool
// palette with zoom display 100, "Snap to content" 100, agent activity pill
// 101, editor panel 150, excerpt placement 151, modifier overlay 152, Vault
// sidebar 200, top bar 205, writing-recovery notice 206, inspector overlay
// 240, context menus 300, onboarding 999, blocking screen 1000, repair
// overlay 1200. Dialogs are modals above all of them. GUI thread only.

#include <QPointer>
#include <QWidget>
#include <vector>

namespace vorn {

namespace WindowZ {
inline constexpr int canvasStack = 0;
inline constexpr int emptyState = 1;
inline constexpr int creationInlineEditor = 90;
inline constexpr int toolPalette = 100;
inline constexpr int agentActivityPill = 101;
inline constexpr int editorPanel = 150;
inline constexpr int excerptPlacement = 151;
inline constexpr int modifierOverlay = 152;
inline constexpr int vaultSidebar = 200;
inline constexpr int topBar = 205;
inline constexpr int writingRecoveryNotice = 206;
inline constexpr int inspectorOverlay = 240;
inline constexpr int contextMenus = 300;
inline constexpr int onboarding = 999;
inline constexpr int blockingScreen = 1000;
inline constexpr int repairOverlay = 1200;
inline constexpr int vaultFlow = 1300;
} // namespace WindowZ

class WindowLayerStack {
public:
    void add(QWidget* layer, int zIndex);
    // Raises every live layer in z order.
    void restack() const;
    // The live layers, bottom to top.
    std::vector<QWidget*> orderedLayers() const;

private:
    struct Entry {
        QPointer<QWidget> widget;
        int zIndex = 0;
        int declaration = 0;
    };
    std::vector<Entry> entries_;
};

} // namespace vorn
