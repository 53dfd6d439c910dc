#include "Vorn/Window/FloatingEditorContainer.h"

#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Theme/SpringAnimation.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecar.h"
#include "Vorn/editor/CanvasStateNoteEditorCanvas.h"
#include "Vorn/editor/EditorHeaderControls.h"
#include "Vorn/editor/EditorModeManager.h"
#include "Vorn/editor/EditorPanelDragHandle.h"
#include "Vorn/editor/MarkdownTextView.h"
#include "Vorn/editor/NoteEditorCanvas.h"
#include "Vorn/editor/NoteTitleRenamer.h"
#include "Vorn/editor/VornEditorCoordinator.h"
#include "Vorn/editor/VornEditorView.h"
#include "Vorn/views/SymbolImage.h"
#include "VornCore/Base/Log.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>

namespace vorn {

namespace floating_editor_detail {

// The editor's view of the canvas: the node binding for the edited node, the
// window's canvas state and Vault for the rest when the window gives them.
class HostedNoteEditorCanvas final : public NoteEditorCanvas {
public:
    HostedNoteEditorCanvas(const NoteEditorInputs& inputs, const ThemeManager& theme) : theme_(theme) {
        setInputs(inputs);
    }

    void setInputs(const NoteEditorInputs& inputs) {
        inputs_ = inputs;
        VaultManager* vault = inputs.vaultManager;
        if (!vault && inputs.canvasState)
            vault = inputs.canvasState->excerptVault;
        if (inputs.canvasState && vault && (!state_ || canvasState_ != inputs.canvasState)) {
            canvasState_ = inputs.canvasState;
            state_ = std::make_unique<CanvasStateNoteEditorCanvas>(*inputs.canvasState, *vault, theme_);
        }
    }
    CanvasState* canvasState() const { return canvasState_; }

    std::optional<NoteNode> node(const QUuid& id) const override {
        if (id == inputs_.captured.id)
            return inputs_.readNode ? inputs_.readNode() : inputs_.captured;
        return state_ ? state_->node(id) : std::nullopt;
    }
    std::optional<NoteNode> firstNodeTitled(const QString& title) const override {
        return state_ ? state_->firstNodeTitled(title) : std::nullopt;
    }
    void updateNode(const NoteNode& node, bool writeNoteFile) override {
        if (node.id == inputs_.captured.id) {
            if (inputs_.writeNode)
                inputs_.writeNode(node);
        } else if (state_) {
            state_->updateNode(node, writeNoteFile);
        }
    }
    void relinkRelations(const std::map<QUuid, QString>& text) override {
        if (state_)
            state_->relinkRelations(text);
    }
    bool isMarkdownEditorOpen() const override { return state_ ? state_->isMarkdownEditorOpen() : open; }
    void setMarkdownEditorOpen(bool value) override {
        if (state_) {
            state_->setMarkdownEditorOpen(value);
            return;
        }
        if (!value && onRequestClose)
            onRequestClose();
    }
    void openEditor(const NoteNode& node) override {
        if (state_)
            state_->openEditor(node);
    }
    std::optional<QUuid> editingNodeID() const override {
        return state_ ? state_->editingNodeID() : std::optional(inputs_.captured.id);
    }
    void setCommitPendingEditorEdits(std::function<void()> commit) override {
        if (state_)
            state_->setCommitPendingEditorEdits(std::move(commit));
    }
    void panToNode(const QUuid& id) override {
        if (state_)
            state_->panToNode(id);
    }
    void showWikiLinkMessage(const QString& text) override {
        if (state_)
            state_->showWikiLinkMessage(text);
        else
            Log::print(u"⚠️ "_qs + text);
    }
    void logWikiLinkWarning(const QString& text) override {
        if (state_)
            state_->logWikiLinkWarning(text);
        else
            Log::print(u"⚠️ "_qs + text);
    }
    QCoro::Task<WikiLinkVaultLookup> lookupVaultItem(QString title) override {
        if (!state_)
            co_return WikiLinkVaultLookup::noVault;
        co_return co_await state_->lookupVaultItem(std::move(title));
    }
    QCoro::Task<std::expected<void, QString>> renameNodeFile(QUuid nodeID, QString name) override {
        if (!state_)
            co_return std::unexpected(NoteTitleRenamer::failureMessage);
        co_return co_await state_->renameNodeFile(nodeID, std::move(name));
    }
    std::vector<RelationMentionHighlight> relationMentionHighlights(const NoteNode& node,
                                                                    const QString& raw) const override {
        return state_ ? state_->relationMentionHighlights(node, raw)
                      : std::vector<RelationMentionHighlight>{};
    }
    std::function<void()> navigationToNode(const QUuid& id, int openDelayMs) override {
        if (state_)
            return state_->navigationToNode(id, openDelayMs);
        return [] {};
    }

    bool open = true;
    std::function<void()> onRequestClose;

private:
    const ThemeManager& theme_;
    NoteEditorInputs inputs_;
    CanvasState* canvasState_ = nullptr;
    std::unique_ptr<CanvasStateNoteEditorCanvas> state_;
};

QCoro::Task<NoteTitleRenamer::RenameOutcome>
renameThroughWindow(std::function<QCoro::Task<void>(QString)> rename, QString title) {
    co_await rename(std::move(title));
    co_return NoteTitleRenamer::RenameOutcome{};
}

// A soft shadow: rings of the panel's shape, each a little wider and fainter.
void paintPanelShadow(QPainter& painter, const QRectF& frame, const EditorPanelShadow& shadow,
                      double opacity) {
    if (shadow.opacity <= 0 || opacity <= 0 || frame.isEmpty())
        return;
    constexpr int steps = 14;
    painter.save();
    painter.setPen(Qt::NoPen);
    const QRectF base = frame.translated(shadow.offset.width(), shadow.offset.height());
    for (int i = steps; i >= 1; --i) {
        const double t = double(i) / steps;
        const double grow = shadow.radius * t;
        const double weight = (1 - t) * (1 - t);
        QColor c(0, 0, 0);
        c.setAlphaF(std::clamp(opacity * shadow.opacity * weight * 3.2 / steps, 0.0, 1.0));
        QPainterPath ring;
        const QRectF r = base.adjusted(-grow, -grow, grow, grow);
        ring.addRoundedRect(r, shadow.cornerRadius + grow, shadow.cornerRadius + grow);
        painter.fillPath(ring, c);
    }
    painter.restore();
}

QRectF lerpRect(const QRectF& a, const QRectF& b, double t) {
    return {a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t,
            std::max(0.0, a.width() + (b.width() - a.width()) * t),
            std::max(0.0, a.height() + (b.height() - a.height()) * t)};
}

// The panel widget: clips its content to the rounded shape (the container
// paints the antialiased edge beneath it).
class EditorPanelClip final : public QWidget {
public:
    explicit EditorPanelClip(QWidget* parent) : QWidget(parent) {}
    double cornerRadius = 0;
    bool showsGrabber = false;
    int headerBottom = 0;
    QColor background;
    QColor separator;
    QColor grabber;

    void updateShape() {
        if (cornerRadius <= 0) {
            clearMask();
            return;
        }
        QPainterPath p;
        p.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), cornerRadius, cornerRadius);
        setMask(QRegion(p.toFillPolygon().toPolygon()));
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        updateShape();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), background);
        if (showsGrabber) {
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath capsule;
            capsule.addRoundedRect(QRectF(width() / 2.0 - 18, 8, 36, 5), 2.5, 2.5);
            painter.fillPath(capsule, grabber);
        }
        painter.fillRect(QRectF(0, headerBottom, width(), 0.5), separator);
    }
};

} // namespace floating_editor_detail

using namespace floating_editor_detail;

FloatingEditorContainer::FloatingEditorContainer(NoteEditorInputs inputs, EditorModeManager& modes,
                                                 EditorLayoutPreferences& preferences, ThemeManager& theme,
                                                 ToastManager& toasts, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), modes_(modes), preferences_(preferences), theme_(theme),
      toasts_(toasts), canvas_(std::make_unique<HostedNoteEditorCanvas>(inputs_, theme_)) {
    auto* hosted = static_cast<HostedNoteEditorCanvas*>(canvas_.get());
    hosted->onRequestClose = [this] { requestClose(); };
    const NoteNode node = inputs_.readNode ? inputs_.readNode() : inputs_.captured;

    panel_ = new EditorPanelClip(this);
    moveArea_ = new EditorPanelDragHandle(0, panel_);
    moveArea_->setAccessibleName(u"Move editor"_qs);
    moveArea_->onDragChanged = [this](QSizeF t) { moveDragChanged(t); };
    moveArea_->onDragEnded = [this](QSizeF t) { commitMove(t); };
    // The header lies on the move area, so a press on its background moves the panel.
    header_ = new EditorHeaderControls(modes, theme_, moveArea_);
    editor_ = new VornEditorView(node, modes, canvas_.get(), panel_);
    divider_ = new EditorPanelDragHandle(1, panel_);
    divider_->setAccessibleName(u"Resize editor"_qs);
    divider_->setCursor(Qt::SizeHorCursor);
    divider_->onDragChanged = [this](QSizeF t) { dividerDragChanged(t.width()); };
    divider_->onDragEnded = [this](QSizeF t) { commitDividerDrag(t.width()); };
    divider_->onDoubleClick = [this] { resetDockedWidth(); };
    divider_->paint = [this](QPainter& p, const QRectF& r, bool hovered) {
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(r.center().x() - 2, r.center().y() - 21, 4, 42), 2, 2);
        p.fillPath(capsule, withOpacity(theme_.selectedTheme().markdownTextColor, hovered ? 0.32 : 0.18));
    };
    corner_ = new EditorPanelDragHandle(1, panel_);
    corner_->setAccessibleName(u"Resize editor"_qs);
    corner_->setCursor(Qt::SizeFDiagCursor);
    corner_->onDragChanged = [this](QSizeF t) { cornerDragChanged(t); };
    corner_->onDragEnded = [this](QSizeF t) { commitResize(t); };
    corner_->onDoubleClick = [this] { resetFloatingSize(); };
    corner_->paint = [this](QPainter& p, const QRectF& r, bool hovered) {
        const QRectF glyph(r.center().x() - 6, r.center().y() - 6, 12, 12);
        paintSymbol(p, glyph, u"arrow.up.left.and.arrow.down.right"_qs,
                    withOpacity(theme_.selectedTheme().markdownTextColor, hovered ? 0.6 : 0.35));
    };

    renamer_ = new NoteTitleRenamer(canvas_.get(), toasts_, this);
    if (inputs_.onRename)
        renamer_->onRename = [rename = inputs_.onRename](QString title) {
            return renameThroughWindow(rename, std::move(title));
        };
    header_->rename = [this, noteID = node.id](const QString& title) {
        NoteNode current = inputs_.readNode ? inputs_.readNode() : inputs_.captured;
        renamer_->renameNote(current, title, noteID);
    };
    header_->setPresentation = [this](EditorPresentation p) { setPresentation(p); };
    header_->close = [this] { requestClose(); };

    popSpring_ = new SpringAnimation(0.5, 0.7, this);
    connect(popSpring_, &SpringAnimation::valueChanged, this, [this](double v) { setPopValue(v); });
    connect(popSpring_, &SpringAnimation::finished, this, [this] {
        if (appearOpacity_ >= 1 && popProgress_ >= 1)
            showLivePanel();
    });
    fade_.setDuration(fadeDurationMs);
    fade_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&fade_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setAppearOpacity(v.toDouble()); });
    connect(&fade_, &QVariantAnimation::finished, this, [this] {
        if (appearOpacity_ >= 1)
            showLivePanel();
    });
    layoutSpring_ = new SpringAnimation(0.35, 1, this);
    connect(layoutSpring_, &SpringAnimation::valueChanged, this, [this] { applyLayout(); });
    connect(layoutSpring_, &SpringAnimation::finished, this, [this] {
        holdsFullScreenColumn_ = false;
        applyLayout();
    });

    connect(&modes_, &EditorModeManager::currentModeChanged, this, &FloatingEditorContainer::updateHeader);
    connect(&preferences_, &EditorLayoutPreferences::preferredPresentationChanged, this, [this] {
        if (preferences_.preferredPresentation() == EditorPresentation::floating)
            userOffset_ = QSizeF(0, 0);
        applyLayout();
    });
    for (auto signal :
         {&EditorLayoutPreferences::dockedWidthChanged, &EditorLayoutPreferences::floatingSizeChanged})
        connect(&preferences_, signal, this, &FloatingEditorContainer::applyLayout);
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, &FloatingEditorContainer::applyTheme);
    if (CanvasState* state = hosted->canvasState())
        connect(&state->editSession(), &CanvasEditSession::isMarkdownEditorOpenChanged, this,
                &FloatingEditorContainer::syncWithEditorOpenState);
    // Quitting writes what was typed while the canvas is still there to take it.
    connect(qApp, &QCoreApplication::aboutToQuit, this,
            [this] { editor_->coordinator().flushPendingEdits(); });
    editor_->coordinator().onEscape = [this] { requestClose(); };
    editor_->coordinator().onShowSelection = inputs_.onShowSelection;

    setMouseTracking(true);
    applyTheme();
    panel_->hide();
    applyLayout();
    // The editor has laid its text out once its first layout pass has run.
    QTimer::singleShot(0, this, [this] { editorDidLayOut(); });
    present();
}

FloatingEditorContainer::~FloatingEditorContainer() {
    // The editor writes back through the canvas adapter, which must still be there.
    delete editor_;
    editor_ = nullptr;
    if (inputs_.onReservedWidthChange && reportedReservedWidth_ > 0)
        inputs_.onReservedWidthChange(0);
}

void FloatingEditorContainer::update(const NoteEditorInputs& inputs) {
    static_cast<HostedNoteEditorCanvas*>(canvas_.get())->setInputs(inputs);
    inputs_ = inputs;
    editor_->coordinator().onShowSelection = inputs_.onShowSelection;
    const NoteNode node = inputs_.readNode ? inputs_.readNode() : inputs_.captured;
    editor_->updateNode(node);
    editor_->coordinator().refreshBoundRelationHighlights();
    applyLayout();
}

// MARK: - Geometry

EditorPanelGeometry FloatingEditorContainer::geometryValues() const {
    EditorPanelGeometry g;
    g.container = QSizeF(size());
    g.leadingReservedInset = inputs_.leadingReservedInset;
    g.topReservedInset = inputs_.topReservedInset;
    g.dockedWidth = preferences_.dockedWidth();
    g.floatingSize = preferences_.floatingSize();
    g.offset = userOffset_ + dragOffset_;
    g.dividerDrag = dividerDrag_;
    g.cornerDrag = cornerDrag_;
    return g;
}

EditorPanelLayout FloatingEditorContainer::panelLayout() const {
    return EditorPanelGeometryRules::panelLayout(preferences_.preferredPresentation(), geometryValues());
}

bool FloatingEditorContainer::isAnimatingPresentation() const {
    return layoutSpring_->isRunning();
}

QRect FloatingEditorContainer::panelFrame() const {
    const QRectF target = panelLayout().frame();
    if (!layoutSpring_->isRunning())
        return target.toRect();
    return lerpRect(frameFrom_, target, layoutSpring_->value()).toRect();
}

double FloatingEditorContainer::reservedWidth() const {
    if (preferences_.preferredPresentation() != EditorPresentation::docked)
        return 0;
    return EditorPanelGeometryRules::dockedWidth(geometryValues(), dividerDrag_);
}

QString FloatingEditorContainer::folderLabel() const {
    const NoteNode node = inputs_.readNode ? inputs_.readNode() : inputs_.captured;
    std::optional<QString> vaultName;
    VaultManager* vault = inputs_.vaultManager;
    if (!vault && inputs_.canvasState)
        vault = inputs_.canvasState->excerptVault;
    if (vault && vault->sidecar())
        vaultName = vault->sidecar()->record.displayName;
    return NoteTitleRenamer::folderLabel(node.ref, vaultName);
}

void FloatingEditorContainer::applyLayout() {
    const EditorPanelLayout layout = panelLayout();
    const QRect frame = panelFrame();
    auto* clip = static_cast<EditorPanelClip*>(panel_);
    clip->cornerRadius = layout.cornerRadius;
    clip->showsGrabber = layout.showsResizeHandle;
    if (panel_->geometry() != frame)
        panel_->setGeometry(frame);
    else
        clip->updateShape();
    // The header: padded 12 at the sides, 8 above (plus the grabber) and 4 below.
    const int grabber = layout.showsResizeHandle ? 9 : 0;
    const int headerTop = 8 + grabber;
    header_->setGeometry(12, headerTop, std::max(0, frame.width() - 24), headerMinimumHeight);
    const int headerBottom = headerTop + headerMinimumHeight + 4;
    clip->headerBottom = headerBottom;
    moveArea_->setGeometry(0, 0, frame.width(), headerBottom);
    moveArea_->enabled = layout.showsResizeHandle;
    moveArea_->setCursor(layout.showsResizeHandle ? Qt::OpenHandCursor : Qt::ArrowCursor);
    editor_->setGeometry(0, headerBottom + 1, frame.width(), std::max(0, frame.height() - headerBottom - 1));
    editor_->setUsesFullScreenColumn(preferences_.preferredPresentation() == EditorPresentation::fullScreen ||
                                     holdsFullScreenColumn_);
    divider_->setVisible(layout.showsDivider);
    divider_->setGeometry(0, 0, 14, frame.height());
    divider_->raise();
    corner_->setVisible(layout.showsResizeHandle);
    corner_->setGeometry(frame.width() - 44, frame.height() - 44, 44, 44);
    corner_->raise();
    updateHeader();
    // Input: the panel and its shadow (events on the shadow go on to the canvas).
    const double ring = layout.shadowRadius + std::max(std::abs(layout.shadowOffset.width()),
                                                       std::abs(layout.shadowOffset.height()));
    QRectF covered = QRectF(frame);
    if (drawsSnapshot() && layout.showsResizeHandle) {
        // The pop runs between the node and the panel's place.
        const QPointF origin = popOrigin();
        const QSizeF small = QSizeF(frame.size()) * 0.1;
        covered = covered.united(QRectF(origin - QPointF(small.width() / 2, small.height() / 2), small));
    }
    setMask(QRegion(covered.adjusted(-ring, -ring, ring, ring).toAlignedRect()));
    reportReservedWidth();
    QWidget::update();
}

void FloatingEditorContainer::reportReservedWidth() {
    const double reserved = reservedWidth();
    if (reserved != reportedReservedWidth_ && inputs_.onReservedWidthChange) {
        reportedReservedWidth_ = reserved;
        inputs_.onReservedWidthChange(reserved);
    }
}

void FloatingEditorContainer::updateHeader() {
    const NoteNode node = inputs_.readNode ? inputs_.readNode() : inputs_.captured;
    EditorHeaderControls::Values values;
    values.presentation = preferences_.preferredPresentation();
    values.showsPresentationControls = true;
    values.noteID = node.id;
    values.title = node.displayTitle();
    values.folder = folderLabel();
    header_->setValues(values);
    header_->titleHeader().field().setReadOnly(!inputs_.onRename && !inputs_.canvasState);
}

QLineEdit& FloatingEditorContainer::titleField() {
    return header_->titleHeader().field();
}

void FloatingEditorContainer::applyTheme() {
    const ThemeProtocol& theme = theme_.selectedTheme();
    editor_->applyTheme(theme);
    auto* clip = static_cast<EditorPanelClip*>(panel_);
    clip->background = theme.markdownEditorColor;
    clip->separator = theme.nodeBorderColor;
    clip->grabber = withOpacity(theme.markdownTextColor, 0.25);
    header_->applyTheme();
    panel_->update();
    QWidget::update();
}

// MARK: - Gestures

void FloatingEditorContainer::moveDragChanged(QSizeF translation) {
    if (preferences_.preferredPresentation() != EditorPresentation::floating)
        return;
    dragOffset_ = translation;
    applyLayout();
}

void FloatingEditorContainer::commitMove(QSizeF translation) {
    if (preferences_.preferredPresentation() != EditorPresentation::floating)
        return;
    dragOffset_ = QSizeF(0, 0);
    EditorPanelGeometry g = geometryValues();
    userOffset_ = EditorPanelGeometryRules::committedMoveOffset(g, translation);
    applyLayout();
}

void FloatingEditorContainer::cornerDragChanged(QSizeF translation) {
    cornerDrag_ = translation;
    applyLayout();
}

void FloatingEditorContainer::commitResize(QSizeF translation) {
    cornerDrag_ = QSizeF(0, 0);
    const EditorPanelGeometry g = geometryValues();
    const QRectF r = EditorPanelGeometryRules::committedResizeFrame(g, translation);
    userOffset_ = EditorPanelGeometryRules::offsetForFrame(r, EditorPanelGeometryRules::floatingArea(g));
    preferences_.setFloatingSize(r.size());
    applyLayout();
}

void FloatingEditorContainer::resetFloatingSize() {
    preferences_.setFloatingSize(EditorPanelGeometryRules::defaultFloatingSize);
}

void FloatingEditorContainer::dividerDragChanged(double translation) {
    dividerDrag_ = translation;
    applyLayout();
}

void FloatingEditorContainer::commitDividerDrag(double translation) {
    dividerDrag_ = 0;
    preferences_.setDockedWidth(EditorPanelGeometryRules::dockedWidth(geometryValues(), translation));
    applyLayout();
}

void FloatingEditorContainer::resetDockedWidth() {
    preferences_.setDockedWidth(EditorPanelGeometryRules::resetDockedWidth(width()));
}

void FloatingEditorContainer::setPresentation(EditorPresentation presentation) {
    const EditorPresentation current = preferences_.preferredPresentation();
    if (current == presentation)
        return;
    if (current == EditorPresentation::fullScreen)
        holdsFullScreenColumn_ = true;
    frameFrom_ = QRectF(panelFrame());
    if (presentation == EditorPresentation::floating)
        userOffset_ = QSizeF(0, 0);
    layoutSpring_->setValue(0);
    layoutSpring_->animateTo(1);
    preferences_.setPreferredPresentation(presentation);
    applyLayout();
}

// MARK: - Lifecycle

bool FloatingEditorContainer::isOpen() const {
    if (auto* state = static_cast<HostedNoteEditorCanvas*>(canvas_.get())->canvasState())
        return state->editSession().isMarkdownEditorOpen();
    return locallyOpen_;
}

QPointF FloatingEditorContainer::popOrigin() const {
    const NoteNode node = inputs_.readNode ? inputs_.readNode() : inputs_.captured;
    const Point c{node.bounds.origin.x + node.bounds.size.width / 2,
                  node.bounds.origin.y + node.bounds.size.height / 2};
    CanvasState* state = static_cast<HostedNoteEditorCanvas*>(canvas_.get())->canvasState();
    if (!state)
        return panelLayout().center;
    const double zoom = state->viewport().getZoomScale();
    const Size pan = state->viewport().getPanOffset();
    return {c.x * zoom + pan.width, c.y * zoom + pan.height};
}

void FloatingEditorContainer::present() {
    const NoteNode node = inputs_.readNode ? inputs_.readNode() : inputs_.captured;
    renamer_->lastSavedTitle = node.displayTitle();
    closeSequence_.open();
    userOffset_ = QSizeF(0, 0);
    fade_.stop();
    const bool floating = preferences_.preferredPresentation() == EditorPresentation::floating;
    popSpring_->setValue(floating ? 0 : 1);
    setAppearOpacity(0);
    popProgress_ = floating ? 0 : 1;
    if (panel_->isVisible())
        takeSnapshot();
    panel_->hide();
    applyLayout();
    QTimer::singleShot(0, this, [this] { animateInIfReady(); });
}

void FloatingEditorContainer::editorDidLayOut() {
    editorHasInitialLayout_ = true;
    animateInIfReady();
}

void FloatingEditorContainer::animateInIfReady() {
    if (!editorHasInitialLayout_ || !isOpen() || closeSequence_.isClosing() || appearOpacity_ != 0)
        return;
    takeSnapshot();
    if (preferences_.preferredPresentation() == EditorPresentation::floating) {
        popSpring_->setValue(popProgress_);
        popSpring_->animateTo(1);
    } else {
        fade_.stop();
        fade_.setStartValue(appearOpacity_);
        fade_.setEndValue(1.0);
        fade_.start();
    }
}

void FloatingEditorContainer::syncWithEditorOpenState() {
    // Only a change counts: the canvas announces every assignment.
    const bool open = isOpen();
    if (open == lastOpenState_)
        return;
    lastOpenState_ = open;
    if (open)
        present();
    else
        beginClose();
}

void FloatingEditorContainer::requestClose() {
    if (closeSequence_.isClosing())
        return;
    if (auto* state = static_cast<HostedNoteEditorCanvas*>(canvas_.get())->canvasState()) {
        // The open state's change handler begins the close.
        state->editSession().setIsMarkdownEditorOpen(false);
        return;
    }
    locallyOpen_ = false;
    lastOpenState_ = false;
    beginClose();
}

void FloatingEditorContainer::beginClose() {
    // What was typed reaches the node before anything goes.
    editor_->coordinator().flushPendingEdits();
    const auto ticket = closeSequence_.beginClose(inputs_.captured.id);
    if (!ticket)
        return;
    if (panel_->isVisible())
        takeSnapshot();
    panel_->hide();
    const bool floating = preferences_.preferredPresentation() == EditorPresentation::floating;
    if (floating) {
        popSpring_->setValue(std::min(popProgress_, appearOpacity_));
        popSpring_->animateTo(0);
    } else {
        fade_.stop();
        fade_.setStartValue(appearOpacity_);
        fade_.setEndValue(0.0);
        fade_.start();
    }
    applyLayout();
    const qint64 t = *ticket;
    QTimer::singleShot(floating ? floatingCloseDelayMs : fadeCloseDelayMs, this,
                       [this, t] { finishClose(t); });
}

void FloatingEditorContainer::finishClose(qint64 ticket) {
    std::optional<QUuid> editing = inputs_.captured.id;
    if (auto* state = static_cast<HostedNoteEditorCanvas*>(canvas_.get())->canvasState())
        editing = state->editSession().editingNode() ? std::optional(state->editSession().editingNode()->id)
                                                     : std::nullopt;
    if (!closeSequence_.finishClose(ticket, editing))
        return;
    popSpring_->setValue(popSpring_->target());
    fade_.stop();
    if (inputs_.onClose)
        inputs_.onClose();
}

void FloatingEditorContainer::setPopValue(double value) {
    popProgress_ = value;
    setAppearOpacity(std::clamp(value, 0.0, 1.0));
}

void FloatingEditorContainer::setAppearOpacity(double opacity) {
    appearOpacity_ = opacity;
    QWidget::update();
}

bool FloatingEditorContainer::drawsSnapshot() const {
    return !panel_->isVisible();
}

void FloatingEditorContainer::takeSnapshot() {
    const QRect frame = panelFrame();
    if (panel_->geometry() != frame)
        panel_->setGeometry(frame);
    snapshot_ = panel_->grab();
}

void FloatingEditorContainer::showLivePanel() {
    if (closeSequence_.isClosing() || !isOpen())
        return;
    appearOpacity_ = 1;
    popProgress_ = 1;
    snapshot_ = QPixmap();
    panel_->show();
    applyLayout();
    if (!editor_->textView().hasFocus() && isActiveWindow())
        editor_->textView().setFocus(Qt::OtherFocusReason);
}

void FloatingEditorContainer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyLayout();
}

void FloatingEditorContainer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const EditorPanelLayout layout = panelLayout();
    const QRectF frame = QRectF(panelFrame());
    const ThemeProtocol& theme = theme_.selectedTheme();
    const bool snapshot = drawsSnapshot();
    const double opacity = snapshot ? appearOpacity_ : 1.0;
    if (opacity <= 0)
        return;
    if (snapshot && preferences_.preferredPresentation() == EditorPresentation::floating) {
        // The pop: scaled about the panel's centre and moved towards the node.
        const double s = EditorPanelGeometryRules::popScale(popProgress_);
        const QSizeF d = EditorPanelGeometryRules::popTranslation(popProgress_, popOrigin(), frame.center());
        painter.translate(frame.center().x() + d.width(), frame.center().y() + d.height());
        painter.scale(s, s);
        painter.translate(-frame.center());
    }
    paintPanelShadow(painter, frame, layout.shadow(), opacity);
    painter.setOpacity(opacity);
    QPainterPath shape;
    shape.addRoundedRect(frame, layout.cornerRadius, layout.cornerRadius);
    painter.fillPath(shape, theme.markdownEditorColor);
    if (snapshot && !snapshot_.isNull()) {
        painter.setClipPath(shape);
        painter.drawPixmap(frame, snapshot_, QRectF(snapshot_.rect()));
    }
}

// MARK: - Pointer pass-through

bool FloatingEditorContainer::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        if (forwardPointerEvent(event))
            return true;
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool FloatingEditorContainer::forwardPointerEvent(QEvent* event) {
    QWidget* parent = parentWidget();
    if (!parent)
        return false;
    auto* pointer = static_cast<QSinglePointEvent*>(event);
    const QPointF global = pointer->globalPosition();
    // The panel itself takes what reaches it (a press on its background, for one),
    // unless it is closed or fading out.
    if (!forwardTarget_ && appearOpacity_ > 0.01 && QRectF(panelFrame()).contains(pointer->position())) {
        event->accept();
        return true;
    }
    QWidget* target = forwardTarget_;
    if (!target || event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Wheel ||
        (event->type() == QEvent::MouseMove && pointer->buttons() == Qt::NoButton)) {
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        target = parent->childAt(parent->mapFromGlobal(global.toPoint()));
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }
    if (!target || target == this || isAncestorOf(target))
        return false;
    const QPointF local = target->mapFromGlobal(global);
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        QWheelEvent copy(local, global, wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                         wheel->modifiers(), wheel->phase(), wheel->inverted());
        QCoreApplication::sendEvent(target, &copy);
        return true;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    QMouseEvent copy(mouse->type(), local, global, mouse->button(), mouse->buttons(), mouse->modifiers());
    if (event->type() == QEvent::MouseButtonPress)
        forwardTarget_ = target;
    QCoreApplication::sendEvent(target, &copy);
    if (event->type() == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton)
        forwardTarget_.clear();
    return true;
}

void FloatingEditorContainer::install(EditorModeManager& modes, EditorLayoutPreferences& preferences,
                                      ThemeManager& theme, ToastManager& toasts) {
    WindowPanels panels = registeredWindowPanels();
    panels.noteEditor.make = [&modes, &preferences, &theme,
                              &toasts](const NoteEditorInputs& inputs) -> QWidget* {
        return new FloatingEditorContainer(inputs, modes, preferences, theme, toasts);
    };
    panels.noteEditor.update = [](QWidget* panel, const NoteEditorInputs& inputs) {
        if (auto* container = qobject_cast<FloatingEditorContainer*>(panel))
            container->update(inputs);
    };
    registerWindowPanels(std::move(panels));
}

} // namespace vorn
