#pragma once

// What leaving and creating canvases ask of the writing in progress (the
// mark or excerpt text being edited), until the canvas state has its own
// writing-finish operations:
//
//  finishPendingWriting  puts what the note editor holds for its debounce
//                        into the node (and so into the note write queue),
//                        settles the open mark and excerpt text edits (a
//                        changed draft is kept in the writing recovery store
//                        and the edit state is cleared,
//                        CanvasState::endWritingEditsForCanvasSwitch), then
//                        runs the owner's further writing writes
//                        (onAdditionalWritingWrites).
//  resumeWritingEdits    reopens the editor of the mark and then of the
//                        excerpt given, where none is open and the item
//                        still exists.
//
// GUI thread only.

#include <QString>
#include <QUuid>
#include <expected>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vorn {

class CanvasState;

QCoro::Task<std::expected<void, QString>> finishPendingWriting(CanvasState& canvasState);
void resumeWritingEdits(CanvasState& canvasState, const std::optional<QUuid>& markID,
                        const std::optional<QUuid>& excerptID);

} // namespace vorn
