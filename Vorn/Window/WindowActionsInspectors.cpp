// The inspector overlay's actions: the link style editor, the line editor
// and the diagram-primitive inspector, and the selection rules that close
// them.

#include "Vorn/Window/WindowActions.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/onboarding/OnboardingManager.h"
#include "Vorn/settings/PostHogAnalyticsService.h"
#include "VornCore/Canvas/Presentation/DiagramPrimitiveGeometry.h"

#include <cmath>

namespace vorn {

void WindowActions::deleteInspectedLink(const QUuid& linkID) {
    canvasState_.deleteLink(linkID, true);
    canvasState_.editSession().setActiveLinkCurveDragID(std::nullopt);
    canvasState_.editSession().setActiveLinkEndpointDragID(std::nullopt);
    canvasState_.selection().setSelectedLinkID(std::nullopt);
    canvasState_.selection().setLinkSelectionFocus(std::nullopt);
    canvasState_.requests().setLinkStyleInspectorLinkID(std::nullopt);
    services_.analytics.capture(QStringLiteral("canvas_link_deleted"), {});
}

void WindowActions::removeInspectedLinkFromNote(const QUuid& linkID) {
    canvasState_.removeLinkFromNote(linkID, std::nullopt, true);
    canvasState_.editSession().setActiveLinkCurveDragID(std::nullopt);
    canvasState_.editSession().setActiveLinkEndpointDragID(std::nullopt);
    canvasState_.selection().setSelectedLinkID(std::nullopt);
    canvasState_.selection().setLinkSelectionFocus(std::nullopt);
    canvasState_.requests().setLinkStyleInspectorLinkID(std::nullopt);
    services_.analytics.capture(QStringLiteral("canvas_link_removed_from_note"), {});
}

void WindowActions::closeLinkStyleEditor() {
    canvasState_.editSession().setActiveLinkCurveDragID(std::nullopt);
    canvasState_.editSession().setActiveLinkEndpointDragID(std::nullopt);
    canvasState_.requests().setLinkStyleInspectorLinkID(std::nullopt);
    canvasState_.selection().setSelectedLinkID(std::nullopt);
    canvasState_.selection().setLinkSelectionFocus(std::nullopt);
    canvasState_.commitLinkLabelEdit();
}

void WindowActions::confirmRemoveLinkFromNote(const QUuid& linkID, const std::optional<Mention>& mention) {
    canvasState_.removeLinkFromNote(linkID, mention, true);
    services_.analytics.capture(QStringLiteral("canvas_link_removed_from_note"), {});
    canvasState_.requests().setLinkToRemoveFromNote(std::nullopt);
}

void WindowActions::selectedLinkDidChange(const std::optional<QUuid>& newValue) {
    if (newValue != canvasState_.requests().linkStyleInspectorLinkID())
        canvasState_.requests().setLinkStyleInspectorLinkID(std::nullopt);
    canvasState_.editSession().setActiveLinkEndpointDragID(std::nullopt);
}

void WindowActions::linkStyleInspectorDidChange(const std::optional<QUuid>& newValue) {
    if (!newValue)
        services_.onboarding.handle(OnboardingEvent{OnboardingEvent::LinkInspectorClosed{}}, std::nullopt);
}

void WindowActions::selectedDiagramPrimitiveDidChange(const std::optional<QUuid>& newValue) {
    if (newValue != canvasState_.requests().primitiveInspectorID())
        canvasState_.requests().setPrimitiveInspectorID(std::nullopt);
}

std::optional<QUuid> WindowActions::inspectedLinkID() const {
    const auto inspected = canvasState_.requests().linkStyleInspectorLinkID();
    if (!inspected || inspected != canvasState_.selection().selectedLinkID() ||
        canvasState_.requests().primitiveInspectorID())
        return std::nullopt;
    return inspected;
}

std::optional<DiagramPrimitive> WindowActions::inspectedDiagramPrimitive() const {
    const auto inspected = canvasState_.requests().primitiveInspectorID();
    if (!inspected || inspected != canvasState_.selection().selectedDiagramPrimitiveID() ||
        canvasState_.requests().linkStyleInspectorLinkID())
        return std::nullopt;
    return canvasState_.content().diagramPrimitive(*inspected);
}

void WindowActions::changeLink(const Link& link) {
    canvasState_.updateLink(link, true);
}

void WindowActions::changeLinkLabel(const QUuid& linkID, const std::optional<QString>& label) {
    (void)canvasState_.updateLinkLabel(label, linkID, true);
}

void WindowActions::flipInspectedLink(const QUuid& linkID) {
    canvasState_.flipLink(linkID, true);
}

void WindowActions::changeLine(const DiagramPrimitive& line) {
    canvasState_.updateDiagramPrimitive(line);
}

void WindowActions::commitLine(const DiagramPrimitive& before, const DiagramPrimitive& after) {
    canvasState_.updateDiagramPrimitive(after);
    canvasState_.commitDiagramPrimitiveEdit(before, QStringLiteral("Update Line"));
}

void WindowActions::changeDiagramPrimitive(const DiagramPrimitive& primitive) {
    canvasState_.updateDiagramPrimitive(primitive);
}

void WindowActions::commitDiagramPrimitive(const DiagramPrimitive& before, const DiagramPrimitive& after) {
    canvasState_.updateDiagramPrimitive(after);
    canvasState_.commitDiagramPrimitiveEdit(before, QStringLiteral("Update Diagram"));
}

void WindowActions::removeLineRelationFromNote(const QUuid& primitiveID) {
    canvasState_.removeRelationFromNote(primitiveID, true);
}

void WindowActions::deleteInspectedPrimitive(const QUuid& primitiveID) {
    canvasState_.deleteDiagramPrimitive(primitiveID);
    canvasState_.selection().setSelectedDiagramPrimitiveID(std::nullopt);
    canvasState_.requests().setPrimitiveInspectorID(std::nullopt);
}

void WindowActions::closePrimitiveInspector() {
    canvasState_.requests().setPrimitiveInspectorID(std::nullopt);
    canvasState_.selection().setSelectedDiagramPrimitiveID(std::nullopt);
}

bool WindowActions::lineSourceIsLeft(const DiagramPrimitive& line) {
    const auto [start, end] = DiagramPrimitiveGeometry::segmentEndpoints(line);
    // A steep line: its upper end counts as the left one.
    if (std::abs(start.x - end.x) < 20)
        return start.y <= end.y;
    return start.x < end.x;
}

} // namespace vorn
