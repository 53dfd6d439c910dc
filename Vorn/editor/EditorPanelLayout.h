#pragma once

// The geometry of the note editor panel in its container: where the panel
// sits and how large it is in each presentation, the live sizes while the
// user moves it, drags its resize corner or its divider, the offsets that
// the end of such a drag stores, and the pop of a floating panel out of the
// edited node. Plain functions over plain values (points, container
// coordinates); every size is kept at zero or above. Any thread.

#include "Vorn/editor/EditorLayoutPreferences.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace vorn {

// The panel's shadow: opacity, blur radius, offset, corner radius of its shape.
struct EditorPanelShadow {
    float opacity = 0;
    double radius = 0;
    QSizeF offset{0, 0};
    double cornerRadius = 0;
    friend bool operator==(const EditorPanelShadow&, const EditorPanelShadow&) = default;
};

struct EditorPanelLayout {
    QSizeF size;
    QPointF center;
    double cornerRadius = 0;
    // Floating only: the grabber, the move drag and the resize corner.
    bool showsResizeHandle = false;
    // Docked only.
    bool showsDivider = false;
    double shadowOpacity = 0;
    double shadowRadius = 0;
    QSizeF shadowOffset{0, 0};

    QRectF frame() const {
        return {center.x() - size.width() / 2, center.y() - size.height() / 2, size.width(), size.height()};
    }
    EditorPanelShadow shadow() const {
        return {float(shadowOpacity), shadowRadius, shadowOffset, cornerRadius};
    }
};

// What the layout is computed from: the container's size, the strips it
// keeps free (the Vault sidebar at the leading edge, the top bar), the stored
// sizes and the live gesture values.
struct EditorPanelGeometry {
    QSizeF container;
    double leadingReservedInset = 0;
    double topReservedInset = 0;
    double dockedWidth = EditorLayoutPreferences::defaultDockedWidth;
    QSizeF floatingSize{600, 750};
    // The floating panel's stored offset plus a live move drag.
    QSizeF offset{0, 0};
    double dividerDrag = 0;
    QSizeF cornerDrag{0, 0};
};

namespace EditorPanelGeometryRules {

inline constexpr QSizeF defaultFloatingSize{600, 750};

// The area a floating panel lives in: the container without the reserved strips.
QRectF floatingArea(const EditorPanelGeometry& g);
// The floating frame for an offset, kept 20 points inside the area.
QRectF floatingFrame(const EditorPanelGeometry& g, QSizeF offset);
// The docked width with a divider translation applied.
double dockedWidth(const EditorPanelGeometry& g, double dividerTranslation);
// The layout of the presentation, live gestures included.
EditorPanelLayout panelLayout(EditorPresentation presentation, const EditorPanelGeometry& g);
// The offset that reproduces a floating frame in the area.
QSizeF offsetForFrame(const QRectF& frame, const QRectF& area);
// The offset stored at the end of a move drag by `translation`.
QSizeF committedMoveOffset(const EditorPanelGeometry& g, QSizeF translation);
// The frame at the end of a corner drag by `translation` (its origin stays).
QRectF committedResizeFrame(const EditorPanelGeometry& g, QSizeF translation);
// The divider's double tap: 600 within the docked bounds, without the snap.
double resetDockedWidth(double containerWidth);

// The pop: a tenth of the size at progress 0, moved onto the node.
inline double popScale(double progress) {
    return 0.1 + 0.9 * progress;
}
QSizeF popTranslation(double progress, QPointF popOrigin, QPointF panelCenter);

} // namespace EditorPanelGeometryRules

} // namespace vorn
