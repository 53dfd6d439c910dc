#include "VornCore/Canvas/Input/CanvasInputContext.h"

namespace vorn {

CanvasInputContext
CanvasInputContext::make(DrawingTool tool, bool isMacCatalyst, std::optional<QUuid> selectedNodeID,
                         std::set<QUuid> selectedNodeIDs, std::optional<QUuid> selectedLinkID,
                         std::optional<QUuid> selectedPrimitiveID, std::optional<QUuid> selectedMarkID,
                         std::set<QUuid> selectedWritingIDs, bool hasSelectedInk, bool hasSelectionBag,
                         bool dismissesNoteEditorOnCanvasTap, bool isSpaceHeld, std::string penColorHex) {
    return CanvasInputContext{tool,
                              isMacCatalyst,
                              selectedNodeID,
                              std::move(selectedNodeIDs),
                              selectedLinkID,
                              selectedPrimitiveID,
                              selectedMarkID,
                              std::move(selectedWritingIDs),
                              hasSelectedInk,
                              hasSelectionBag,
                              dismissesNoteEditorOnCanvasTap,
                              isSpaceHeld,
                              std::move(penColorHex)};
}

bool CanvasInputContext::selectionContains(const CanvasInputHitTarget& target) const {
    using T = CanvasInputHitTarget;
    if (auto n = target.as<T::Node>())
        return selectedNodeIDs.contains(n->id) || selectedNodeID == n->id;
    if (auto m = target.as<T::Mark>())
        return selectedWritingIDs.contains(m->id);
    if (auto a = target.as<T::AnnotationAnchor>())
        return selectedWritingIDs.contains(a->id);
    return target.is<T::SelectedInk>();
}

bool CanvasInputContext::isMouseDrawingEnabled() const {
    return isMacCatalyst && supportsMouseDrawing(activeTool);
}

} // namespace vorn
