#include "Vorn/Vault/Browser/VaultSectionPicker.h"

#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Vault/Screens/VaultChromeTheme.h"
#include "Vorn/Vault/VaultCoordinator.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vorn {

VaultSectionPicker::VaultSectionPicker(VaultCoordinator& coordinator, ThemeManager& theme, QWidget* parent)
    : QWidget(parent), coordinator_(coordinator), themeManager_(theme) {
    setAccessibleName(QStringLiteral("Vault section"));
    setMinimumHeight(40);
    connect(&coordinator_, &VaultCoordinator::changed, this, qOverload<>(&QWidget::update));
    connect(&themeManager_, &ThemeManager::selectedThemeChanged, this, qOverload<>(&QWidget::update));
}

void VaultSectionPicker::setChromeTheme(std::optional<ThemeProtocol> theme) {
    chromeTheme_ = std::move(theme);
    update();
}

QString VaultSectionPicker::label(VaultSection section) {
    return section == VaultSection::canvases ? QStringLiteral("Canvases") : QStringLiteral("Files");
}

QRectF VaultSectionPicker::segmentRect(VaultSection section) const {
    const QRectF track = QRectF(rect()).adjusted(2, 2, -2, -2);
    const double half = track.width() / 2;
    return section == VaultSection::canvases ? QRectF(track.left(), track.top(), half, track.height())
                                             : QRectF(track.left() + half, track.top(), half, track.height());
}

void VaultSectionPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ThemeProtocol& theme = chromeTheme_ ? *chromeTheme_ : themeManager_.selectedTheme();
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(track, theme.canvasBgColor);
    for (const VaultSection section : allVaultSections) {
        const QRectF segment = segmentRect(section);
        const bool selected = coordinator_.currentSection() == section;
        if (selected) {
            QPainterPath pill;
            pill.addRoundedRect(segment, 10, 10);
            painter.fillPath(pill, theme.nodeBgColor);
            painter.setPen(QPen(theme.nodeBorderColor, 0.5));
            painter.drawPath(pill);
        }
        QFont font = vaultChromeFont();
        font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
        painter.setFont(font);
        painter.setPen(selected ? theme.nodeTitleTextColor : theme.mutedTextColor);
        painter.drawText(segment, Qt::AlignCenter, label(section));
    }
}

void VaultSectionPicker::mousePressEvent(QMouseEvent* event) {
    for (const VaultSection section : allVaultSections)
        if (segmentRect(section).contains(event->position()))
            coordinator_.setCurrentSection(section);
}

} // namespace vorn
