#include "Vorn/Canvas/Documents/CanvasWritingSettlement.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include <QPointer>
#include <algorithm>

namespace vorn {

QCoro::Task<std::expected<void, QString>> finishPendingWriting(CanvasState& canvasState) {
    QPointer<CanvasState> state(&canvasState);
    const QString closed = QStringLiteral("The canvas was closed while its writing was settled.");
    if (canvasState.commitPendingEditorEdits)
        canvasState.commitPendingEditorEdits();
    if (canvasState.editSession().editingMarkID() || canvasState.editSession().editingExcerptID())
        canvasState.endWritingEditsForCanvasSwitch();
    if (canvasState.onAdditionalWritingWrites) {
        auto writes = canvasState.onAdditionalWritingWrites;
        co_await writes();
    }
    if (!state)
        co_return std::unexpected(closed);
    co_return std::expected<void, QString>{};
}

void resumeWritingEdits(CanvasState& canvasState, const std::optional<QUuid>& markID,
                        const std::optional<QUuid>& excerptID) {
    if (!canvasState.editSession().editingMarkID() && markID) {
        if (const auto mark = canvasState.content().mark(*markID)) {
            canvasState.editSession().setEditingMarkID(*markID);
            canvasState.editSession().setMarkEditOriginal(*mark);
        }
    }
    if (!canvasState.editSession().editingExcerptID() && excerptID) {
        const auto& excerpts = canvasState.content().annotationAnchorList();
        const auto it = std::find_if(excerpts.begin(), excerpts.end(),
                                     [&](const Excerpt& e) { return e.id == *excerptID; });
        if (it != excerpts.end()) {
            canvasState.editSession().setEditingExcerptID(*excerptID);
            canvasState.editSession().excerptEditOriginal = it->ocrText;
        }
    }
}

} // namespace vorn
