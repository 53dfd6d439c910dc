#include "Vorn/Window/ExcerptPlacementLayer.h"

#include "Vorn/Theme/ThemeManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace vorn {

ExcerptPlacementLayer::ExcerptPlacementLayer(ThemeManager& theme, QWidget* parent)
    : QWidget(parent), theme_(theme) {
    setAttribute(Qt::WA_TranslucentBackground);
    prompt_ = new QWidget(this);
    prompt_->setObjectName(QStringLiteral("excerptPrompt"));
    const ThemeProtocol& palette = theme_.selectedTheme();
    prompt_->setStyleSheet(QStringLiteral("#excerptPrompt { background: %1; border-radius: 12px; }")
                               .arg(withOpacity(palette.uiSurface, 0.92).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(prompt_);
    row->setContentsMargins(16, 16, 16, 16);
    auto* text = new QLabel(tr("Click or tap to place excerpt"), prompt_);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(palette.nodeTitleTextColor.name()));
    cancel_ = new QPushButton(tr("Cancel"), prompt_);
    row->addWidget(text);
    row->addWidget(cancel_);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (onCancel)
            onCancel();
    });
}

void ExcerptPlacementLayer::setTopBarHeight(double height) {
    topBarHeight_ = height;
    layoutPrompt();
}

void ExcerptPlacementLayer::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void ExcerptPlacementLayer::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    if (onPlace)
        onPlace({event->position().x(), event->position().y()});
}

void ExcerptPlacementLayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPrompt();
}

void ExcerptPlacementLayer::layoutPrompt() {
    const QSize size = prompt_->sizeHint();
    prompt_->setGeometry((width() - size.width()) / 2, int(16 + topBarHeight_), size.width(), size.height());
}

} // namespace vorn
