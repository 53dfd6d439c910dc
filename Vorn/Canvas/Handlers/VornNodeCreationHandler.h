#pragma once

// Turns a circle drawn around writing into a note. finalizeCircle gathers the
// marks wholly inside the circle and the loose ink that meets it, reads what
// has no trusted (approved, still matching) interpretation, has the node
// factory write the note and build its node, places the node where the
// circle was, takes away the consumed marks and ink, moves the links that
// pointed at those marks onto the node and pushes one undo step "Circle Note"
// tagged with the node's id. A note made from loose ink alone then gets a
// second reading of its title with the AI step (refineCircleNoteTitle).
//
// A recognised title reaches the factory only as one file-name component
// (NoteNaming::fileNameComponent). Every ending after the start clears the
// drawn circle; a failed creation also shows an error toast. The toast's
// "Undo" acts only while this note's step is the one on top.
//
// One handler per circle: its caller awaits finalizeCircle once and keeps the
// handler alive meanwhile. The run checks the canvas, the Vault, the chosen
// marks and the taken ink again after every wait. GUI thread only.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Document/NoteNode.h"
#include "VornCore/Ink/InkStroke.h"

#include <QPointer>
#include <QString>
#include <QUuid>
#include <iosfwd>
#include <optional>
#include <qcoro/qcorotask.h>
#include <variant>
#include <vector>

namespace vorn {

class CanvasState;
class NodeFactory;
class ToastManager;

struct VornNodeCreationResult {
    struct Created {
        QUuid nodeID;
        std::optional<Rect> sourceBounds;
        std::optional<Rect> nodeBounds;
        friend bool operator==(const Created&, const Created&) = default;
    };
    struct NotCreated {
        friend bool operator==(const NotCreated&, const NotCreated&) = default;
    };
    std::variant<Created, NotCreated> value;

    static VornNodeCreationResult notCreated() { return {NotCreated{}}; }
    const Created* created() const { return std::get_if<Created>(&value); }
    friend bool operator==(const VornNodeCreationResult&, const VornNodeCreationResult&) = default;
};

std::ostream& operator<<(std::ostream& os, const VornNodeCreationResult& result);

class VornNodeCreationHandler {
public:
    // Failures and the created note's Undo are told through `toasts`, which outlives the handler.
    VornNodeCreationHandler(CanvasState& canvasState, NodeFactory& nodeFactory, ToastManager& toasts);

    QCoro::Task<VornNodeCreationResult> finalizeCircle(Rect boundsWorld);

private:
    QPointer<CanvasState> canvasState_;
    NodeFactory& nodeFactory_;
    ToastManager& toasts_;
};

// The AI step's reading of the circle's ink as the note's title: the node is
// renamed when the sanitised reading is new, free among the canvas's titles
// and the note still has the title it was created with.
QCoro::Task<void> refineCircleNoteTitle(QPointer<CanvasState> canvasState, std::vector<InkStroke> strokes,
                                        Rect captureRect, QUuid nodeID, QString initialTitle);

// No node but the excluded one has the same sanitised title (case counts).
bool isTitleAvailable(const QString& title, const QUuid& excluding, const std::vector<NoteNode>& nodes);

} // namespace vorn
