#include "Vorn/Canvas/Layers/CanvasCreationInlineEditorLayer.h"

#include "Vorn/Canvas/Layers/CanvasLayerPainting.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/views/KitPainting.h"
#include "VornCore/Canvas/Presentation/CoordinateConversion.h"
#include "VornCore/Document/DiagramPrimitive.h"
#include "VornCore/Document/Link.h"
#include "VornCore/Document/NodeTitleFont.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <algorithm>

namespace vorn {

using FinishAction = CanvasCreationSession::FinishAction;

// --- draft shape ------------------------------------------------------------

QColor CanvasCreationDraftShape::regionTint(const ThemeProtocol& theme) {
    const DiagramPrimitive shape =
        DiagramPrimitive::group(QString(), 0, 0, 1, 1, std::nullopt, LineStyle::solid, 1.5, 0.06);
    if (shape.color) {
        if (const std::optional<LinkColor> c = Link::visualUIColor(*shape.color))
            return QColor::fromRgbF(static_cast<float>(c->red), static_cast<float>(c->green),
                                    static_cast<float>(c->blue), static_cast<float>(c->alpha));
    }
    return theme.brandAccent;
}

void CanvasCreationDraftShape::paint(QPainter& painter, const QRectF& frame,
                                     const ThemeProtocol& theme) const {
    const bool node = kind == RectangleCreationKind::node;
    const QPainterPath shape = continuousRoundedRect(frame, (node ? 18 : 12) * zoomScale);
    const QColor tint = regionTint(theme);
    painter.fillPath(shape, node ? theme.nodeBgColor : withOpacity(tint, 0.06));
    QPen pen(node ? theme.nodeSelectedBorderColor : withOpacity(tint, 0.9), std::max(2 * zoomScale, 2.0),
             Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(shape, pen);
}

// --- title field ------------------------------------------------------------

CanvasCreationTitleField::CanvasCreationTitleField(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setAccessibleName(QStringLiteral("CanvasCreationTitleField"));
    setObjectName(QStringLiteral("CanvasCreationTitleField"));
    connect(this, &QLineEdit::textEdited, this, [this](const QString& value) {
        if (onChange)
            onChange(value);
    });
}

void CanvasCreationTitleField::configure(const QString& value, const QFont& font, const QColor& textColor,
                                         bool isNode, bool isEnabled) {
    if (text() != value)
        setText(value);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, textColor);
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    QColor placeholder = textColor;
    placeholder.setAlphaF(0.45f);
    palette.setColor(QPalette::PlaceholderText, placeholder);
    setPalette(palette);
    setAlignment(isNode ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    setEnabled(isEnabled);
    const QString placeholderText = isNode ? QStringLiteral("Node name") : QStringLiteral("Region name");
    setPlaceholderText(placeholderText);
    setAccessibleName(placeholderText);
}

void CanvasCreationTitleField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (onChange)
            onChange(text());
        if (onFinish)
            onFinish(FinishAction::escape);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (onChange)
            onChange(text());
        if (onFinish)
            onFinish(FinishAction::returnKey);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CanvasCreationTitleField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Focus moving to a popup (the context menu of the field) is no end of editing.
    if (event->reason() == Qt::PopupFocusReason || !didFocus_)
        return;
    if (onChange)
        onChange(text());
    if (onFinish)
        onFinish(FinishAction::clickAway);
}

void CanvasCreationTitleField::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    takeFocusOnce();
}

void CanvasCreationTitleField::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    takeFocusOnce();
}

void CanvasCreationTitleField::takeFocusOnce() {
    if (didFocus_ || window() == nullptr || !isVisible())
        return;
    setFocus(Qt::OtherFocusReason);
    didFocus_ = hasFocus() || window()->focusWidget() == this;
}

// --- layer --------------------------------------------------------------------

CanvasCreationInlineEditorLayer::CanvasCreationInlineEditorLayer(CanvasCreationSession& session,
                                                                 CanvasState& canvasState,
                                                                 ThemeManager& themeManager,
                                                                 ToastManager& toastManager, QWidget* parent)
    : QWidget(parent), session_(session), canvasState_(canvasState), themeManager_(themeManager),
      toastManager_(toastManager) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(&session, &CanvasCreationSession::draftChanged, this, &CanvasCreationInlineEditorLayer::sync);
    connect(&session, &CanvasCreationSession::isCommittingChanged, this,
            &CanvasCreationInlineEditorLayer::sync);
    ViewportState& viewport = canvasState.viewport();
    connect(&viewport, &ViewportState::zoomScaleChanged, this, &CanvasCreationInlineEditorLayer::sync);
    connect(&viewport, &ViewportState::panOffsetChanged, this, &CanvasCreationInlineEditorLayer::sync);
    connect(&themeManager, &ThemeManager::selectedThemeChanged, this, &CanvasCreationInlineEditorLayer::sync);
    sync();
}

QFont CanvasCreationInlineEditorLayer::fieldFont(RectangleCreationKind kind, double z) {
    if (kind == RectangleCreationKind::region) {
        QFont font = systemFont(13, QFont::DemiBold);
        const double size = std::max(13 * z, 13.0);
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
        return font;
    }
    QFont font = NodeTitleFont::font(std::max(17 * z, 13.0), 17);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(std::max(17 * z, 13.0)))));
    return font;
}

QRectF CanvasCreationInlineEditorLayer::fieldFrame(const QRectF& r, const QSizeF& layer, double z,
                                                   RectangleCreationKind kind, double lineHeight) {
    const double W = layer.width();
    const double H = layer.height();
    const double i = 16 * z;
    const double fw = std::max(std::min(W - 32, r.width() - 2 * i), 80.0);
    const double fh = std::max(lineHeight + 8, 28.0);
    const double x0 = std::max(r.left() + i, 16.0);
    const double x = W - fw - 16 >= 16 ? std::min(W - fw - 16, x0) : 16;
    double y0 = kind == RectangleCreationKind::region ? r.top() + 14 * z : r.center().y() - fh / 2;
    y0 = std::max(y0, 16.0);
    const double y = H - fh - 16 >= 16 ? std::min(H - fh - 16, y0) : 16;
    return {x, y, fw, fh};
}

QRectF CanvasCreationInlineEditorLayer::draftViewRect() const {
    const std::optional<CanvasCreationSession::Draft>& draft = session_.draft();
    if (!draft)
        return {};
    const ViewportState& viewport = canvasState_.viewport();
    return toQRectF(
        worldRectToScreenRect(draft->boundsWorld, viewport.getZoomScale(), viewport.getPanOffset()));
}

void CanvasCreationInlineEditorLayer::sync() {
    const std::optional<CanvasCreationSession::Draft>& draft = session_.draft();
    if (!draft) {
        if (field_) {
            // The field's end of editing meets a session without a draft and does nothing.
            field_->onFinish = nullptr;
            field_->onChange = nullptr;
            field_->deleteLater();
            field_ = nullptr;
        }
        fieldDraftID_ = QUuid();
        hide();
        return;
    }
    if (!field_ || fieldDraftID_ != draft->id) {
        if (field_) {
            field_->onFinish = nullptr;
            field_->onChange = nullptr;
            field_->deleteLater();
        }
        field_ = new CanvasCreationTitleField(this);
        fieldDraftID_ = draft->id;
        field_->onChange = [this](const QString& text) {
            if (session_.isCommitting())
                return;
            if (std::optional<CanvasCreationSession::Draft> d = session_.draft()) {
                d->title = text;
                session_.setDraft(std::move(d));
            }
        };
        field_->onFinish = [this](FinishAction action) { finish(action); };
    }
    const double z = canvasState_.viewport().getZoomScale();
    const ThemeProtocol& theme = themeManager_.canvasTheme();
    const QFont font = fieldFont(draft->kind, z);
    const bool node = draft->kind == RectangleCreationKind::node;
    const QColor textColor =
        node ? theme.nodeTitleTextColor : withOpacity(CanvasCreationDraftShape::regionTint(theme), 0.72);
    field_->configure(draft->title, font, textColor, node, !session_.isCommitting());
    const QRectF frame =
        fieldFrame(draftViewRect(), QSizeF(size()), z, draft->kind, QFontMetricsF(font).height());
    field_->setGeometry(frame.toAlignedRect());
    if (!isVisible())
        show();
    raise();
    field_->show();
    update();
}

void CanvasCreationInlineEditorLayer::finish(FinishAction action) {
    auto task = runFinish(action);
    (void)task;
}

QCoro::Task<> CanvasCreationInlineEditorLayer::runFinish(FinishAction action) {
    // Only the toast manager is used after the wait; the layer may be gone by then.
    ToastManager* toasts = &toastManager_;
    const std::expected<void, VaultError> result = co_await session_.finish(action, canvasState_);
    if (result)
        co_return;
    ToastData toast;
    toast.message = QStringLiteral("Cannot create: ") + result.error().errorDescription();
    toast.style = ToastStyle::error;
    toast.duration = 3;
    toasts->show(std::move(toast));
}

void CanvasCreationInlineEditorLayer::paint(QPainter& painter) const {
    const std::optional<CanvasCreationSession::Draft>& draft = session_.draft();
    if (!draft)
        return;
    const CanvasCreationDraftShape shape{draft->kind, canvasState_.viewport().getZoomScale()};
    shape.paint(painter, draftViewRect(), themeManager_.canvasTheme());
}

void CanvasCreationInlineEditorLayer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
}

void CanvasCreationInlineEditorLayer::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (session_.draft())
        finish(FinishAction::clickAway);
}

void CanvasCreationInlineEditorLayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    sync();
}

} // namespace vorn
