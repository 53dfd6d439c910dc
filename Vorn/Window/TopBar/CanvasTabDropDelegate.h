#pragma once

// Reordering the top bar's tabs by drag: every tab is a drag source and a
// drop target. A drag carries the tab's identifier as text under the bar's
// own MIME type, and a tab accepts nothing else, so text, files or tabs of
// another application dragged over the bar move nothing.
//
// The order changes live: each time the dragged tab enters another tab it
// takes that tab's place (moving right, the entered tab shifts one place
// left; moving left, one place right) and the strip is stored at once;
// nothing moves while a canvas switch runs. Dropping only ends the gesture.
// Selection and the shown canvas never change.
//
// `draggedTabID` is the top bar's: set when a tab drag starts, cleared when
// it is dropped on a tab and also when the drag ends anywhere else (the bar
// clears it once the drag returns). GUI thread only.

#include "Vorn/views/Binding.h"

#include <QString>
#include <QUuid>
#include <optional>

class QMimeData;

namespace vorn {

class CanvasTabsController;

inline const QString canvasTabMimeType = QStringLiteral("application/x-vorn-canvas-tab");

// The payload of a tab drag: the tab's identifier under canvasTabMimeType.
QMimeData* makeCanvasTabDragData(const QUuid& tabID);

struct CanvasTabDropDelegate {
    QUuid tabID;
    CanvasTabsController& tabs;
    Binding<std::optional<QUuid>> draggedTabID;

    // Only a tab drag of this application is accepted.
    bool validateDrop(const QMimeData& data) const;
    // Ends the gesture: clears draggedTabID; the order stays as the last hover left it.
    bool performDrop();
    // The reorder step.
    void dropEntered();
};

} // namespace vorn
