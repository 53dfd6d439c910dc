#include "Vorn/Vault/Screens/BlockingScreenView.h"

#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Vault/Screens/VaultChromeTheme.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/views/SymbolImage.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <qcoro/qcorotimer.h>

namespace vorn {

namespace {

const QColor requiredFolderColor = colorFromHex(QStringLiteral("#5F7161"));

// A white ring with a gap, turned by `step` twelfths of a turn.
QIcon progressRingIcon(int step) {
    constexpr int side = 36; // 18 points at twice the pixel density
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(QRectF(4, 4, side - 8, side - 8), -step * 30 * 16, 270 * 16);
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

QFont sizedFont(int pixels, QFont::Weight weight, bool monospace = false) {
    QFont font = systemFont(pixels, weight);
    if (monospace)
        font.setFamily(QStringLiteral("monospace"));
    return font;
}

} // namespace

const QStringList& BlockingScreenView::folderRows() {
    static const QStringList rows{QStringLiteral("Vault"), QStringLiteral("  \u2514\u2500 Canvases"),
                                  QStringLiteral("  \u2514\u2500 Files")};
    return rows;
}

BlockingScreenView::BlockingScreenView(VaultManager& vaultManager, ThemeManager& theme, QWidget* parent)
    : QWidget(parent), vaultManager_(vaultManager), theme_(theme) {
    button_ = new QPushButton(QStringLiteral("Check Again"), this);
    button_->setFont(sizedFont(18, QFont::DemiBold));
    button_->setFixedSize(200, 56);
    button_->setCursor(Qt::PointingHandCursor);
    button_->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 12px; }")
            .arg(requiredFolderColor.name()));
    button_->setIconSize(QSize(18, 18));
    connect(button_, &QPushButton::clicked, this, &BlockingScreenView::checkAgain);
    spin_.setInterval(80);
    connect(&spin_, &QTimer::timeout, this, [this] {
        spinStep_ = (spinStep_ + 1) % 12;
        updateButtonIcon();
    });
    updateButtonIcon();
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, qOverload<>(&QWidget::update));
}

void BlockingScreenView::setChecking(bool checking) {
    isChecking_ = checking;
    button_->setEnabled(!checking);
    button_->setText(checking ? QStringLiteral("Checking...") : QStringLiteral("Check Again"));
    if (checking)
        spin_.start();
    else
        spin_.stop();
    updateButtonIcon();
}

void BlockingScreenView::updateButtonIcon() {
    button_->setIcon(isChecking_ ? progressRingIcon(spinStep_)
                                 : vaultSymbolIcon(QStringLiteral("arrow.clockwise"), Qt::white, 18));
}

void BlockingScreenView::checkAgain() {
    if (isChecking_)
        return;
    setChecking(true);
    auto task = [](QPointer<BlockingScreenView> self, VaultManager& vault) -> QCoro::Task<> {
        auto ensured = co_await vault.ensureCanvasesDirectory();
        if (ensured)
            co_await QCoro::sleepFor(std::chrono::milliseconds(500));
        if (self)
            self->setChecking(false);
    }(this, vaultManager_);
    (void)task;
}

void BlockingScreenView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ThemeProtocol& theme = theme_.selectedTheme();
    painter.fillRect(rect(), theme.appBackground);

    // Content column, centred: symbol, title, text, diagram, text, button.
    const double width = std::min(520.0, static_cast<double>(this->width()) - 80);
    const double left = (this->width() - width) / 2;
    const double total = 64 + 8 + 32 + 40 + 32 + 48 + 16 + 120 + 16 + 44 + 32 + 16 + 56;
    double y = std::max(24.0, (height() - total) / 2);
    paintSymbol(painter, QRectF(this->width() / 2.0 - 32, y, 64, 64),
                QStringLiteral("exclamationmark.triangle.fill"), theme.errorTextColor);
    y += 64 + 8 + 32;
    QFont title = sizedFont(32, QFont::Bold);
    painter.setFont(title);
    painter.setPen(theme.nodeTitleTextColor);
    painter.drawText(QRectF(left, y, width, 40), Qt::AlignCenter, QStringLiteral("Key Folders Missing"));
    y += 40 + 32;
    painter.setFont(sizedFont(18, QFont::Normal));
    painter.setPen(theme.mutedTextColor);
    painter.drawText(QRectF(left + 32, y, width - 64, 48), Qt::AlignCenter | Qt::TextWordWrap,
                     QStringLiteral("Vorn requires the following folder structure to function:"));
    y += 48 + 16;
    const QRectF diagram(left + 32, y, width - 64, 16 + 3 * 24 + 2 * 8 + 16);
    QPainterPath panel;
    panel.addRoundedRect(diagram, 12, 12);
    painter.fillPath(panel, theme.uiSurface);
    double rowY = diagram.top() + 16;
    for (const QString& row : folderRows()) {
        const double x = diagram.left() + 24;
        paintSymbol(painter, QRectF(x, rowY + 4, 16, 16), QStringLiteral("folder.fill"), requiredFolderColor);
        painter.setFont(sizedFont(16, QFont::DemiBold, true));
        painter.setPen(theme.nodeTitleTextColor);
        const double textWidth = painter.fontMetrics().horizontalAdvance(row);
        painter.drawText(QRectF(x + 24, rowY, textWidth + 4, 24), Qt::AlignVCenter | Qt::AlignLeft, row);
        const double labelX = x + 24 + textWidth + 12;
        paintSymbol(painter, QRectF(labelX, rowY + 6, 12, 12), QStringLiteral("exclamationmark.circle.fill"),
                    theme.errorTextColor);
        painter.setFont(sizedFont(12, QFont::Normal));
        painter.setPen(theme.nodeTitleTextColor);
        painter.drawText(QRectF(labelX + 18, rowY, 80, 24), Qt::AlignVCenter | Qt::AlignLeft,
                         QStringLiteral("Required"));
        rowY += 24 + 8;
    }
    y = diagram.bottom() + 16;
    painter.setFont(sizedFont(16, QFont::Normal));
    painter.setPen(theme.mutedTextColor);
    painter.drawText(
        QRectF(left + 32, y, width - 64, 44), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
        QStringLiteral("Please restore the missing folders using your file manager or by recreating them."));
    y += 44 + 32 + 16;
    button_->move(static_cast<int>(this->width() / 2.0 - 100), static_cast<int>(y));
}

} // namespace vorn
