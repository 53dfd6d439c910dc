// Drags of a link's end, curve and label. The live geometry is the canvas
// state's link drag presentation; here the drags are started, fed and
// committed, and a dragged end finds what it is dropped on.

#include "Vorn/Canvas/CanvasCoordinator.h"
#include "Vorn/Canvas/CanvasCoordinatorDragApplication.h"
#include "Vorn/Canvas/Presentation/LinkDragPresentationState.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "VornCore/Canvas/Input/CanvasHitTester.h"
#include "VornCore/Canvas/Presentation/LinkCurveGeometry.h"
#include "VornCore/Document/LineLinkConversion.h"

#include <QPointer>
#include <algorithm>

namespace vorn::coordinator_drags {

namespace {

constexpr double linkEndpointSlopViewport = 12;
constexpr double linkCurvePadding = 8;

std::optional<Link> storedLink(const CanvasState& s, const QUuid& id) {
    const auto& links = s.content().links();
    const auto found = std::ranges::find(links, id, &Link::id);
    if (found == links.end())
        return std::nullopt;
    return *found;
}

// The nodes as drawn: live drags applied, bounds fitted to their titles.
std::vector<NoteNode> linkDragDisplayNodes(const CanvasState& s) {
    std::vector<NoteNode> nodes;
    nodes.reserve(s.content().nodes().size());
    for (const NoteNode& node : s.content().nodes())
        nodes.push_back(s.nodeDrag().nodeForDisplay(node).fittingTitleBounds());
    return nodes;
}

std::optional<QUuid> takeSavedLink(CanvasCoordinator& c, const QUuid& id,
                                   std::optional<Link>* saved = nullptr) {
    const auto found = c.linkDragOriginals.find(id);
    if (found == c.linkDragOriginals.end())
        return std::nullopt;
    if (saved)
        *saved = found->second;
    c.linkDragOriginals.erase(found);
    return id;
}

// A dragged tail released over open space: the link becomes a line from the
// tail to where its head is, with one step "Detach Link".
void detachLinkIntoLine(CanvasCoordinator& c, const Link& saved, Point tail) {
    CanvasState& s = c.canvasState;
    const std::vector<MarkHitTarget> marks = s.markHitTargets();
    const auto curve =
        LinkGeometry::worldCurve(saved, s.content().nodes(), s.content().annotationAnchorList(), marks,
                                 std::nullopt, linkCurvePadding);
    const Point head = curve ? curve->target : saved.targetPosition.value_or(tail);
    s.linkDrag().cancelEndpointDrag();

    const auto link = storedLink(s, saved.id);
    if (!link || link->type == LinkType::annotation)
        return;
    // A link drawn in the theme's ink becomes a line in the theme's ink.
    const std::optional<QString> color =
        saved.followsThemeInk() ? std::nullopt
                                : std::optional<QString>(Link::hexString(saved.effectiveColor()));
    const DiagramPrimitive line = LineLinkConversion::line(*link, tail, head, color);
    s.convertLinkToLine(link->id, line);

    const QPointer<CanvasState> weak(&s);
    s.vornUndoManager().push(VornUndoAction{QStringLiteral("Detach Link"), std::nullopt, [] { return true; },
                                            [weak, line, link = *link] {
                                                if (weak)
                                                    weak->convertLineToLink(line, link);
                                            },
                                            [weak, line, linkID = link->id] {
                                                if (weak)
                                                    weak->convertLinkToLine(linkID, line);
                                            }});
    s.promptRemoveRelationFromNote(line);
}

} // namespace

void applyLinkEndpointDrag(CanvasCoordinator& c, const DragTarget::LinkEndpoint& target,
                           const DragStep& step) {
    CanvasState& s = c.canvasState;
    LinkDragPresentationState& drag = s.linkDrag();
    switch (step.phase) {
    case DragPhase::began: {
        const auto link = storedLink(s, target.id);
        if (!link)
            return;
        c.linkDragOriginals.insert_or_assign(target.id, *link);
        drag.beginEndpointDrag(*link, target.isHead);
        break;
    }
    case DragPhase::changed: {
        if (drag.endpointDragLinkID() != target.id)
            return;
        const Point w = worldPoint(c, step.locationViewport);
        const double slop = linkEndpointSlopViewport / std::max(zoomScale(c), 0.01);
        std::optional<NoteNode> node;
        if (const NoteNode* hit = CanvasHitTester::node(w, s.content().nodes()))
            node = *hit;
        std::optional<QUuid> anchorID, markID;
        if (!node) {
            const auto& anchors = s.content().annotationAnchorList();
            const auto anchor = std::ranges::find_if(
                anchors, [&](const Excerpt& a) { return a.bounds.insetBy(-slop, -slop).contains(w); });
            if (anchor != anchors.end())
                anchorID = anchor->id;
        }
        if (!node && !anchorID) {
            for (const MarkHitTarget& mark : s.markHitTargets()) {
                if (mark.boundsWorld.insetBy(-slop, -slop).contains(w)) {
                    markID = mark.id;
                    break;
                }
            }
        }
        drag.updateEndpointDrag(node, markID, anchorID, w);
        break;
    }
    case DragPhase::ended: {
        std::optional<Link> saved;
        if (!takeSavedLink(c, target.id, &saved)) {
            drag.cancelEndpointDrag();
            return;
        }
        if (drag.endpointDragWillDemote() && drag.endpointPreviewTailWorld()) {
            detachLinkIntoLine(c, *saved, *drag.endpointPreviewTailWorld());
            return;
        }
        const std::optional<Link> preview = drag.endpointPreviewLink();
        bool changed = false;
        if (preview && preview->targetMarkID) {
            drag.cancelEndpointDrag();
            changed = s.connectMark(*preview->targetMarkID, preview->sourceNodeID, preview, true);
        } else if (preview && preview->targetAnchorID) {
            drag.cancelEndpointDrag();
            changed = s.connectExcerpt(*preview->targetAnchorID, preview->sourceNodeID, preview, true);
        } else {
            changed = s.commitLinkEndpointDrag();
        }
        if (changed)
            s.relink(*saved, true);
        break;
    }
    case DragPhase::cancelled:
        c.linkDragOriginals.erase(target.id);
        drag.cancelEndpointDrag();
        break;
    }
}

namespace {

enum class OffsetDragKind { curve, label };

void applyLinkOffsetDrag(CanvasCoordinator& c, const QUuid& linkID, const DragStep& step,
                         OffsetDragKind kind) {
    CanvasState& s = c.canvasState;
    LinkDragPresentationState& drag = s.linkDrag();
    const bool curveDrag = kind == OffsetDragKind::curve;
    switch (step.phase) {
    case DragPhase::began: {
        const auto link = storedLink(s, linkID);
        if (!link)
            return;
        const std::vector<NoteNode> nodes = linkDragDisplayNodes(s);
        const std::vector<MarkHitTarget> marks = s.markHitTargets();
        const auto curve = LinkGeometry::worldCurve(*link, nodes, s.content().annotationAnchorList(), marks,
                                                    std::nullopt, linkCurvePadding);
        if (!curve)
            return;
        c.linkDragOriginals.insert_or_assign(linkID, *link);
        const Point start = worldPoint(c, step.locationViewport);
        if (curveDrag)
            drag.beginCurveDrag(linkID, link->controlPointOffset, curve->unbentSource, curve->unbentTarget,
                                start);
        else
            drag.beginLabelDrag(linkID, link->style.labelPositionOffset, curve->unbentSource,
                                curve->unbentTarget, start, zoomScale(c));
        break;
    }
    case DragPhase::changed:
        if (curveDrag)
            drag.updateCurveDrag(step.locationViewport, zoomScale(c), panOffset(c));
        else
            drag.updateLabelDrag(step.locationViewport, zoomScale(c), panOffset(c));
        break;
    case DragPhase::ended: {
        std::optional<Link> saved;
        if (!takeSavedLink(c, linkID, &saved)) {
            curveDrag ? drag.cancelCurveDrag() : drag.cancelLabelDrag();
            return;
        }
        // Committed once the offset has settled.
        auto commit = [weak = c.weakRef(), original = *saved, curveDrag] {
            if (CanvasCoordinator* coordinator = weak.get())
                coordinator->commitLinkDrag(
                    original, curveDrag ? QStringLiteral("Update Link") : QStringLiteral("Move Link Label"),
                    curveDrag ? CanvasCoordinator::LinkDragCommit::curve
                              : CanvasCoordinator::LinkDragCommit::label);
        };
        if (curveDrag)
            drag.finishCurveDrag(std::move(commit));
        else
            drag.finishLabelDrag(std::move(commit));
        break;
    }
    case DragPhase::cancelled:
        c.linkDragOriginals.erase(linkID);
        curveDrag ? drag.cancelCurveDrag() : drag.cancelLabelDrag();
        break;
    }
}

} // namespace

void applyLinkCurveDrag(CanvasCoordinator& c, const QUuid& linkID, const DragStep& step) {
    applyLinkOffsetDrag(c, linkID, step, OffsetDragKind::curve);
}

void applyLinkLabelDrag(CanvasCoordinator& c, const QUuid& linkID, const DragStep& step) {
    applyLinkOffsetDrag(c, linkID, step, OffsetDragKind::label);
}

} // namespace vorn::coordinator_drags
