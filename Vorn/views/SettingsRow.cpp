#include "Vorn/views/SettingsRow.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace vorn {

SettingsRow::SettingsRow(QString title, QString detail, QWidget* control, ThemeManager& theme,
                         QWidget* parent)
    : QWidget(parent), theme_(theme), control_(control) {
    title_ = new QLabel(title, this);
    title_->setFont(bodyFont());
    title_->setTextFormat(Qt::PlainText);
    detail_ = new QLabel(detail, this);
    detail_->setFont(captionFont());
    detail_->setWordWrap(true);
    detail_->setTextFormat(Qt::PlainText);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addWidget(title_);
    texts->addWidget(detail_);
    layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    layout_->setContentsMargins(16, 12, 16, 12);
    layout_->setSpacing(12);
    layout_->addLayout(texts, 1);
    if (control_) {
        control_->setParent(this);
        layout_->addWidget(control_, 0, Qt::AlignVCenter);
    }
    applyTheme();
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, &SettingsRow::applyTheme);
}

void SettingsRow::applyTheme() {
    const ThemeProtocol& theme = theme_.selectedTheme();
    QPalette p = title_->palette();
    p.setColor(QPalette::WindowText, theme.nodeTitleTextColor);
    title_->setPalette(p);
    p.setColor(QPalette::WindowText, theme.mutedTextColor);
    detail_->setPalette(p);
}

void SettingsRow::setCompact(bool compact) {
    if (compact == compact_)
        return;
    compact_ = compact;
    layout_->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    if (control_)
        layout_->setAlignment(control_, compact ? Qt::AlignLeft : Qt::AlignVCenter);
}

void SettingsRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    setCompact(width() < compactWidth);
}

SettingsGroup::SettingsGroup(ThemeManager& theme, QWidget* parent) : QWidget(parent), theme_(theme) {
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, qOverload<>(&QWidget::update));
}

void SettingsGroup::addRow(SettingsRow* row) {
    rows_->addWidget(row);
}

void SettingsGroup::addWidget(QWidget* content) {
    rows_->addWidget(content);
}

void SettingsGroup::paintEvent(QPaintEvent*) {
    const ThemeProtocol& theme = theme_.selectedTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(shape, theme.nodeBgColor);
    painter.setPen(QPen(withOpacity(theme.nodeBorderColor, 0.6), 1));
    painter.drawPath(shape);
    for (int i = 1; i < rows_->count(); ++i) {
        if (QWidget* row = rows_->itemAt(i)->widget()) {
            const double y = row->geometry().top() + 0.5;
            painter.drawLine(QPointF(16, y), QPointF(width() - 16, y));
        }
    }
}

} // namespace vorn
