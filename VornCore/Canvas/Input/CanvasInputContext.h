#pragma once

// The snapshot of canvas facts the input machine decides by, built afresh
// for every event (the machine never reads the live canvas model).

#include "VornCore/Canvas/Input/CanvasInputHitTarget.h"
#include "VornCore/Canvas/Presentation/DrawingTool.h"

#include <QUuid>

#include <optional>
#include <set>
#include <string>

namespace vorn {

struct CanvasInputContext {
    DrawingTool activeTool = DrawingTool::cursor;
    bool isMacCatalyst = true;
    std::optional<QUuid> selectedNodeID;
    std::set<QUuid> selectedNodeIDs;
    std::optional<QUuid> selectedLinkID;
    std::optional<QUuid> selectedPrimitiveID;
    std::optional<QUuid> selectedMarkID;
    std::set<QUuid> selectedWritingIDs;
    bool hasSelectedInk = false;
    bool hasSelectionBag = false;
    bool dismissesNoteEditorOnCanvasTap = false;
    bool isSpaceHeld = false;
    std::string penColorHex;

    static CanvasInputContext make(DrawingTool tool, bool isMacCatalyst, std::optional<QUuid> selectedNodeID,
                                   std::set<QUuid> selectedNodeIDs, std::optional<QUuid> selectedLinkID,
                                   std::optional<QUuid> selectedPrimitiveID,
                                   std::optional<QUuid> selectedMarkID, std::set<QUuid> selectedWritingIDs,
                                   bool hasSelectedInk, bool hasSelectionBag,
                                   bool dismissesNoteEditorOnCanvasTap, bool isSpaceHeld,
                                   std::string penColorHex);

    // Whether a press on this target lands on something already selected.
    bool selectionContains(const CanvasInputHitTarget& target) const;

    // The mouse draws on the desktop only with the ink, eraser and lasso tools.
    bool isMouseDrawingEnabled() const;

    friend bool operator==(const CanvasInputContext&, const CanvasInputContext&) = default;
};

} // namespace vorn
