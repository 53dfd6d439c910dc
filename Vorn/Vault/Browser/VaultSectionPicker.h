#pragma once

// The two-segment switch between the Canvases and Files sections: a rounded
// track on `canvasBgColor` (radius 12, 2 points of padding), and behind the
// selected label a pill on `nodeBgColor` with a hairline in
// `nodeBorderColor` (radius 10). The selected label is semibold in
// `nodeTitleTextColor`, the other regular in `mutedTextColor`. A click sets
// the coordinator's section. GUI thread only.

#include "Vorn/Theme/Theme.h"
#include "Vorn/Vault/Services/Manager/VaultItem.h"

#include <QWidget>
#include <optional>

namespace vorn {

class ThemeManager;
class VaultCoordinator;

class VaultSectionPicker final : public QWidget {
    Q_OBJECT

public:
    VaultSectionPicker(VaultCoordinator& coordinator, ThemeManager& theme, QWidget* parent = nullptr);

    void setChromeTheme(std::optional<ThemeProtocol> theme);
    QRectF segmentRect(VaultSection section) const;
    static QString label(VaultSection section);

    QSize sizeHint() const override { return {240, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    VaultCoordinator& coordinator_;
    ThemeManager& themeManager_;
    std::optional<ThemeProtocol> chromeTheme_;
};

} // namespace vorn
