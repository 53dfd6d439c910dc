#include "Vorn/editor/EditorPanelLayout.h"

#include <algorithm>

namespace vorn::EditorPanelGeometryRules {

QRectF floatingArea(const EditorPanelGeometry& g) {
    // The desktop window has no safe-area insets; only the reserved strips count.
    const double top = std::max(0.0, g.topReservedInset);
    const double leading = std::max(0.0, g.leadingReservedInset);
    return {leading, top, std::max(0.0, g.container.width() - leading),
            std::max(0.0, g.container.height() - top)};
}

QRectF floatingFrame(const EditorPanelGeometry& g, QSizeF offset) {
    const QRectF area = floatingArea(g);
    const double w = std::min(std::max(0.0, area.width() - 40), std::max(g.floatingSize.width(), 360.0));
    const double h = std::min(std::max(0.0, area.height() - 40), std::max(g.floatingSize.height(), 420.0));
    double x = area.left() + area.width() - 16 - w + offset.width();
    double y = area.top() + area.height() / 2 - h / 2 + offset.height();
    x = std::min(std::max(x, area.left() + 20),
                 std::max(area.left() + 20, area.left() + area.width() - 20 - w));
    y = std::min(std::max(y, area.top() + 20),
                 std::max(area.top() + 20, area.top() + area.height() - 20 - h));
    return {x, y, w, h};
}

double dockedWidth(const EditorPanelGeometry& g, double dividerTranslation) {
    return EditorLayoutPreferences::clampedDockedWidth(dividerTranslation, g.dockedWidth,
                                                       g.container.width());
}

EditorPanelLayout panelLayout(EditorPresentation presentation, const EditorPanelGeometry& g) {
    const double W = std::max(0.0, g.container.width());
    const double H = std::max(0.0, g.container.height());
    const double T = std::max(0.0, g.topReservedInset);
    const double L = std::max(0.0, g.leadingReservedInset);
    EditorPanelLayout layout;
    switch (presentation) {
    case EditorPresentation::docked: {
        const double w = dockedWidth(g, g.dividerDrag);
        const double h = std::max(0.0, H - T);
        layout.size = {w, h};
        layout.center = {W - w / 2, T + h / 2};
        layout.showsDivider = true;
        layout.shadowOpacity = 0.12;
        layout.shadowRadius = 18;
        layout.shadowOffset = {-6, 0};
        return layout;
    }
    case EditorPresentation::fullScreen: {
        const double w = std::max(0.0, W - L);
        const double h = std::max(0.0, H - T);
        layout.size = {w, h};
        layout.center = {L + w / 2, T + h / 2};
        return layout;
    }
    case EditorPresentation::floating:
        break;
    }
    const QRectF base = floatingFrame(g, g.offset);
    const QRectF frame = EditorLayoutPreferences::clampedFloatingFrame(
        QPointF(g.cornerDrag.width(), g.cornerDrag.height()), base, floatingArea(g));
    layout.size = frame.size();
    layout.center = frame.center();
    layout.cornerRadius = 18;
    layout.showsResizeHandle = true;
    layout.shadowOpacity = 0.15;
    layout.shadowRadius = 25;
    layout.shadowOffset = {0, 10};
    return layout;
}

QSizeF offsetForFrame(const QRectF& r, const QRectF& area) {
    return {r.center().x() - (area.left() + area.width() / 2) - (area.width() / 2 - 16 - r.width() / 2),
            r.center().y() - (area.top() + area.height() / 2)};
}

QSizeF committedMoveOffset(const EditorPanelGeometry& g, QSizeF translation) {
    return offsetForFrame(floatingFrame(g, g.offset + translation), floatingArea(g));
}

QRectF committedResizeFrame(const EditorPanelGeometry& g, QSizeF translation) {
    return EditorLayoutPreferences::clampedFloatingFrame(QPointF(translation.width(), translation.height()),
                                                         floatingFrame(g, g.offset), floatingArea(g));
}

double resetDockedWidth(double W) {
    return std::min(600.0, std::max(440.0, std::min(W - 560, 0.6 * W)));
}

QSizeF popTranslation(double progress, QPointF popOrigin, QPointF panelCenter) {
    const QPointF d = (1 - progress) * (popOrigin - panelCenter);
    return {d.x(), d.y()};
}

} // namespace vorn::EditorPanelGeometryRules
