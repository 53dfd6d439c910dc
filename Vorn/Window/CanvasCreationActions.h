#pragma once

// The window's actions that turn a rectangle drawn on the canvas into a
// node or region draft, commit such a draft when the user presses the tool
// palette, and create a named note node with its backing file.
//
//   beginNodeCreation(rect)    a node draft, when creation may begin now;
//                              the hover preview is hidden
//   beginRegionCreation(rect)  disarms the region tool in every case, then
//                              the same with a region draft
//   commitCreationFromPalette  ends the draft as a click away would; a
//                              failure shows "Cannot create: " + the reason
//                              (error toast, 3 s)
//   createNamedNode            creates the note and its file through the
//                              canvas state manager, and only when the node
//                              was added sends "canvas_node_created" with
//                              "creation_source"
//
// The session, the tool state and the canvas state outlive the actions.
// `canBegin` and `hideHoverPreview` are the window's. GUI thread only; the
// asynchronous actions are tasks on the GUI thread that nothing cancels.

#include "Vorn/Window/WindowServices.h"
#include "VornCore/Base/Geometry.h"

#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

namespace vorn {

class CanvasCreationSession;
class CanvasState;
class DrawingToolState;

class CanvasCreationActions {
public:
    static constexpr const char* toolbarCreationSource = "toolbar_create_mac";
    static constexpr const char* addButtonCreationSource = "add_button";

    CanvasCreationActions(CanvasCreationSession& session, DrawingToolState& toolState,
                          CanvasState& canvasState, WindowServices services);

    std::function<bool()> canBegin = [] { return true; };
    std::function<void()> hideHoverPreview = [] {};

    void beginNodeCreation(const Rect& boundsWorld);
    void beginRegionCreation(const Rect& boundsWorld);
    // Starts the commit as a task of its own.
    void commitCreationFromPalette();
    QCoro::Task<void> commitCreation();
    QCoro::Task<void> createNamedNode(QString name, Rect boundsWorld, QString creationSource);

private:
    CanvasCreationSession& session_;
    DrawingToolState& toolState_;
    CanvasState& canvasState_;
    WindowServices services_;
};

} // namespace vorn
