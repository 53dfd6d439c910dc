#pragma once

// What the user has selected or hovers on the canvas a window shows: nodes,
// a link, a diagram primitive, a mark or an excerpt, the ink selection of the
// modifier gesture and the live lasso.
//
// Published properties follow the canvas state's rule: every set first sends
// objectWillChange(), stores the value and then sends the property's own
// signal, also when the new value equals the old one. The canvas state
// forwards objectWillChange() as its own. GUI thread only.

#include "Vorn/Canvas/Presentation/ModifierGestureState.h"
#include "VornCore/Base/Geometry.h"
#include "VornCore/Document/LinkStyle.h"

#include <QObject>
#include <QSet>
#include <QUuid>
#include <optional>
#include <vector>

namespace vorn {

class CanvasSelection : public QObject {
    Q_OBJECT

public:
    const std::optional<QUuid>& selectedNodeID() const { return selectedNodeID_; }
    void setSelectedNodeID(std::optional<QUuid> value);
    const QSet<QUuid>& selectedNodeIDs() const { return selectedNodeIDs_; }
    void setSelectedNodeIDs(QSet<QUuid> value);
    const std::optional<QUuid>& selectedMarkID() const { return selectedMarkID_; }
    void setSelectedMarkID(std::optional<QUuid> value);
    const std::optional<QUuid>& selectedExcerptID() const { return selectedExcerptID_; }
    void setSelectedExcerptID(std::optional<QUuid> value);
    const std::optional<QUuid>& selectedLinkID() const { return selectedLinkID_; }
    void setSelectedLinkID(std::optional<QUuid> value);
    const std::optional<LinkSelectionFocus>& linkSelectionFocus() const { return linkSelectionFocus_; }
    void setLinkSelectionFocus(std::optional<LinkSelectionFocus> value);
    const std::optional<QUuid>& selectedDiagramPrimitiveID() const { return selectedDiagramPrimitiveID_; }
    void setSelectedDiagramPrimitiveID(std::optional<QUuid> value);
    const std::optional<QUuid>& hoveredNodeID() const { return hoveredNodeID_; }
    void setHoveredNodeID(std::optional<QUuid> value);
    const std::optional<Point>& hoveredNodeScreenLocation() const { return hoveredNodeScreenLocation_; }
    void setHoveredNodeScreenLocation(std::optional<Point> value);
    bool suppressResizeHandles() const { return suppressResizeHandles_; }
    void setSuppressResizeHandles(bool value);
    const ModifierGestureState& modifierGestureState() const { return modifierGestureState_; }
    void setModifierGestureState(ModifierGestureState value);
    const std::vector<Point>& liveLassoPathWorld() const { return liveLassoPathWorld_; }
    void setLiveLassoPathWorld(std::vector<Point> value);

    // selectedMarkID when present, else selectedExcerptID.
    std::optional<QUuid> selectedWritingID() const;
    // The ink lasso selection's outline (world points) and its path; an empty list clears the path.
    void setSelectionLassoPath(const std::vector<Point>& points);

signals:
    void objectWillChange();
    // Tells the views to dismiss the marquee selection.
    void dismissMarquee();
    void selectedNodeIDChanged();
    void selectedNodeIDsChanged();
    void selectedMarkIDChanged();
    void selectedExcerptIDChanged();
    void selectedLinkIDChanged();
    void linkSelectionFocusChanged();
    void selectedDiagramPrimitiveIDChanged();
    void hoveredNodeIDChanged();
    void hoveredNodeScreenLocationChanged();
    void suppressResizeHandlesChanged();
    void modifierGestureStateChanged();
    void liveLassoPathWorldChanged();

private:
    std::optional<QUuid> selectedNodeID_;
    QSet<QUuid> selectedNodeIDs_;
    std::optional<QUuid> selectedMarkID_;
    std::optional<QUuid> selectedExcerptID_;
    std::optional<QUuid> selectedLinkID_;
    std::optional<LinkSelectionFocus> linkSelectionFocus_;
    std::optional<QUuid> selectedDiagramPrimitiveID_;
    std::optional<QUuid> hoveredNodeID_;
    std::optional<Point> hoveredNodeScreenLocation_;
    bool suppressResizeHandles_ = false;
    ModifierGestureState modifierGestureState_;
    std::vector<Point> liveLassoPathWorld_;
};

} // namespace vorn
