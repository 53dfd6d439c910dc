#include "Vorn/Window/RepairOverlay.h"

#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/views/VornModal.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorn {

RepairOverlay::RepairOverlay(ThemeManager& theme, QWidget* parent) : QWidget(parent), theme_(theme) {
    sheet_ = new VornPanelSurface(theme_, this);
    auto* layout = new QVBoxLayout(sheet_);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    title_ = new QLabel(tr("Missing file"), sheet_);
    title_->setFont(titleFont());
    message_ = new QLabel(sheet_);
    message_->setWordWrap(true);
    close_ = new QPushButton(tr("Close"), sheet_);
    layout->addWidget(title_);
    layout->addWidget(message_);
    layout->addWidget(close_, 0, Qt::AlignRight);
    connect(close_, &QPushButton::clicked, this, [this] {
        if (onDismiss)
            onDismiss();
    });
}

void RepairOverlay::setSubject(const RepairSheetSubject& subject) {
    const QString name = subject.node.displayTitle();
    message_->setText(subject.expectedPath.isEmpty()
                          ? tr("The file of \"%1\" is not inside the Vault.").arg(name)
                          : tr("The file of \"%1\" was not found at %2.").arg(name, subject.expectedPath));
    const ThemeProtocol& palette = theme_.selectedTheme();
    title_->setStyleSheet(QStringLiteral("color: %1;").arg(palette.nodeTitleTextColor.name()));
    message_->setStyleSheet(QStringLiteral("color: %1;").arg(palette.mutedTextColor.name()));
    resizeEvent(nullptr);
}

void RepairOverlay::setSheet(QWidget* sheet) {
    if (custom_ == sheet)
        return;
    delete custom_;
    custom_ = sheet;
    if (custom_) {
        custom_->setParent(this);
        custom_->show();
    }
    sheet_->setVisible(!custom_);
    resizeEvent(nullptr);
}

void RepairOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), withOpacity(theme_.selectedTheme().canvasBgColor, 0.65));
}

void RepairOverlay::resizeEvent(QResizeEvent* event) {
    if (event != nullptr)
        QWidget::resizeEvent(event);
    if (custom_) {
        const QSize size =
            custom_->sizeHint().boundedTo(QSize(std::max(0, width() - 32), std::max(0, height() - 32)));
        custom_->setGeometry((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                             size.height());
        return;
    }
    const int sheetWidth = std::min(440, std::max(0, width() - 32));
    const int sheetHeight = sheet_->layout()->heightForWidth(sheetWidth) > 0
                                ? sheet_->layout()->heightForWidth(sheetWidth)
                                : sheet_->sizeHint().height();
    sheet_->setGeometry((width() - sheetWidth) / 2, (height() - sheetHeight) / 2, sheetWidth, sheetHeight);
}

void RepairOverlay::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

} // namespace vorn
