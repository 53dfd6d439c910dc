#include "Vorn/editor/EditorToolbar.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace vorn {

EditorToolbar::EditorToolbar(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(2);
    const struct {
        ToolbarAction action;
        const char* label;
        const char* tip;
        bool checkable;
    } items[] = {
        {ToolbarAction::undo, "\u21B6", "Undo", false},
        {ToolbarAction::redo, "\u21B7", "Redo", false},
        {ToolbarAction::bold, "B", "Bold", true},
        {ToolbarAction::italic, "I", "Italic", true},
        {ToolbarAction::strike, "S", "Strikethrough", true},
        {ToolbarAction::heading1, "H1", "Heading", false},
        {ToolbarAction::paragraph, "\u00B6", "Paragraph", false},
        {ToolbarAction::link, "[[ ]]", "Wiki link", false},
        {ToolbarAction::image, "\u25A3", "Image", false},
        {ToolbarAction::codeBlock, "{ }", "Code block", false},
        {ToolbarAction::toggleMode, "Md", "Writer or source mode", false},
    };
    for (const auto& item : items) {
        auto* button = new QToolButton(this);
        button->setText(QString::fromUtf8(item.label));
        button->setToolTip(QString::fromUtf8(item.tip));
        button->setCheckable(item.checkable);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        QFont f = button->font();
        if (item.action == ToolbarAction::bold)
            f.setBold(true);
        if (item.action == ToolbarAction::italic)
            f.setItalic(true);
        if (item.action == ToolbarAction::strike)
            f.setStrikeOut(true);
        button->setFont(f);
        const ToolbarAction action = item.action;
        connect(button, &QToolButton::clicked, this, [this, action] {
            if (onAction)
                onAction(action);
        });
        layout->addWidget(button);
        buttons_.insert(int(action), button);
    }
    layout->addStretch();
}

void EditorToolbar::setActiveStyles(bool bold, bool italic, bool strike) {
    button(ToolbarAction::bold)->setChecked(bold);
    button(ToolbarAction::italic)->setChecked(italic);
    button(ToolbarAction::strike)->setChecked(strike);
}

} // namespace vorn
