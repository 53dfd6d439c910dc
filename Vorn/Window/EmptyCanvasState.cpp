#include "Vorn/Window/EmptyCanvasState.h"

#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/views/SymbolImage.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace vorn {

namespace {
QIcon tintedSymbol(const QString& name, const QColor& color) {
    QPixmap pixmap(QSize(28, 28));
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintSymbol(painter, QRectF(0, 0, 14, 14), name, color);
    return QIcon(pixmap);
}

QString capsuleStyle(const QColor& foreground, const QColor& background) {
    return QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 15px;"
                          " padding: 8px 14px; font-size: 13px; font-weight: 500; }")
        .arg(foreground.name(QColor::HexArgb), background.name(QColor::HexArgb));
}
} // namespace

EmptyCanvasState::EmptyCanvasState(ThemeManager& theme, QWidget* parent) : QWidget(parent), theme_(theme) {
    setAttribute(Qt::WA_TranslucentBackground);
    column_ = new QWidget(this);
    auto* layout = new QVBoxLayout(column_);
    layout->setSpacing(14);
    layout->setContentsMargins(0, 0, 0, 0);
    title_ = new QLabel(tr("No Canvas open"), column_);
    QFont titleFont(QStringLiteral("serif"));
    titleFont.setPixelSize(22);
    title_->setFont(titleFont);
    title_->setAlignment(Qt::AlignCenter);
    message_ = new QLabel(tr("Start a new Canvas, or open one from your Vault."), column_);
    QFont messageFont = message_->font();
    messageFont.setPixelSize(13);
    message_->setFont(messageFont);
    message_->setAlignment(Qt::AlignCenter);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->setContentsMargins(0, 6, 0, 0);
    newCanvas_ = new QPushButton(tr("New Canvas"), column_);
    openCanvas_ = new QPushButton(tr("Open a Canvas"), column_);
    for (QPushButton* button : {newCanvas_, openCanvas_})
        button->setCursor(Qt::PointingHandCursor);
    row->addStretch();
    row->addWidget(newCanvas_);
    row->addWidget(openCanvas_);
    row->addStretch();
    layout->addWidget(title_);
    layout->addWidget(message_);
    layout->addLayout(row);
    connect(newCanvas_, &QPushButton::clicked, this, [this] {
        if (onNewCanvas)
            onNewCanvas();
    });
    connect(openCanvas_, &QPushButton::clicked, this, [this] {
        if (onOpenCanvas)
            onOpenCanvas();
    });
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, &EmptyCanvasState::applyTheme);
    applyTheme();
}

void EmptyCanvasState::applyTheme() {
    const ThemeProtocol& palette = theme_.selectedTheme();
    title_->setStyleSheet(QStringLiteral("color: %1;").arg(palette.nodeTitleTextColor.name(QColor::HexArgb)));
    message_->setStyleSheet(QStringLiteral("color: %1;").arg(palette.mutedTextColor.name(QColor::HexArgb)));
    newCanvas_->setIcon(tintedSymbol(QStringLiteral("plus"), palette.canvasBgColor));
    openCanvas_->setIcon(tintedSymbol(QStringLiteral("sidebar.left"), palette.nodeTitleTextColor));
    newCanvas_->setStyleSheet(capsuleStyle(palette.canvasBgColor, palette.brandAccent));
    openCanvas_->setStyleSheet(
        capsuleStyle(palette.nodeTitleTextColor, withOpacity(palette.nodeTitleTextColor, 0.08)));
}

void EmptyCanvasState::setLeadingInset(double inset) {
    leadingInset_ = inset;
    layoutMessage();
}

QRect EmptyCanvasState::messageFrame() const {
    return column_->geometry();
}

void EmptyCanvasState::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutMessage();
}

void EmptyCanvasState::layoutMessage() {
    const QSize size = column_->sizeHint();
    const int leading = int(leadingInset_);
    const int freeWidth = std::max(0, width() - leading);
    column_->setGeometry(leading + (freeWidth - size.width()) / 2, (height() - size.height()) / 2,
                         size.width(), size.height());
}

} // namespace vorn
