#include "Vorn/Canvas/State/CanvasPresentationRequests.h"

#include "VornCore/Base/Log.h"

#include <QPointer>

namespace vorn {

void CanvasPresentationRequests::reportNotice(const CanvasNotice& notice) {
    emit noticeReported(notice);
}

void CanvasPresentationRequests::reportNoticeLater(const CanvasNotice& notice) {
    QMetaObject::invokeMethod(
        this, [this, notice] { emit noticeReported(notice); }, Qt::QueuedConnection);
}

void CanvasPresentationRequests::presentDropWarning() {
    if (!dropWarning_)
        return;
    reportNoticeLater(CanvasNotice{*dropWarning_, CanvasNotice::Style::warning, 2.5});
}

void CanvasPresentationRequests::showWikiLinkMessage(const QString& text) {
    Log::print(QStringLiteral("ℹ️ CanvasState: ") + text);
    reportNotice(CanvasNotice{text, CanvasNotice::Style::info});
}

void CanvasPresentationRequests::showDuplicateLinkWarning() {
    Log::print("⚠️ CanvasState: Duplicate link warning shown");
    reportNoticeLater(CanvasNotice{QStringLiteral("This connection is already on the canvas"),
                                   CanvasNotice::Style::warning, 2.0});
}

void CanvasPresentationRequests::setLinkToRemoveFromNote(std::optional<QUuid> value) {
    emit objectWillChange();
    linkToRemoveFromNote_ = std::move(value);
    emit linkToRemoveFromNoteChanged();
}

void CanvasPresentationRequests::setLinkContextMenuID(std::optional<QUuid> value) {
    emit objectWillChange();
    linkContextMenuID_ = std::move(value);
    emit linkContextMenuIDChanged();
}

void CanvasPresentationRequests::setIsMarkContextMenuOpen(bool value) {
    emit objectWillChange();
    isMarkContextMenuOpen_ = std::move(value);
    emit isMarkContextMenuOpenChanged();
}

void CanvasPresentationRequests::setExcerptContextMenuID(std::optional<QUuid> value) {
    emit objectWillChange();
    excerptContextMenuID_ = std::move(value);
    emit excerptContextMenuIDChanged();
}

void CanvasPresentationRequests::setLinkStyleInspectorLinkID(std::optional<QUuid> value) {
    emit objectWillChange();
    linkStyleInspectorLinkID_ = std::move(value);
    emit linkStyleInspectorLinkIDChanged();
}

void CanvasPresentationRequests::setPrimitiveInspectorID(std::optional<QUuid> value) {
    emit objectWillChange();
    primitiveInspectorID_ = std::move(value);
    emit primitiveInspectorIDChanged();
}

void CanvasPresentationRequests::setIsDiagramPrimitiveContextMenuOpen(bool value) {
    emit objectWillChange();
    isDiagramPrimitiveContextMenuOpen_ = std::move(value);
    emit isDiagramPrimitiveContextMenuOpenChanged();
}

void CanvasPresentationRequests::setLinkLabelRevealProgressByID(std::map<QUuid, double> value) {
    emit objectWillChange();
    linkLabelRevealProgressByID_ = std::move(value);
    emit linkLabelRevealProgressByIDChanged();
}

void CanvasPresentationRequests::setActiveCircle(std::optional<ActiveCircleShape> value) {
    emit objectWillChange();
    activeCircle_ = std::move(value);
    emit activeCircleChanged();
}

void CanvasPresentationRequests::setVornCircle(std::optional<Rect> value) {
    emit objectWillChange();
    vornCircle_ = std::move(value);
    emit vornCircleChanged();
}

void CanvasPresentationRequests::setVornPenColor(QColor value) {
    emit objectWillChange();
    vornPenColor_ = std::move(value);
    emit vornPenColorChanged();
}

void CanvasPresentationRequests::setVornStartAngle(double value) {
    emit objectWillChange();
    vornStartAngle_ = std::move(value);
    emit vornStartAngleChanged();
}

void CanvasPresentationRequests::setVornIsClockwise(bool value) {
    emit objectWillChange();
    vornIsClockwise_ = std::move(value);
    emit vornIsClockwiseChanged();
}

void CanvasPresentationRequests::setPoofEffect(std::optional<PoofEvent> value) {
    emit objectWillChange();
    poofEffect_ = std::move(value);
    emit poofEffectChanged();
}

void CanvasPresentationRequests::setDebugOCRRect(std::optional<Rect> value) {
    emit objectWillChange();
    debugOCRRect_ = std::move(value);
    emit debugOCRRectChanged();
}

void CanvasPresentationRequests::setDebugDetectedBounds(std::optional<Rect> value) {
    emit objectWillChange();
    debugDetectedBounds_ = std::move(value);
    emit debugDetectedBoundsChanged();
}

void CanvasPresentationRequests::setShowUndoButton(bool value) {
    emit objectWillChange();
    showUndoButton_ = std::move(value);
    emit showUndoButtonChanged();
}

void CanvasPresentationRequests::setIsContextMenuOpen(bool value) {
    emit objectWillChange();
    isContextMenuOpen_ = std::move(value);
    emit isContextMenuOpenChanged();
}

void CanvasPresentationRequests::setContextMenuAnchorScreenLocation(std::optional<Point> value) {
    emit objectWillChange();
    contextMenuAnchorScreenLocation_ = std::move(value);
    emit contextMenuAnchorScreenLocationChanged();
}

void CanvasPresentationRequests::setIsDebugOverlayEnabled(bool value) {
    emit objectWillChange();
    isDebugOverlayEnabled_ = std::move(value);
    emit isDebugOverlayEnabledChanged();
}

void CanvasPresentationRequests::setPendingViewportRestore(std::optional<CanvasViewportSnapshot> value) {
    emit objectWillChange();
    pendingViewportRestore_ = std::move(value);
    emit pendingViewportRestoreChanged();
}

void CanvasPresentationRequests::setPendingScrollTargetAnimated(bool value) {
    emit objectWillChange();
    pendingScrollTargetAnimated_ = std::move(value);
    emit pendingScrollTargetAnimatedChanged();
}

void CanvasPresentationRequests::setPendingScrollTarget(std::optional<Point> value) {
    emit objectWillChange();
    pendingScrollTarget_ = std::move(value);
    emit pendingScrollTargetChanged();
}

void CanvasPresentationRequests::setPendingRevealNodeID(std::optional<QUuid> value) {
    emit objectWillChange();
    pendingRevealNodeID_ = std::move(value);
    emit pendingRevealNodeIDChanged();
}

void CanvasPresentationRequests::setShowBrokenRefAlert(bool value) {
    emit objectWillChange();
    showBrokenRefAlert_ = std::move(value);
    emit showBrokenRefAlertChanged();
}

void CanvasPresentationRequests::setBrokenRefNode(std::optional<NoteNode> value) {
    emit objectWillChange();
    brokenRefNode_ = std::move(value);
    emit brokenRefNodeChanged();
}

void CanvasPresentationRequests::setDropWarning(std::optional<QString> value) {
    emit objectWillChange();
    dropWarning_ = std::move(value);
    emit dropWarningChanged();
    presentDropWarning();
}

} // namespace vorn
