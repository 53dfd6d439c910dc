#include "Vorn/Window/WindowRootView.h"

#include "Vorn/Canvas/CanvasInputView.h"
#include "Vorn/Canvas/Documents/CanvasStateManager.h"
#include "Vorn/Canvas/Layers/ModifierActiveOverlay.h"
#include "Vorn/Canvas/Layers/ZoomHUDView.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/State/CanvasWindowLayout.h"
#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "Vorn/Platform/SystemColorScheme.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/Window/CanvasLayerInstallation.h"
#include "Vorn/Window/CanvasNoticeToasts.h"
#include "Vorn/Window/EmptyCanvasState.h"
#include "Vorn/Window/ExcerptPlacementLayer.h"
#include "Vorn/Window/RepairOverlay.h"
#include "Vorn/onboarding/OnboardingManager.h"
#include "Vorn/views/ToastOverlayWindow.h"
#include "Vorn/views/VornDialog.h"
#include "Vorn/views/VornModal.h"
#include "Vorn/views/VornPresentationButton.h"
#include "VornCore/Base/Log.h"

#include <QLabel>
#include <QResizeEvent>
#include <algorithm>

namespace vorn {

namespace {
constexpr int hoverPreviewFadeMs = 120;
constexpr int statusTextMs = 2500;
constexpr double dialogWidth = 440;
} // namespace

WindowRootView::WindowRootView(CanvasState& canvasState, CanvasWindowLayout& windowLayout,
                               ThemeManager& themeManager, WindowServices services, QWidget* parent)
    : QWidget(parent), canvasState_(canvasState), windowLayout_(windowLayout), themeManager_(themeManager),
      services_(services), toolState_(QColor(Qt::black), true, ColorScheme::light, std::nullopt, true),
      creationSession_(services.nodeFactory, services.analytics, services.toastManager()),
      actions_(canvasState, windowLayout, ui_, services) {
    services_.canvasStateManager.setSnapshotTransition(&transition_);
    toolState_.setOnboarding(&services_.onboarding);
    // The canvas model reports its notices; the window shows them.
    showCanvasNotices(canvasState_.requests(), services_.toastManager());
    ui_.hoverPreviewDismissTimer.setSingleShot(true);
    ui_.hoverPreviewDismissTimer.setInterval(hoverPreviewFadeMs);
    connect(&ui_.hoverPreviewDismissTimer, &QTimer::timeout, this, [this] {
        // The fade out and the clearing take equally long; a late last
        // frame of the fade must not leave a faint card without content.
        if (hoverFade_.state() == QAbstractAnimation::Running && hoverFade_.endValue().toDouble() == 0)
            hoverFade_.setCurrentTime(hoverFade_.duration());
        ui_.displayedHoverNodeID.reset();
        ui_.displayedHoverScreenLocation.reset();
        ui_.notifyChanged();
        canvasView_->host().layerStack().update();
    });
    hoverFade_.setDuration(hoverPreviewFadeMs);
    hoverFade_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&hoverFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        hoverOpacity_ = value.toDouble();
        canvasView_->host().layerStack().update();
    });

    // 1. The canvas stack: the canvas view over the dot grid, with its layers.
    canvasView_ = std::make_unique<CanvasView>(
        canvasState_, windowLayout_, toolState_, themeManager_, this,
        CanvasView::Services{.onboarding = services_.onboarding,
                             .vaultCoordinator = services_.vaultCoordinator,
                             .analytics = services_.analytics,
                             .vaultManager = services_.vaultManager,
                             .nodeFactory = services_.nodeFactory,
                             .toasts = services_.toastManager(),
                             .snapshotTransition = &transition_,
                             .noteCloudSync = services_.canvasStateManager.noteCloudSync()});
    canvasView_->isDrawingEnabled = [this] { return canCreateFromToolbar() || creationSession_.draft(); };
    canvasView_->announce = [this](const QString& text) { showAnnouncement(text); };
    transition_.setHostView(&canvasView_->host());
    installCanvasLayers(canvasView_->host().layerStack(),
                        CanvasLayerEnvironment{canvasState_, themeManager_, toolState_, canvasView_->host(),
                                               services_.vaultManager, services_.toastManager(),
                                               &creationSession_, [this] { return hoverPreview(); }});
    layers_.add(&canvasView_->host(), WindowZ::canvasStack);

    // 3. The zoom display, beside the sidebar and the docked editor; 8. the
    // modifier frame, inside the content insets. Both take no input.
    zoomHUD_ = new ZoomHUDView(canvasState_.viewport(), themeManager_, this);
    layers_.add(zoomHUD_, WindowZ::toolPalette);
    modifierOverlay_ = new ModifierActiveOverlay(canvasState_.selection(), themeManager_, this);
    layers_.add(modifierOverlay_, WindowZ::modifierOverlay);

    // 2. The empty state.
    emptyState_ = new EmptyCanvasState(themeManager_, this);
    emptyState_->onNewCanvas = [this] { newCanvas(); };
    emptyState_->onOpenCanvas = [this] {
        if (onOpenCanvasFromVault)
            onOpenCanvasFromVault();
        else
            Log::print("⚠️ ContentView: the Vault browser is not available");
    };
    layers_.add(emptyState_, WindowZ::emptyState);

    // 9. Excerpt placement.
    placementLayer_ = new ExcerptPlacementLayer(themeManager_, this);
    placementLayer_->onPlace = [this](Point at) { actions_.placeExcerpt(at); };
    placementLayer_->onCancel = [this] { actions_.cancelExcerptPlacement(); };
    placementLayer_->hide();
    layers_.add(placementLayer_, WindowZ::excerptPlacement);

    // Announcements, as status text.
    statusLabel_ = new QLabel(this);
    statusLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    statusLabel_->hide();
    statusTimer_.setSingleShot(true);
    statusTimer_.setInterval(statusTextMs);
    connect(&statusTimer_, &QTimer::timeout, statusLabel_, &QLabel::hide);
    layers_.add(statusLabel_, WindowZ::writingRecoveryNotice);

    // 13. The repair overlay covers every layer.
    repairOverlay_ = new RepairOverlay(themeManager_, this);
    repairOverlay_->onDismiss = [this] { actions_.dismissRepairSheet(); };
    repairOverlay_->hide();
    layers_.add(repairOverlay_, WindowZ::repairOverlay);

    // The hosted panels: pickers, inspectors, note editor, repair sheet.
    buildPanelHosts();

    // 10. The dialogs.
    renameModal_ = makeDialogModal([this]() -> QWidget* {
        auto* dialog = new VornDialog(
            tr("Rename node"), tr("Enter a new name for the node and its backing note."),
            Binding<QString>{[this] { return ui_.renameText; },
                             [this](QString text) {
                                 ui_.renameText = std::move(text);
                                 if (renameDialog_ && renameDialog_->buttons().size() == 2)
                                     renameDialog_->buttons()[1]->setEnabled(actions_.canCommitNodeRename());
                             }},
            tr("Name"),
            {{tr("Cancel"), VornButtonRole::cancel, true, false, [this] { actions_.cancelNodeRename(); }},
             {tr("Rename"), std::nullopt, true, true,
              [this] {
                  if (actions_.canCommitNodeRename())
                      actions_.commitNodeRename();
                  else
                      actions_.cancelNodeRename();
              }}},
            [this] {
                ui_.showRenameAlert = false;
                ui_.notifyChanged();
            },
            themeManager_);
        if (dialog->buttons().size() == 2)
            dialog->buttons()[1]->setEnabled(actions_.canCommitNodeRename());
        renameDialog_ = dialog;
        return dialog;
    });
    groupRenameModal_ = makeDialogModal([this]() -> QWidget* {
        return new VornDialog(
            tr("Rename"), tr("Enter a new name for this diagram element."),
            Binding<QString>::to(ui_.groupRenameText), tr("Name"),
            {{tr("Cancel"), VornButtonRole::cancel, true, false, [this] { actions_.cancelDiagramRename(); }},
             {tr("Rename"), std::nullopt, true, true, [this] { actions_.commitDiagramRename(); }}},
            [this] {
                ui_.showGroupRenameAlert = false;
                ui_.notifyChanged();
            },
            themeManager_);
    });
    linkRemovalModal_ = makeDialogModal([this]() -> QWidget* {
        return new VornDialog(
            tr("Remove from note?"),
            tr("Deletes that sentence from the note. When it is the last mention, the link leaves every "
               "canvas."),
            std::nullopt, QString(), actions_.linkRemovalActions(),
            [this] { canvasState_.requests().setLinkToRemoveFromNote(std::nullopt); }, themeManager_);
    });
    excerptRemovalModal_ = makeDialogModal([this]() -> QWidget* {
        return new VornDialog(
            tr("Remove from note?"),
            tr("The excerpt keeps its last text on the canvas and shows Removed from note."), std::nullopt,
            QString(),
            {{tr("Cancel"), VornButtonRole::cancel, true, false, [this] { actions_.cancelExcerptRemoval(); }},
             {tr("Remove text from note"), VornButtonRole::destructive, true, false,
              [this] { actions_.removeExcerptText(); }}},
            [this] {
                ui_.excerptToRemoveFromNote.reset();
                ui_.notifyChanged();
            },
            themeManager_);
    });

    // The model's changes, once per event-loop turn.
    modelSync_.setSingleShot(true);
    modelSync_.setInterval(0);
    connect(&modelSync_, &QTimer::timeout, this, &WindowRootView::syncFromModel);
    connect(&canvasState_, &CanvasState::objectWillChange, &modelSync_, qOverload<>(&QTimer::start));
    connect(&ui_, &WindowInterfaceState::changed, &modelSync_, qOverload<>(&QTimer::start));
    connect(&themeManager_, &ThemeManager::selectedThemeChanged, this,
            &WindowRootView::applyCanvasColorScheme);

    // Appear.
    handleColorSchemeChange();
    windowLayout_.vaultSidebarWidth = 0;
    services_.vaultCoordinator.bindCanvasState(canvasState_);
    installToastOverlayWindow(services_.toastManager(), themeManager_, this);
    installTutorialProviders();
    services_.onboarding.checkPenAlreadySelected();
    scheduleTutorialRestore();
    connect(&services_.vaultManager, &VaultManager::objectWillChange, this,
            &WindowRootView::scheduleTutorialRestore);
    lastCanvasPath_ = canvasState_.currentCanvasPath();
    lastSelectedLinkID_ = canvasState_.selection().selectedLinkID();
    lastInspectorLinkID_ = canvasState_.requests().linkStyleInspectorLinkID();
    lastSelectedPrimitiveID_ = canvasState_.selection().selectedDiagramPrimitiveID();
    lastEditingNodeID_ = canvasState_.editSession().editingNode()
                             ? std::optional(canvasState_.editSession().editingNode()->id)
                             : std::nullopt;
    syncFromModel();
    layers_.restack();
}

WindowRootView::~WindowRootView() {
    // The hosted panels call back into the window's actions and interface
    // state as they go (the note editor writes what it holds and gives back
    // its reserved width): they go first, while those members still live.
    for (QPointer<QWidget>* panel : {&noteEditorPanel_, &inspectorPanel_})
        delete panel->data();
    if (services_.canvasStateManager.snapshotTransition() == &transition_)
        services_.canvasStateManager.setSnapshotTransition(nullptr);
}

QWidget* WindowRootView::canvasStack() const {
    return &canvasView_->host();
}

VornModal* WindowRootView::makeDialogModal(std::function<QWidget*()> content) {
    auto* modal = new VornModal(this, dialogWidth, false, std::move(content), themeManager_);
    return modal;
}

VornDialog* WindowRootView::presentedDialog() const {
    for (VornModal* modal : {renameModal_, groupRenameModal_, linkRemovalModal_, excerptRemovalModal_})
        if (modal->isPresented())
            return qobject_cast<VornDialog*>(modal->content());
    return nullptr;
}

bool WindowRootView::canCreateFromToolbar() {
    return canvasState_.hasOpenCanvas() && !creationSession_.draft() &&
           !(canvasState_.editSession().isMarkdownEditorOpen() && windowLayout_.dockedEditorWidth == 0) &&
           !ui_.showRenameAlert && !ui_.showGroupRenameAlert && !canvasState_.isInstallingLoadedCanvas();
}

void WindowRootView::performCanvasCreationAction(DrawingTool tool) {
    if (canCreateFromToolbar())
        toolState_.selectTool(tool);
}

void WindowRootView::addLayer(QWidget* layer, int zIndex) {
    layer->setParent(this);
    layers_.add(layer, zIndex);
    layoutLayers();
    layers_.restack();
    layer->show();
}

CanvasHoverPreview WindowRootView::hoverPreview() const {
    // The free part of the canvas: below the top bar, right of the shown
    // sidebar and left of the docked editor; never a negative size.
    const double leading = isVaultBrowserVisible_ ? WindowInterfaceState::vaultSidebarWidth : 0;
    const double trailing = ui_.reservedDockedWidth;
    const double top = windowLayout_.topBarHeight;
    const Rect bounds(leading, top, std::max(0.0, width() - leading - trailing),
                      std::max(0.0, height() - top));
    return CanvasHoverPreview{ui_.displayedHoverNodeID, ui_.displayedHoverScreenLocation,
                              ui_.isHoverPreviewVisible, hoverOpacity_, bounds};
}

QString WindowRootView::statusText() const {
    return statusLabel_->isVisible() ? statusLabel_->text() : QString();
}

void WindowRootView::setVaultBrowserVisible(bool visible) {
    isVaultBrowserVisible_ = visible;
    windowLayout_.vaultSidebarWidth = visible ? WindowInterfaceState::vaultSidebarWidth : 0;
    layoutLayers();
}

void WindowRootView::setVaultSidebarWidth(double width) {
    isVaultBrowserVisible_ = width > 0;
    windowLayout_.vaultSidebarWidth = width;
    layoutLayers();
}

void WindowRootView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutLayers();
}

void WindowRootView::layoutLayers() {
    const QRect full = rect();
    for (QWidget* layer : layers_.orderedLayers())
        if (layer != statusLabel_ && layer != inspectorPanel_ && layer != zoomHUD_ &&
            layer != modifierOverlay_)
            layer->setGeometry(full);
    // S, the shown sidebar's width; D, the docked editor's; T, the top bar's.
    const int sidebar = isVaultBrowserVisible_ ? int(windowLayout_.vaultSidebarWidth) : 0;
    const int docked = int(ui_.reservedDockedWidth);
    const int top = int(windowLayout_.topBarHeight);
    zoomHUD_->setGeometry(sidebar, 0, std::max(0, width() - sidebar - docked), height());
    modifierOverlay_->setGeometry(sidebar, top, std::max(0, width() - sidebar - docked),
                                  std::max(0, height() - top));
    placeInspectorPanel();
    emptyState_->setLeadingInset(isVaultBrowserVisible_ ? windowLayout_.vaultSidebarWidth : 0);
    placementLayer_->setTopBarHeight(windowLayout_.topBarHeight);
    const QSize status = statusLabel_->sizeHint();
    statusLabel_->setGeometry(int(windowLayout_.vaultSidebarWidth) + 16, height() - status.height() - 16,
                              status.width(), status.height());
}

void WindowRootView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The desktop's palette changed: its scheme may have too.
    if (event->type() == QEvent::ApplicationPaletteChange)
        handleColorSchemeChange();
}

void WindowRootView::handleColorSchemeChange() {
    themeManager_.syncSystemColorScheme(SystemColorScheme::current());
    applyCanvasColorScheme();
}

void WindowRootView::applyCanvasColorScheme() {
    toolState_.applyColorScheme(themeManager_.canvasColorScheme());
    canvasState_.requests().setVornPenColor(toolState_.currentColor());
}

void WindowRootView::showAnnouncement(const QString& text) {
    const ThemeProtocol& palette = themeManager_.selectedTheme();
    statusLabel_->setStyleSheet(
        QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 4px 8px;")
            .arg(palette.nodeTitleTextColor.name(),
                 withOpacity(palette.uiSurface, 0.9).name(QColor::HexArgb)));
    statusLabel_->setText(text);
    statusLabel_->adjustSize();
    layoutLayers();
    statusLabel_->show();
    statusTimer_.start();
}

void WindowRootView::syncFromModel() {
    modelSync_.stop();
    CanvasState& state = canvasState_;
    const bool open = state.hasOpenCanvas();
    if (lastHasOpenCanvas_ && *lastHasOpenCanvas_ && !open) {
        creationSession_.setDraft(std::nullopt);
        ui_.appearancePickerNode.reset();
        ui_.subcanvasAttachTarget.reset();
    }
    lastHasOpenCanvas_ = open;
    emptyState_->setVisible(!open);
    zoomHUD_->setVisible(open);

    if (state.currentCanvasPath() != lastCanvasPath_) {
        lastCanvasPath_ = state.currentCanvasPath();
        handleCanvasPathChange();
    }
    if (lastInstallingLoadedCanvas_ && *lastInstallingLoadedCanvas_ != state.isInstallingLoadedCanvas())
        scheduleTutorialRestore();
    lastInstallingLoadedCanvas_ = state.isInstallingLoadedCanvas();
    if (state.selection().selectedLinkID() != lastSelectedLinkID_) {
        lastSelectedLinkID_ = state.selection().selectedLinkID();
        actions_.selectedLinkDidChange(lastSelectedLinkID_);
    }
    if (state.requests().linkStyleInspectorLinkID() != lastInspectorLinkID_) {
        lastInspectorLinkID_ = state.requests().linkStyleInspectorLinkID();
        actions_.linkStyleInspectorDidChange(lastInspectorLinkID_);
    }
    if (state.selection().selectedDiagramPrimitiveID() != lastSelectedPrimitiveID_) {
        lastSelectedPrimitiveID_ = state.selection().selectedDiagramPrimitiveID();
        actions_.selectedDiagramPrimitiveDidChange(lastSelectedPrimitiveID_);
    }
    const std::optional<QUuid> editing = state.editSession().editingNode()
                                             ? std::optional(state.editSession().editingNode()->id)
                                             : std::nullopt;
    if (editing != lastEditingNodeID_) {
        lastEditingNodeID_ = editing;
        actions_.editingNodeDidChange(editing);
    }
    updateHoverPreview();

    placementLayer_->setVisible(state.editSession().pendingExcerptSelection().has_value());
    if (const auto subject = actions_.repairSubject()) {
        if (!repairOverlay_->isVisible())
            repairOverlay_->setSubject(*subject);
        repairOverlay_->show();
    } else {
        repairOverlay_->hide();
    }
    syncDialogs();
    syncPanels();
    layoutLayers();
    layers_.restack();
}

void WindowRootView::syncDialogs() {
    const auto present = [](VornModal* modal, bool shown) {
        if (modal->isPresented() != shown)
            modal->setPresented(shown);
    };
    present(renameModal_, ui_.showRenameAlert);
    present(groupRenameModal_, ui_.showGroupRenameAlert);
    present(linkRemovalModal_, canvasState_.requests().linkToRemoveFromNote().has_value());
    present(excerptRemovalModal_, ui_.excerptToRemoveFromNote.has_value());
}

void WindowRootView::handleCanvasPathChange() {
    creationSession_.setDraft(std::nullopt);
    canvasState_.editSession().setPendingExcerptSelection(std::nullopt);
    canvasState_.editSession().setWritingDrop(std::nullopt);
    dismissHoverPreview();
    scheduleTutorialRestore();
}

void WindowRootView::installTutorialProviders() {
    OnboardingManager& tutorial = services_.onboarding;
    tutorial.selectToolHandler = [window = QPointer(this)](DrawingTool tool) {
        if (window)
            window->toolState_.selectTool(tool);
    };
    tutorial.currentToolProvider = [window = QPointer(this)]() -> std::optional<DrawingTool> {
        return window ? std::optional(window->toolState_.currentTool()) : std::nullopt;
    };
    tutorial.currentCanvasPathProvider = [state = QPointer(&canvasState_)]() -> std::optional<QUrl> {
        return state ? state->currentCanvasPath() : std::nullopt;
    };
}

void WindowRootView::scheduleTutorialRestore() {
    // A main-thread task of its own, started without waiting for it.
    QTimer::singleShot(0, this, [this] {
        [](QPointer<CanvasState> state, WindowServices services) -> QCoro::Task<void> {
            if (!state || services.vaultCoordinator.showBlockingScreen() ||
                state->isInstallingLoadedCanvas() || !state->currentCanvasPath())
                co_return;
            co_await services.onboarding.restoreSavedTutorial(*state, services.canvasStateManager);
        }(&canvasState_, services_);
    });
}

void WindowRootView::updateHoverPreview() {
    const CanvasState& state = canvasState_;
    if (!state.selection().hoveredNodeID() || !state.selection().hoveredNodeScreenLocation() ||
        state.editSession().isMarkdownEditorOpen() || state.requests().isContextMenuOpen()) {
        if (ui_.isHoverPreviewVisible)
            dismissHoverPreview();
        return;
    }
    if (ui_.displayedHoverNodeID == state.selection().hoveredNodeID() &&
        ui_.displayedHoverScreenLocation == state.selection().hoveredNodeScreenLocation() &&
        ui_.isHoverPreviewVisible)
        return;
    ui_.hoverPreviewDismissTimer.stop();
    ui_.displayedHoverNodeID = state.selection().hoveredNodeID();
    ui_.displayedHoverScreenLocation = state.selection().hoveredNodeScreenLocation();
    ui_.isHoverPreviewVisible = true;
    fadeHoverPreview(1);
}

void WindowRootView::dismissHoverPreview() {
    ui_.hoverPreviewDismissTimer.stop();
    ui_.isHoverPreviewVisible = false;
    fadeHoverPreview(0);
    // The content goes once the preview has faded.
    ui_.hoverPreviewDismissTimer.start();
}

void WindowRootView::fadeHoverPreview(double to) {
    if (hoverFade_.state() == QAbstractAnimation::Running && hoverFade_.endValue().toDouble() == to)
        return;
    hoverFade_.stop();
    if (hoverOpacity_ == to) {
        canvasView_->host().layerStack().update();
        return;
    }
    hoverFade_.setStartValue(hoverOpacity_);
    hoverFade_.setEndValue(to);
    hoverFade_.start();
}

void WindowRootView::newCanvas() {
    [](QPointer<CanvasState> state, WindowServices services) -> QCoro::Task<void> {
        auto created = co_await services.canvasStateManager.createCanvas(QStringLiteral("Untitled Canvas"),
                                                                         std::nullopt, nullptr, {});
        if (!state)
            co_return;
        if (!created) {
            if (!created.error().isCancellation())
                services.showWarningToast(created.error().localizedDescription());
            co_return;
        }
        (void)co_await state->canvasTabs().openCanvas(*created, true);
    }(&canvasState_, services_);
}

} // namespace vorn
