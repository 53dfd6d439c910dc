#pragma once

// Where undo managers post "canvasUndoStateDidChange", with the posting
// manager as the object, each time one publishes its state. It stands in for
// the platform's default notification centre: one process-wide instance that
// observers connect to without knowing which manager will post. Posts and
// observers run on the main thread; a direct connection is called during the
// post, before the manager's operation returns.

#include <QObject>

namespace vorn {

class CanvasUndoNotificationCenter final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* canvasUndoStateDidChangeName = "canvasUndoStateDidChange";

    static CanvasUndoNotificationCenter& defaultCenter();

signals:
    void canvasUndoStateDidChange(QObject* object);

private:
    CanvasUndoNotificationCenter() = default;
};

} // namespace vorn
