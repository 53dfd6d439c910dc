#pragma once

// The one place where a window's live canvas model (CanvasState and the
// tool state), the input state machine (CanvasGestureCoordinator), the GL
// runtime (CanvasMetalRuntime) and the executor of input effects
// (CanvasCoordinator) are wired together.
//
// Construction is the make step: it builds the gesture coordinator and the
// host (which owns the input view, and with it the gesture coordinator),
// installs the closures on both, installs the runtime into the host's views,
// creates the canvas coordinator and routes the runtime's outputs, key
// commands and command-clicks to it. `update()` is the update step: it runs
// after construction and again, coalesced to one per event-loop turn,
// whenever the canvas state, its viewport, the tool state or the theme
// announce a change; it pushes model state into the input view and the
// runtime and carries out the model's pending viewport requests (restore,
// reveal, scroll) and the installation of a loaded canvas.
//
// Lasso mode shows the toast "Lasso mode"; the spoken announcements of the
// platform are not available in this Qt, so they go to `announce` (the
// window shows them as a status text).
//
// Ownership: the host widget belongs to the parent given; the canvas view
// owns the canvas coordinator. The window's layout (CanvasWindowLayout)
// outlives the view and its coordinator. Closures installed on longer-lived
// objects hold their targets weakly. The destructor is the dismantle step.
// GUI thread only.

#include "Vorn/Window/CanvasHostView.h"
#include "VornCore/Base/Geometry.h"
#include "VornCore/Canvas/Input/CanvasInputContext.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

namespace vorn {

class CanvasCoordinator;
class CanvasNoteCloudSyncService;
class CanvasSnapshotTransition;
class CanvasState;
class DrawingToolState;
class NodeFactory;
class OnboardingManager;
class PostHogAnalyticsService;
class ThemeManager;
class ToastManager;
class VaultCoordinator;
class VaultManager;
struct CanvasWindowLayout;

// The shared services the canvas coordinator is made with.
struct CanvasViewServices {
    OnboardingManager& onboarding;
    VaultCoordinator& vaultCoordinator;
    // Where created nodes and links are counted.
    PostHogAnalyticsService& analytics;
    // The Vault the canvas's portals, dropped files and fetched notes are
    // resolved in, and the factory of the notes its circles make.
    VaultManager& vaultManager;
    NodeFactory& nodeFactory;
    // The window's toasts (the lasso mode's).
    ToastManager& toasts;
    // The window's canvas-switch transition, ended once a loaded canvas is
    // installed (none: nothing to end), and the fetch of its missing notes
    // (none: nothing is fetched).
    CanvasSnapshotTransition* snapshotTransition = nullptr;
    CanvasNoteCloudSyncService* noteCloudSync = nullptr;
};

class CanvasView final : public QObject {
    Q_OBJECT

public:
    using Services = CanvasViewServices;

    CanvasView(CanvasState& canvasState, const CanvasWindowLayout& windowLayout, DrawingToolState& toolState,
               ThemeManager& themeManager, QWidget* parentWidget, Services services);
    ~CanvasView() override;

    CanvasHostView& host() const { return *host_; }
    CanvasCoordinator* canvasCoordinator() const { return canvasCoordinator_.get(); }

    // Inputs the parent sets; read at every update.
    std::function<bool()> isDrawingEnabled = [] { return true; };
    bool isCreationNamingActive = false;
    std::function<void(const Rect&)> onCreateNode;
    std::function<void(const Rect&)> onCreateGroupRectCompleted;
    // Announcements for assistive technology ("Lasso mode on").
    std::function<void(const QString&)> announce;

    // The update step, at once.
    void update();
    // Asks for one update on the next event-loop turn.
    void scheduleUpdate();
    bool isUpdateScheduled() const { return updateTimer_.isActive(); }

    CanvasInputContext makeInputContext() const;

signals:
    // After every update step.
    void didUpdate();

private:
    void configureCoordinator();
    void syncHost();
    void installPendingLoadedSnapshotIfNeeded();
    void handleModifierArmed(Point location);
    void handleModifierDisarmed();
    void handleHoverChanged(std::optional<QUuid> nodeID, std::optional<Point> location);

    QPointer<CanvasState> canvasState_;
    const CanvasWindowLayout& windowLayout_;
    QPointer<DrawingToolState> toolState_;
    ThemeManager& themeManager_;
    Services services_;
    CanvasHostView* host_ = nullptr;
    std::unique_ptr<CanvasCoordinator> canvasCoordinator_;
    QTimer updateTimer_;
    bool wasNoteEditorPresented_ = false;
};

} // namespace vorn
