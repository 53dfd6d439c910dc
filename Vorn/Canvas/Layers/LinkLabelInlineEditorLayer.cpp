#include "Vorn/Canvas/Layers/LinkLabelInlineEditorLayer.h"

#include "Vorn/Canvas/Presentation/LinkDragPresentationState.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/onboarding/OnboardingEvent.h"
#include "VornCore/Canvas/Presentation/LinkCurveGeometry.h"
#include "VornCore/Canvas/Presentation/LinkEndpointIndex.h"
#include "VornCore/Canvas/Presentation/LinkOffsetGeometry.h"
#include "VornCore/Canvas/Presentation/MarkDragPresentationState.h"
#include "VornCore/Canvas/Presentation/NodeDragPresentationState.h"
#include "VornCore/Canvas/Presentation/ViewportState.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPalette>
#include <algorithm>

namespace vorn {

namespace {

double monotonicSeconds() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

QFont fieldFont(const QWidget& widget, double size) {
    QFont font = widget.font();
    // One view point per point: QWidget fonts count points at the screen's dpi.
    const double dpi = widget.logicalDpiY() > 0 ? widget.logicalDpiY() : 72;
    font.setPointSizeF(std::max(size, 1.0) * 72.0 / dpi);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

LinkLabelInlineTextField::LinkLabelInlineTextField(Callbacks callbacks, QWidget* parent)
    : QLineEdit(parent), clock(&monotonicSeconds), callbacks_(std::move(callbacks)) {
    setFrame(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    setAlignment(Qt::AlignCenter);
    refocus_.setSingleShot(true);
    refocus_.setInterval(refocusDelayMs);
    connect(&refocus_, &QTimer::timeout, this, [this] {
        if (window() && isVisible() && !hasFocus())
            setFocus(Qt::OtherFocusReason);
    });
    connect(this, &QLineEdit::textEdited, this, [this] { syncDraft(); });
}

LinkLabelInlineTextField::~LinkLabelInlineTextField() = default;

void LinkLabelInlineTextField::applyViewValue(const QString& shownText, double fontSize,
                                              const QColor& textColor, const QString& placeholder) {
    if (!hasFocus() && text() != shownText)
        setText(shownText);
    setFont(fieldFont(*this, fontSize));
    QPalette colours = palette();
    colours.setColor(QPalette::Text, textColor);
    QColor faded = textColor;
    faded.setAlphaF(faded.alphaF() * 0.45f);
    colours.setColor(QPalette::PlaceholderText, faded);
    setPalette(colours);
    if (placeholderText() != placeholder)
        setPlaceholderText(placeholder);
    if (!didRequestFocus_) {
        didRequestFocus_ = true;
        requestFocus();
    }
}

void LinkLabelInlineTextField::requestFocus() {
    refocus_.start();
}

void LinkLabelInlineTextField::syncDraft() {
    if (callbacks_.onDraftChange)
        callbacks_.onDraftChange(text());
}

void LinkLabelInlineTextField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    beganEditingAt_ = clock();
    if (callbacks_.onFocusChange)
        callbacks_.onFocusChange(true);
}

void LinkLabelInlineTextField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (dismantled_)
        return;
    if (beganEditingAt_ && clock() - *beganEditingAt_ < spuriousEndEditingGrace) {
        requestFocus();
        return;
    }
    syncDraft();
    if (callbacks_.onFocusChange)
        callbacks_.onFocusChange(false);
}

void LinkLabelInlineTextField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        beganEditingAt_.reset();
        syncDraft();
        if (callbacks_.onCommit)
            callbacks_.onCommit();
        clearFocus();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

LinkLabelInlineEditorLayer::LinkLabelInlineEditorLayer(CanvasState& canvasState, ThemeManager& themeManager,
                                                       QWidget* surface, QObject* parent)
    : QObject(parent), canvasState_(canvasState), themeManager_(themeManager), surface_(surface) {
    auto later = [this] { scheduleRefresh(); };
    connect(&canvasState_.editSession(), &CanvasEditSession::linkLabelEditLinkIDChanged, this, later);
    connect(&canvasState_.content(), &CanvasContent::linksChanged, this, later);
    connect(&canvasState_.content(), &CanvasContent::nodesChanged, this, later);
    connect(&canvasState_.content(), &CanvasContent::annotationAnchorsChanged, this, later);
    connect(&canvasState_.content(), &CanvasContent::marksChanged, this, later);
    ViewportState& viewport = canvasState_.viewport();
    connect(&viewport, &ViewportState::zoomScaleChanged, this, later);
    connect(&viewport, &ViewportState::panOffsetChanged, this, later);
    LinkDragPresentationState& linkDrag = canvasState_.linkDrag();
    connect(&linkDrag, &LinkDragPresentationState::curveDragChanged, this, later);
    connect(&linkDrag, &LinkDragPresentationState::labelDragChanged, this, later);
    connect(&linkDrag, &LinkDragPresentationState::endpointDragChanged, this, later);
    connect(&canvasState_.markDrag(), &MarkDragPresentationState::translationChanged, this, later);
    connect(&canvasState_.nodeDrag(), &NodeDragPresentationState::objectWillChange, this, later);
    connect(&themeManager_, &ThemeManager::selectedThemeChanged, this, later);
    refresh();
}

LinkLabelInlineEditorLayer::~LinkLabelInlineEditorLayer() {
    dismantleField();
}

void LinkLabelInlineEditorLayer::scheduleRefresh() {
    // Never inside the field's own event handling (Return deletes it).
    if (refreshScheduled_)
        return;
    refreshScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshScheduled_ = false;
        refresh();
    });
}

void LinkLabelInlineEditorLayer::dismantleField() {
    if (!field_)
        return;
    // A last draft sync, then the field goes at the next turn of the loop.
    field_->syncDraft();
    field_->dismantled_ = true;
    field_->refocus_.stop();
    field_->hide();
    field_->deleteLater();
    field_.clear();
    fieldLinkID_.reset();
}

void LinkLabelInlineEditorLayer::refresh() {
    const std::optional<QUuid> editedID = canvasState_.editSession().linkLabelEditLinkID();
    const Link* edited = nullptr;
    if (editedID)
        for (const Link& link : canvasState_.content().links())
            if (link.id == *editedID) {
                edited = &link;
                break;
            }
    if (!edited || !surface_) {
        dismantleField();
        return;
    }
    const ViewportState& viewport = canvasState_.viewport();
    const double z = viewport.getZoomScale();
    const Size p = viewport.getPanOffset();
    const Link shown = canvasState_.linkDrag().linkForDisplay(*edited);
    std::vector<NoteNode> nodes;
    nodes.reserve(canvasState_.content().nodes().size());
    for (const NoteNode& node : canvasState_.content().nodes())
        nodes.push_back(node.fittingTitleBounds());
    const std::vector<MarkHitTarget> marks = canvasState_.markHitTargets();
    const LinkEndpointIndex ends(nodes, canvasState_.content().annotationAnchorList(), marks);
    const auto zone =
        LinkGeometry::labelHitZoneScreenFrame(shown, ends, z, p, std::nullopt, Size(12, 10), Size(72, 32));
    if (!zone) {
        dismantleField();
        return;
    }
    if (fieldLinkID_ != edited->id)
        dismantleField();
    if (!field_) {
        const QUuid linkID = edited->id;
        QPointer<LinkLabelInlineEditorLayer> self(this);
        LinkLabelInlineTextField::Callbacks callbacks{[self, linkID](const QString& text) {
                                                          if (self)
                                                              self->handleDraftChange(text, linkID);
                                                      },
                                                      [self] {
                                                          if (self)
                                                              self->handleCommit();
                                                      },
                                                      [self](bool focused) {
                                                          if (self)
                                                              self->handleFocusChange(focused);
                                                      }};
        field_ = new LinkLabelInlineTextField(std::move(callbacks), surface_);
        fieldLinkID_ = linkID;
        field_->setText(edited->label.value_or(QString()));
    }
    const double s = z * edited->style.labelFontSize;
    const ThemeProtocol& palette = themeManager_.canvasTheme();
    const QColor colour = edited->followsThemeInk() ? palette.canvasLinkColor : edited->effectiveColor().ui();
    const double width = std::max(48.0, zone->size.width);
    const double height = std::max(zone->size.height, 1.4 * s);
    const Point centre = zone->center();
    field_->setGeometry(QRectF(centre.x - width / 2, centre.y - height / 2, width, height).toAlignedRect());
    field_->raise();
    field_->show();
    field_->applyViewValue(edited->label.value_or(QString()), s, colour, QStringLiteral("depends on"));
}

void LinkLabelInlineEditorLayer::handleDraftChange(const QString& text, const QUuid& linkID) {
    canvasState_.updateEditedLinkLabel(text, linkID);
    std::optional<QString> label;
    for (const Link& link : canvasState_.content().links())
        if (link.id == linkID) {
            label = link.label;
            break;
        }
    if (canvasState_.onOnboardingEvent)
        canvasState_.onOnboardingEvent(OnboardingEvent{OnboardingEvent::LinkLabelChanged{linkID, label}},
                                       canvasState_.currentCanvasPath());
}

void LinkLabelInlineEditorLayer::handleCommit() {
    canvasState_.commitLinkLabelEdit();
}

void LinkLabelInlineEditorLayer::handleFocusChange(bool focused) {
    canvasState_.resignLinkLabelEditorFocus(focused);
}

} // namespace vorn
