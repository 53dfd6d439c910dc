#include "Vorn/editor/EditorFormatShortcut.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QMenu>
#include <QWidget>

namespace vorn {

namespace format_shortcut_detail {

QList<EditorFormatShortcut> makeInline() {
    using S = EditorFormatShortcut;
    using A = EditorFormatAction;
    return {
        {u"Bold"_qs, u"b"_qs, S::commandFlag, A::toggleBoldface},
        {u"Italic"_qs, u"i"_qs, S::commandFlag, A::toggleItalics},
        {u"Strikethrough"_qs, u"x"_qs, S::commandFlag | S::shiftFlag, A::formatStrikethrough},
        {u"Inline Code"_qs, u"e"_qs, S::commandFlag, A::formatInlineCode},
        {u"Wiki Link"_qs, u"k"_qs, S::commandFlag, A::formatWikiLink},
    };
}

QList<EditorFormatShortcut> makeBlock() {
    using S = EditorFormatShortcut;
    using A = EditorFormatAction;
    return {
        {u"Heading 1"_qs, u"1"_qs, S::commandFlag | S::optionFlag, A::formatHeading1},
        {u"Heading 2"_qs, u"2"_qs, S::commandFlag | S::optionFlag, A::formatHeading2},
        {u"Heading 3"_qs, u"3"_qs, S::commandFlag | S::optionFlag, A::formatHeading3},
        {u"Text"_qs, u"0"_qs, S::commandFlag | S::optionFlag, A::formatParagraph},
        {u"Bulleted List"_qs, u"8"_qs, S::commandFlag | S::shiftFlag, A::formatBulletList},
        {u"Numbered List"_qs, u"7"_qs, S::commandFlag | S::shiftFlag, A::formatNumberedList},
        {u"To-do List"_qs, u"9"_qs, S::commandFlag | S::shiftFlag, A::formatTaskList},
        {u"Quote"_qs, u"."_qs, S::commandFlag | S::shiftFlag, A::formatQuote},
        {u"Code Block"_qs, u"c"_qs, S::commandFlag | S::optionFlag, A::formatCodeBlock},
    };
}

Qt::Key keyOf(const QString& input) {
    const QChar c = input.isEmpty() ? QChar() : input.at(0).toUpper();
    return Qt::Key(c.unicode());
}

} // namespace format_shortcut_detail

using namespace format_shortcut_detail;

QKeySequence EditorFormatShortcut::keySequence() const {
    Qt::KeyboardModifiers m;
    if (modifiers & commandFlag)
        m |= Qt::ControlModifier;
    if (modifiers & shiftFlag)
        m |= Qt::ShiftModifier;
    if (modifiers & optionFlag)
        m |= Qt::AltModifier;
    if (modifiers & controlFlag)
        m |= Qt::MetaModifier;
    return QKeySequence(QKeyCombination(m, keyOf(input)));
}

const QList<EditorFormatShortcut>& EditorFormatShortcut::inlineShortcuts() {
    static const QList<EditorFormatShortcut> list = makeInline();
    return list;
}

const QList<EditorFormatShortcut>& EditorFormatShortcut::blockShortcuts() {
    static const QList<EditorFormatShortcut> list = makeBlock();
    return list;
}

const QList<EditorFormatShortcut>& EditorFormatShortcut::all() {
    static const QList<EditorFormatShortcut> list = inlineShortcuts() + blockShortcuts();
    return list;
}

const EditorFormatShortcut* EditorFormatShortcut::matching(const QKeyCombination& key) {
    Qt::KeyboardModifiers m = key.keyboardModifiers() & ~Qt::KeypadModifier;
    Qt::Key k = key.key();
    // Shift turns some keys into their shifted symbols; compare the base keys too.
    static const QHash<int, int> unshifted{{Qt::Key_Asterisk, Qt::Key_8},
                                           {Qt::Key_Ampersand, Qt::Key_7},
                                           {Qt::Key_ParenLeft, Qt::Key_9},
                                           {Qt::Key_Greater, Qt::Key_Period}};
    for (const auto& entry : all()) {
        const QKeyCombination wanted = entry.keySequence()[0];
        if (wanted.keyboardModifiers() != m)
            continue;
        if (wanted.key() == k || ((m & Qt::ShiftModifier) && unshifted.value(int(k)) == int(wanted.key())))
            return &entry;
    }
    return nullptr;
}

namespace EditorFormatCommands {

EditorFormatResponder* responder(QWidget* focus, EditorFormatAction action) {
    for (QWidget* w = focus; w; w = w->parentWidget())
        if (auto* r = dynamic_cast<EditorFormatResponder*>(w); r && r->canPerformFormatAction(action))
            return r;
    return nullptr;
}

bool send(EditorFormatAction action) {
    auto* r = responder(QApplication::focusWidget(), action);
    if (!r)
        return false;
    r->performFormatAction(action);
    return true;
}

void populate(QMenu& menu) {
    auto add = [&](const EditorFormatShortcut& entry) {
        QAction* a = menu.addAction(entry.title);
        a->setObjectName(entry.title);
        a->setShortcut(entry.keySequence());
        // The focused editor answers the keys itself; the menu item only shows them.
        a->setShortcutContext(Qt::WidgetShortcut);
        const EditorFormatAction action = entry.action;
        QObject::connect(a, &QAction::triggered, &menu, [action] { send(action); });
    };
    for (const auto& e : EditorFormatShortcut::inlineShortcuts())
        add(e);
    menu.addSeparator();
    for (const auto& e : EditorFormatShortcut::blockShortcuts())
        add(e);
}

} // namespace EditorFormatCommands

} // namespace vorn
