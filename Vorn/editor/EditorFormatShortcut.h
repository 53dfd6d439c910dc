#pragma once

// The Format menu's fourteen commands, defined once: title, shortcut key,
// modifier bits and the action the focused editor receives. The modifier
// bits are the platform flag values the shortcut table is written in (shift
// 0x20000, control 0x40000, option 0x80000, command 0x100000); on Linux the
// command key is Ctrl and option is Alt.
//
// A command does not know which editor is focused: `EditorFormatCommands`
// sends it up the focus chain (the focused widget, then its parents) to the
// first `EditorFormatResponder` that accepts it; when none accepts, nothing
// happens. GUI thread only.

#include <QKeySequence>
#include <QList>
#include <QString>

class QMenu;
class QWidget;

namespace vorn {

enum class EditorFormatAction {
    toggleBoldface,
    toggleItalics,
    formatStrikethrough,
    formatInlineCode,
    formatWikiLink,
    formatHeading1,
    formatHeading2,
    formatHeading3,
    formatParagraph,
    formatBulletList,
    formatNumberedList,
    formatTaskList,
    formatQuote,
    formatCodeBlock,
};

struct EditorFormatShortcut {
    static constexpr int shiftFlag = 1 << 17;
    static constexpr int controlFlag = 1 << 18;
    static constexpr int optionFlag = 1 << 19;
    static constexpr int commandFlag = 1 << 20;

    QString title;
    QString input; // exactly one character
    int modifiers = 0;
    EditorFormatAction action{};

    // The shortcut as Qt sees it; bits other than the four flags are ignored.
    QKeySequence keySequence() const;

    static const QList<EditorFormatShortcut>& inlineShortcuts();
    static const QList<EditorFormatShortcut>& blockShortcuts();
    static const QList<EditorFormatShortcut>& all();
    // The entry whose shortcut a key combination is, if any.
    static const EditorFormatShortcut* matching(const QKeyCombination& key);
};

// What a widget that takes format commands implements.
class EditorFormatResponder {
public:
    virtual ~EditorFormatResponder() = default;
    virtual bool canPerformFormatAction(EditorFormatAction action) const = 0;
    virtual void performFormatAction(EditorFormatAction action) = 0;
};

namespace EditorFormatCommands {

// The first responder from `focus` upwards that accepts the action.
EditorFormatResponder* responder(QWidget* focus, EditorFormatAction action);
// Sends the action to the application's focused widget's chain; false when no one took it.
bool send(EditorFormatAction action);
// Adds the inline entries, a separator and the block entries to a menu, each
// with its shortcut (shown; the focused editor answers the keys itself).
void populate(QMenu& menu);

} // namespace EditorFormatCommands

} // namespace vorn
