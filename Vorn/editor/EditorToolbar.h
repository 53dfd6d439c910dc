#pragma once

// The editor's toolbar: a plain row of icon buttons above the note text view
// (undo, redo, inline and block formatting, insertions, the mode switch).
// It never edits text: each tap is handed to `onAction`. The text view keeps
// the bold, italic and strike buttons current. GUI thread only.

#include "Vorn/editor/ToolbarAction.h"

#include <QHash>
#include <QWidget>
#include <functional>

class QToolButton;

namespace vorn {

class EditorToolbar : public QWidget {
    Q_OBJECT
public:
    explicit EditorToolbar(QWidget* parent = nullptr);

    std::function<void(ToolbarAction)> onAction;

    void setActiveStyles(bool bold, bool italic, bool strike);
    QToolButton* button(ToolbarAction action) const { return buttons_.value(int(action)); }

private:
    QHash<int, QToolButton*> buttons_;
};

} // namespace vorn
