#pragma once

// What the canvas a window shows asks its views to present: context menus
// and inspectors, scroll, reveal and viewport requests, the effects of the
// moment (the Vorn circle, the delete poof, the undo button, debug outlines),
// alerts, and the notices the window shows as toasts.
//
// Published properties follow the canvas state's rule: every set first sends
// objectWillChange(), stores the value and then sends the property's own
// signal, also when the new value equals the old one. GUI thread only.

#include "Vorn/Canvas/State/CanvasNotice.h"
#include "Vorn/Vault/Services/CanvasDocuments/CanvasViewportSnapshot.h"
#include "VornCore/Base/Geometry.h"
#include "VornCore/Canvas/Ink/ActiveCircleShape.h"
#include "VornCore/Document/NoteNode.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QUuid>
#include <map>
#include <optional>

namespace vorn {

class CanvasPresentationRequests : public QObject {
    Q_OBJECT

public:
    // The delete effect to play at a screen location.
    struct PoofEvent {
        QUuid id;
        Point location;
        friend bool operator==(const PoofEvent&, const PoofEvent&) = default;
    };

    const std::optional<QUuid>& linkToRemoveFromNote() const { return linkToRemoveFromNote_; }
    void setLinkToRemoveFromNote(std::optional<QUuid> value);
    const std::optional<QUuid>& linkContextMenuID() const { return linkContextMenuID_; }
    void setLinkContextMenuID(std::optional<QUuid> value);
    bool isMarkContextMenuOpen() const { return isMarkContextMenuOpen_; }
    void setIsMarkContextMenuOpen(bool value);
    const std::optional<QUuid>& excerptContextMenuID() const { return excerptContextMenuID_; }
    void setExcerptContextMenuID(std::optional<QUuid> value);
    const std::optional<QUuid>& linkStyleInspectorLinkID() const { return linkStyleInspectorLinkID_; }
    void setLinkStyleInspectorLinkID(std::optional<QUuid> value);
    const std::optional<QUuid>& primitiveInspectorID() const { return primitiveInspectorID_; }
    void setPrimitiveInspectorID(std::optional<QUuid> value);
    bool isDiagramPrimitiveContextMenuOpen() const { return isDiagramPrimitiveContextMenuOpen_; }
    void setIsDiagramPrimitiveContextMenuOpen(bool value);
    const std::map<QUuid, double>& linkLabelRevealProgressByID() const {
        return linkLabelRevealProgressByID_;
    }
    void setLinkLabelRevealProgressByID(std::map<QUuid, double> value);
    const std::optional<ActiveCircleShape>& activeCircle() const { return activeCircle_; }
    void setActiveCircle(std::optional<ActiveCircleShape> value);
    const std::optional<Rect>& vornCircle() const { return vornCircle_; }
    void setVornCircle(std::optional<Rect> value);
    const QColor& vornPenColor() const { return vornPenColor_; }
    void setVornPenColor(QColor value);
    double vornStartAngle() const { return vornStartAngle_; }
    void setVornStartAngle(double value);
    bool vornIsClockwise() const { return vornIsClockwise_; }
    void setVornIsClockwise(bool value);
    const std::optional<PoofEvent>& poofEffect() const { return poofEffect_; }
    void setPoofEffect(std::optional<PoofEvent> value);
    const std::optional<Rect>& debugOCRRect() const { return debugOCRRect_; }
    void setDebugOCRRect(std::optional<Rect> value);
    const std::optional<Rect>& debugDetectedBounds() const { return debugDetectedBounds_; }
    void setDebugDetectedBounds(std::optional<Rect> value);
    bool showUndoButton() const { return showUndoButton_; }
    void setShowUndoButton(bool value);
    bool isContextMenuOpen() const { return isContextMenuOpen_; }
    void setIsContextMenuOpen(bool value);
    const std::optional<Point>& contextMenuAnchorScreenLocation() const {
        return contextMenuAnchorScreenLocation_;
    }
    void setContextMenuAnchorScreenLocation(std::optional<Point> value);
    bool isDebugOverlayEnabled() const { return isDebugOverlayEnabled_; }
    void setIsDebugOverlayEnabled(bool value);
    const std::optional<CanvasViewportSnapshot>& pendingViewportRestore() const {
        return pendingViewportRestore_;
    }
    void setPendingViewportRestore(std::optional<CanvasViewportSnapshot> value);
    bool pendingScrollTargetAnimated() const { return pendingScrollTargetAnimated_; }
    void setPendingScrollTargetAnimated(bool value);
    const std::optional<Point>& pendingScrollTarget() const { return pendingScrollTarget_; }
    void setPendingScrollTarget(std::optional<Point> value);
    const std::optional<QUuid>& pendingRevealNodeID() const { return pendingRevealNodeID_; }
    void setPendingRevealNodeID(std::optional<QUuid> value);
    bool showBrokenRefAlert() const { return showBrokenRefAlert_; }
    void setShowBrokenRefAlert(bool value);
    const std::optional<NoteNode>& brokenRefNode() const { return brokenRefNode_; }
    void setBrokenRefNode(std::optional<NoteNode> value);
    const std::optional<QString>& dropWarning() const { return dropWarning_; }
    void setDropWarning(std::optional<QString> value);

    // Announces the notice now (noticeReported).
    void reportNotice(const CanvasNotice& notice);
    // Announces the notice from the event loop, as a task of its own, after
    // the operation that raised it has returned.
    void reportNoticeLater(const CanvasNotice& notice);
    // The dropWarning observer: a present warning is reported as a 2.5-second
    // warning from the event loop. setDropWarning calls it after every change.
    void presentDropWarning();
    // Reports the text as an info notice (and logs it).
    void showWikiLinkMessage(const QString& text);
    // Log line and the queued warning for a refused duplicate link.
    void showDuplicateLinkWarning();

signals:
    void objectWillChange();
    // A message for the window to show as a toast, exactly as given.
    void noticeReported(const CanvasNotice& notice);
    void linkToRemoveFromNoteChanged();
    void linkContextMenuIDChanged();
    void isMarkContextMenuOpenChanged();
    void excerptContextMenuIDChanged();
    void linkStyleInspectorLinkIDChanged();
    void primitiveInspectorIDChanged();
    void isDiagramPrimitiveContextMenuOpenChanged();
    void linkLabelRevealProgressByIDChanged();
    void activeCircleChanged();
    void vornCircleChanged();
    void vornPenColorChanged();
    void vornStartAngleChanged();
    void vornIsClockwiseChanged();
    void poofEffectChanged();
    void debugOCRRectChanged();
    void debugDetectedBoundsChanged();
    void showUndoButtonChanged();
    void isContextMenuOpenChanged();
    void contextMenuAnchorScreenLocationChanged();
    void isDebugOverlayEnabledChanged();
    void pendingViewportRestoreChanged();
    void pendingScrollTargetAnimatedChanged();
    void pendingScrollTargetChanged();
    void pendingRevealNodeIDChanged();
    void showBrokenRefAlertChanged();
    void brokenRefNodeChanged();
    void dropWarningChanged();

private:
    std::optional<QUuid> linkToRemoveFromNote_;
    std::optional<QUuid> linkContextMenuID_;
    bool isMarkContextMenuOpen_ = false;
    std::optional<QUuid> excerptContextMenuID_;
    std::optional<QUuid> linkStyleInspectorLinkID_;
    std::optional<QUuid> primitiveInspectorID_;
    bool isDiagramPrimitiveContextMenuOpen_ = false;
    std::map<QUuid, double> linkLabelRevealProgressByID_;
    std::optional<ActiveCircleShape> activeCircle_;
    std::optional<Rect> vornCircle_;
    QColor vornPenColor_ = QColor(Qt::black);
    double vornStartAngle_ = 0;
    bool vornIsClockwise_ = true;
    std::optional<PoofEvent> poofEffect_;
    std::optional<Rect> debugOCRRect_;
    std::optional<Rect> debugDetectedBounds_;
    bool showUndoButton_ = false;
    bool isContextMenuOpen_ = false;
    std::optional<Point> contextMenuAnchorScreenLocation_;
    bool isDebugOverlayEnabled_ = false;
    std::optional<CanvasViewportSnapshot> pendingViewportRestore_;
    bool pendingScrollTargetAnimated_ = true;
    std::optional<Point> pendingScrollTarget_;
    std::optional<QUuid> pendingRevealNodeID_;
    bool showBrokenRefAlert_ = false;
    std::optional<NoteNode> brokenRefNode_;
    std::optional<QString> dropWarning_;
};

} // namespace vorn
