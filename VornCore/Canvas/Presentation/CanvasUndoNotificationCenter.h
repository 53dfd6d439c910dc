#pragma once

// Where undo managers post "canvasUndoStateDidChange", with the posting
// manager as the object, each time one publishes its state. Its owner hands
// it to the managers that post and to the observers, which connect without
// knowing which manager will post. Posts and observers run on the main
// thread; a direct connection is called during the post, before the
// manager's operation returns.

#include <QObject>

namespace vorn {

class CanvasUndoNotificationCenter final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* canvasUndoStateDidChangeName = "canvasUndoStateDidChange";

signals:
    void canvasUndoStateDidChange(QObject* object);
};

} // namespace vorn
