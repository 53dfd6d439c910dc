#include "Vorn/Window/TopBar/CanvasTabItem.h"

#include "Vorn/Theme/Theme.h"
#include "Vorn/Window/TopBar/TopBarIconButton.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace vorn {

namespace {

constexpr double tabAccentLineHeight = 2;
constexpr double tabDropIndicatorWidth = 2;
constexpr double tabHoverFillOpacity = 0.06;
constexpr double tabFieldFillOpacity = 0.06;
constexpr double tabFieldHorizontalPadding = 7;
constexpr double tabFieldVerticalPadding = 3;
constexpr double tabDraggedOpacity = 0.55;

QString cssColor(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

} // namespace

CanvasTabNameField::CanvasTabNameField(QWidget* parent) : QLineEdit(parent) {
    setAccessibleName(tr("Canvas name"));
    setPlaceholderText(tr("Canvas name"));
    setFrame(false);
}

void CanvasTabNameField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (onCancel)
            onCancel();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CanvasTabNameField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (onFocusLost)
        onFocusLost();
}

CanvasTabItem::CanvasTabItem(const QUuid& tabID, QWidget* parent) : QWidget(parent), tabID_(tabID) {
    setAttribute(Qt::WA_Hover);
    setAcceptDrops(true);
    setFocusPolicy(Qt::NoFocus);
    closeButton_ = new TopBarIconButton(QStringLiteral("xmark"), QString(), closeFrame, closeGlyph, this);
    connect(closeButton_, &TopBarIconButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
}

QFont CanvasTabItem::titleFont() {
    QFont font(QStringLiteral("serif"));
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(titlePixelSize);
    font.setWeight(QFont::Normal);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

void CanvasTabItem::present(const QString& title, bool selected, bool renaming, bool dragged,
                            const ThemeProtocol& palette) {
    title_ = title;
    selected_ = selected;
    dragged_ = dragged;
    textColor_ = selected ? palette.nodeTitleTextColor : palette.windowBarTextColor;
    fillColor_ = palette.canvasBgColor;
    accentColor_ = palette.brandAccent;
    fieldTextColor_ = palette.nodeTitleTextColor;
    closeButton_->setColor(textColor_);
    closeButton_->setLabel(tr("Close %1 tab").arg(title));
    setAccessibleName(title);
    setAccessibleDescription(selected ? tr("Selected") : QString());

    if (renaming && !nameField_) {
        nameField_ = new CanvasTabNameField(this);
        nameField_->setFont(titleFont());
        nameField_->setMinimumWidth(static_cast<int>(renameFieldMinimumWidth));
        connect(nameField_, &QLineEdit::textEdited, this, [this](const QString& text) {
            if (onDraftEdited)
                onDraftEdited(text);
        });
        connect(nameField_, &QLineEdit::returnPressed, this, [this] {
            if (onCommitRename)
                onCommitRename();
        });
        nameField_->onCancel = [this] {
            if (onCancelRename)
                onCancelRename();
        };
        nameField_->onFocusLost = [this] {
            if (onCommitRename)
                onCommitRename();
        };
        nameField_->show();
    } else if (!renaming && nameField_) {
        // Dropped later: this may run inside one of the field's own handlers.
        CanvasTabNameField* field = nameField_;
        nameField_ = nullptr;
        field->onCancel = nullptr;
        field->onFocusLost = nullptr;
        field->disconnect(this);
        field->hide();
        field->deleteLater();
    }
    if (nameField_) {
        nameField_->setStyleSheet(
            QStringLiteral("QLineEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 6px;"
                           " padding: %4px %5px; selection-background-color: %6; }")
                .arg(cssColor(fieldTextColor_), cssColor(withOpacity(fieldTextColor_, tabFieldFillOpacity)),
                     cssColor(accentColor_))
                .arg(tabFieldVerticalPadding)
                .arg(tabFieldHorizontalPadding)
                .arg(cssColor(withOpacity(accentColor_, 0.35))));
    }
    layoutContent();
    update();
}

double CanvasTabItem::naturalWidth() const {
    double content = QFontMetricsF(titleFont()).horizontalAdvance(title_);
    if (nameField_)
        content = std::max<double>(renameFieldMinimumWidth, nameField_->sizeHint().width());
    return std::ceil(leadingPadding + content + titleSpacing + closeFrame + trailingPadding);
}

QRectF CanvasTabItem::titleRect() const {
    const double right = width() - trailingPadding - closeFrame - titleSpacing;
    return QRectF(leadingPadding, 0, std::max(0.0, right - leadingPadding), height());
}

void CanvasTabItem::layoutContent() {
    const int closeSide = static_cast<int>(closeFrame);
    closeButton_->setGeometry(static_cast<int>(std::lround(width() - trailingPadding - closeFrame)),
                              (height() - closeSide) / 2, closeSide, closeSide);
    if (nameField_) {
        const QRectF title = titleRect();
        const int fieldHeight = nameField_->sizeHint().height();
        nameField_->setGeometry(static_cast<int>(title.x()), (height() - fieldHeight) / 2,
                                static_cast<int>(title.width()), fieldHeight);
    }
}

void CanvasTabItem::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutContent();
}

void CanvasTabItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF bounds = rect();
    if (selected_) {
        painter.fillRect(bounds, fillColor_);
        painter.fillRect(QRectF(0, 0, bounds.width(), tabAccentLineHeight), accentColor_);
    } else if (hovered_) {
        painter.fillRect(bounds, withOpacity(textColor_, tabHoverFillOpacity));
    }
    if (dragged_)
        painter.fillRect(QRectF(0, 0, tabDropIndicatorWidth, bounds.height()), accentColor_);
    if (!nameField_) {
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(titleFont());
        QColor text = textColor_;
        if (dragged_)
            text.setAlphaF(text.alphaF() * tabDraggedOpacity);
        painter.setPen(text);
        const QRectF title = titleRect();
        const QString shown = QFontMetricsF(painter.font())
                                  .elidedText(title_, Qt::ElideRight, title.width(), Qt::TextSingleLine);
        painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
}

void CanvasTabItem::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    pressPosition_ = event->position().toPoint();
    dragStarted_ = false;
    event->accept();
}

void CanvasTabItem::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!pressPosition_ || dragStarted_ || !(event->buttons() & Qt::LeftButton) || nameField_)
        return;
    if ((event->position().toPoint() - *pressPosition_).manhattanLength() < QApplication::startDragDistance())
        return;
    dragStarted_ = true;
    pressPosition_.reset();
    if (onBeginDrag)
        onBeginDrag();
}

void CanvasTabItem::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const bool click = event->button() == Qt::LeftButton && pressPosition_ && !dragStarted_ &&
                       rect().contains(event->position().toPoint());
    pressPosition_.reset();
    dragStarted_ = false;
    if (click && onSelect)
        onSelect();
}

void CanvasTabItem::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    // The double click's second press also counts as a press of the title.
    pressPosition_ = event->position().toPoint();
    dragStarted_ = false;
    if (event->button() == Qt::LeftButton && titleRect().contains(event->position()) && onRename)
        onRename();
}

void CanvasTabItem::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void CanvasTabItem::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

void CanvasTabItem::contextMenuEvent(QContextMenuEvent* event) {
    // A tab has no menu of its own, and the bar's belongs to its empty parts.
    event->accept();
}

void CanvasTabItem::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData() || !acceptsDrag || !acceptsDrag(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    if (onDragEntered)
        onDragEntered();
}

void CanvasTabItem::dragMoveEvent(QDragMoveEvent* event) {
    if (!event->mimeData() || !acceptsDrag || !acceptsDrag(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CanvasTabItem::dropEvent(QDropEvent* event) {
    if (!event->mimeData() || !acceptsDrag || !acceptsDrag(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    if (onDrop)
        onDrop();
}

} // namespace vorn
