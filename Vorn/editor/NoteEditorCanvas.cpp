#include "Vorn/editor/NoteEditorCanvas.h"

#include <QCoreApplication>
#include <QTimer>

namespace vorn {

std::function<void()> NoteEditorCanvas::navigationToNode(const QUuid& id, int openDelayMs) {
    return [this, id, openDelayMs] {
        panToNode(id);
        QTimer::singleShot(openDelayMs, qApp, [this, id] {
            if (const auto n = node(id))
                openEditor(*n);
        });
    };
}

} // namespace vorn
