// The note text view's key commands, Format-menu commands, clipboard and
// link activation, driven through synthesised key events into the real
// widget, with and without an owner.

#include "Vorn/editor/EditorFormatShortcut.h"
#include "Vorn/editor/MarkdownTextView.h"
#include "Vorn/editor/MarkdownTextViewKeyEventDelegate.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

using namespace vorn;

namespace {

struct CommandView {
    MarkdownTextView view;
    explicit CommandView(EditorMode mode = EditorMode::writer, const QString& markdown = {}) {
        view.resize(600, 500);
        if (mode != EditorMode::writer)
            view.applyMode(mode);
        view.setMarkdown(markdown);
        view.show();
        view.setFocus();
        QApplication::processEvents();
    }
    const QString& text() const { return view.textStorage().string(); }
    void type(const QString& s) { QTest::keyClicks(&view, s); }
    void press(Qt::Key key, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(&view, key, m); }
};

// Records what the view asks of its owner and answers as told.
struct RecordingOwner : MarkdownTextViewKeyEventDelegate {
    QStringList calls;
    bool answerTab = false;
    bool answerUndo = false;
    bool answerCopy = false;
    std::optional<BlockKind> toggledKind;
    std::optional<TextRange> removedLink;
    bool handleEscape() override {
        calls << u"escape"_qs;
        return true;
    }
    bool handleTab(MarkdownTextView&, bool outdent) override {
        calls << (outdent ? u"outdent"_qs : u"tab"_qs);
        return answerTab;
    }
    bool handleUndo() override {
        calls << u"undo"_qs;
        return answerUndo;
    }
    bool handleRedo() override {
        calls << u"redo"_qs;
        return false;
    }
    bool performStructuralEdit(const BlockEdit& edit, const std::optional<BlockAddress>&) override {
        calls << (edit.kind == BlockEdit::Kind::insertParagraphAfter ? u"paragraphAfter"_qs : u"edit"_qs);
        return true;
    }
    bool toggleBlockKind(MarkdownTextView&, const BlockKind& kind) override {
        toggledKind = kind;
        return true;
    }
    void removeLinkFormatting(MarkdownTextView&, TextRange range) override { removedLink = range; }
    bool copySelection() override {
        calls << u"copy"_qs;
        if (answerCopy)
            QApplication::clipboard()->setText(u"**owner**"_qs);
        return answerCopy;
    }
    bool pasteMarkdown(MarkdownTextView&, const QString& text) override {
        calls << u"paste:"_qs + text;
        return false;
    }
    bool handleURLInteraction(const QUrl& url) override {
        calls << u"url:"_qs + url.toString();
        return true;
    }
};

} // namespace

TEST(MarkdownTextViewKeyCommands, TabInsertsOnlyInSourceModeWhenTheOwnerDeclines) {
    const struct {
        EditorMode mode;
        bool ownerTakes;
        QString expected;
        QStringList calls;
    } cases[] = {
        {EditorMode::source, false, u"a\t"_qs, {u"tab"_qs}},
        {EditorMode::source, true, u"a"_qs, {u"tab"_qs}},
        {EditorMode::writer, false, u"a"_qs, {u"tab"_qs}},
        {EditorMode::writer, true, u"a"_qs, {u"tab"_qs}},
    };
    for (const auto& c : cases) {
        CommandView v(c.mode);
        RecordingOwner owner;
        owner.answerTab = c.ownerTakes;
        v.view.setKeyEventDelegate(&owner);
        v.type(u"a"_qs);
        v.press(Qt::Key_Tab);
        EXPECT_EQ(v.text(), c.expected) << int(c.mode) << c.ownerTakes;
        EXPECT_EQ(owner.calls, c.calls);
        v.view.setKeyEventDelegate(nullptr);
    }
    // Without an owner Tab still types a tab in source mode only.
    CommandView source(EditorMode::source);
    source.press(Qt::Key_Tab);
    EXPECT_EQ(source.text(), u"\t"_qs);
    CommandView writer;
    writer.press(Qt::Key_Tab);
    EXPECT_EQ(writer.text(), QString());
}

TEST(MarkdownTextViewKeyCommands, OwnerCommandsAndTheirFallbacks) {
    CommandView v(EditorMode::writer, u"first line"_qs);
    RecordingOwner owner;
    v.view.setKeyEventDelegate(&owner);
    v.view.setSelectedRange({3, 0});
    v.press(Qt::Key_Escape);
    v.press(Qt::Key_Backtab, Qt::ShiftModifier);
    // Option-Return: the owner's new paragraph only, no line feed in the text.
    v.press(Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(owner.calls, (QStringList{u"escape"_qs, u"outdent"_qs, u"paragraphAfter"_qs}));
    EXPECT_EQ(v.text(), u"first line"_qs);
    v.view.setKeyEventDelegate(nullptr);
    // Without an owner they do nothing at all.
    v.press(Qt::Key_Escape);
    v.press(Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(v.text(), u"first line"_qs);
}

TEST(MarkdownTextViewKeyCommands, UndoAndRedoFallBackToTheTypingHistory) {
    CommandView v;
    v.type(u"hello"_qs);
    v.press(Qt::Key_Return);
    v.type(u"world"_qs);
    EXPECT_EQ(v.view.markdown(), u"hello\nworld"_qs);
    // One undo takes back the run of typing after the Return, the next the Return.
    v.press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(v.view.markdown(), u"hello\n"_qs);
    v.press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(v.view.markdown(), u"hello"_qs);
    v.press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    v.press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(v.view.markdown(), u"hello\nworld"_qs);
    EXPECT_EQ(v.view.selectedRange(), (TextRange{11, 0}));

    // An owner that takes the undo leaves the typing history alone.
    RecordingOwner owner;
    owner.answerUndo = true;
    v.view.setKeyEventDelegate(&owner);
    v.press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(v.view.markdown(), u"hello\nworld"_qs);
    EXPECT_EQ(owner.calls, QStringList{u"undo"_qs});
    owner.answerUndo = false;
    v.press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(v.view.markdown(), u"hello\n"_qs);
    v.view.setKeyEventDelegate(nullptr);
}

TEST(MarkdownTextViewKeyCommands, BoldStylingUndoesAsOneStep) {
    CommandView v(EditorMode::writer, u"a word b"_qs);
    v.view.setSelectedRange({2, 4});
    v.press(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(v.view.markdown(), u"a **word** b"_qs);
    v.press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(v.view.markdown(), u"a word b"_qs);
    EXPECT_EQ(v.view.selectedRange(), (TextRange{2, 4}));
}

TEST(MarkdownTextViewKeyCommands, ShiftReturnIsASoftLineBreakInsideTheBlock) {
    const struct {
        QString markdown;
        QString typed;
        QString expected;
    } cases[] = {
        // Inside a paragraph the break is a hard line break of the paragraph.
        {u"para"_qs, u"next"_qs, u"para\\\nnext"_qs},
        {u"- item"_qs, u"more"_qs, u"- item\n  more"_qs},
        {u"# Title"_qs, u"body"_qs, u"# Title\nbody"_qs},
    };
    for (const auto& c : cases) {
        CommandView v(EditorMode::writer, c.markdown);
        v.view.setSelectedRange({v.view.textStorage().length(), 0});
        v.press(Qt::Key_Return, Qt::ShiftModifier);
        v.type(c.typed);
        EXPECT_EQ(v.view.markdown(), c.expected) << c.markdown.toStdString();
    }
}

TEST(MarkdownTextViewInputAssistant, SnippetsLeaveTheCaretInsideWhereverItWas) {
    const struct {
        ToolbarAction action;
        QString expected;
        qsizetype caret;
    } cases[] = {
        {ToolbarAction::link, u"ab[[]]cd"_qs, 4},
        {ToolbarAction::image, u"ab![]()cd"_qs, 4},
    };
    for (const auto& c : cases) {
        CommandView v(EditorMode::source, u"abcd"_qs);
        v.view.setSelectedRange({2, 0});
        v.view.performToolbarAction(c.action);
        EXPECT_EQ(v.text(), c.expected);
        EXPECT_EQ(v.view.selectedRange(), (TextRange{c.caret, 0}));
    }
    // The space pill types through the view: "-" then a space starts a list in writer mode.
    CommandView w;
    w.type(u"-"_qs);
    w.view.performToolbarAction(ToolbarAction::space);
    w.type(u"x"_qs);
    EXPECT_EQ(w.view.markdown(), u"- x"_qs);
}

TEST(MarkdownTextViewFormatCommands, ShortcutTableIsCompleteAndUnique) {
    EXPECT_EQ(EditorFormatShortcut::all().size(),
              EditorFormatShortcut::inlineShortcuts().size() + EditorFormatShortcut::blockShortcuts().size());
    for (const auto* section :
         {&EditorFormatShortcut::inlineShortcuts(), &EditorFormatShortcut::blockShortcuts()}) {
        QSet<QString> titles;
        for (const auto& e : *section) {
            EXPECT_EQ(e.input.size(), 1) << e.title.toStdString();
            EXPECT_FALSE(titles.contains(e.title)) << e.title.toStdString();
            titles.insert(e.title);
        }
    }
    const struct {
        QString title;
        QKeySequence keys;
    } rows[] = {
        {u"Bold"_qs, QKeySequence(u"Ctrl+B"_qs)},
        {u"Strikethrough"_qs, QKeySequence(u"Ctrl+Shift+X"_qs)},
        {u"Heading 2"_qs, QKeySequence(u"Ctrl+Alt+2"_qs)},
        {u"Quote"_qs, QKeySequence(u"Ctrl+Shift+."_qs)},
        {u"Code Block"_qs, QKeySequence(u"Ctrl+Alt+C"_qs)},
    };
    for (const auto& r : rows) {
        const auto it = std::find_if(EditorFormatShortcut::all().begin(), EditorFormatShortcut::all().end(),
                                     [&](const auto& e) { return e.title == r.title; });
        ASSERT_NE(it, EditorFormatShortcut::all().end());
        EXPECT_EQ(it->keySequence(), r.keys) << r.title.toStdString();
        EXPECT_EQ(EditorFormatShortcut::matching(r.keys[0]), &*it) << r.title.toStdString();
    }
    QMenu menu;
    EditorFormatCommands::populate(menu);
    EXPECT_EQ(menu.actions().size(), EditorFormatShortcut::all().size() + 1);
    EXPECT_TRUE(menu.actions().at(EditorFormatShortcut::inlineShortcuts().size())->isSeparator());
}

TEST(MarkdownTextViewFormatCommands, BlockShortcutsReachTheOwnerWithTheirKind) {
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        BlockKind::Case kind;
        int level;
    } cases[] = {
        {Qt::Key_2, Qt::ControlModifier | Qt::AltModifier, BlockKind::Case::heading, 2},
        {Qt::Key_0, Qt::ControlModifier | Qt::AltModifier, BlockKind::Case::paragraph, 0},
        {Qt::Key_8, Qt::ControlModifier | Qt::ShiftModifier, BlockKind::Case::bulletListItem, 0},
        {Qt::Key_9, Qt::ControlModifier | Qt::ShiftModifier, BlockKind::Case::taskListItem, 0},
        {Qt::Key_C, Qt::ControlModifier | Qt::AltModifier, BlockKind::Case::codeBlock, 0},
    };
    for (const auto& c : cases) {
        CommandView v(EditorMode::writer, u"line"_qs);
        RecordingOwner owner;
        v.view.setKeyEventDelegate(&owner);
        v.press(c.key, c.modifiers);
        ASSERT_TRUE(owner.toggledKind.has_value()) << int(c.key);
        EXPECT_EQ(owner.toggledKind->kind, c.kind);
        EXPECT_EQ(owner.toggledKind->level, c.level);
        EXPECT_EQ(v.text(), u"line"_qs);
        v.view.setKeyEventDelegate(nullptr);
    }
}

TEST(MarkdownTextViewFormatCommands, NothingFormatsInsideWriterCodeButSourceWraps) {
    {
        CommandView v(EditorMode::writer, u"```\nlet x\n```"_qs);
        RecordingOwner owner;
        v.view.setKeyEventDelegate(&owner);
        v.view.setSelectedRange({0, 0});
        EXPECT_TRUE(v.view.isInlineFormattingBlocked());
        const QString before = v.view.markdown();
        for (const auto& e : EditorFormatShortcut::all())
            v.view.performFormatAction(e.action);
        EXPECT_EQ(v.view.markdown(), before);
        EXPECT_FALSE(owner.toggledKind.has_value());
        v.view.setKeyEventDelegate(nullptr);
    }
    {
        CommandView v(EditorMode::source, u"```\nlet x\n```"_qs);
        v.view.setSelectedRange({4, 3});
        EXPECT_FALSE(v.view.isInlineFormattingBlocked());
        v.view.performFormatAction(EditorFormatAction::formatInlineCode);
        EXPECT_EQ(v.text(), u"```\n`let` x\n```"_qs);
        EXPECT_EQ(v.view.selectedRange(), (TextRange{5, 3}));
        // Backticks directly around the selection come off again.
        v.view.performFormatAction(EditorFormatAction::formatInlineCode);
        EXPECT_EQ(v.text(), u"```\nlet x\n```"_qs);
        EXPECT_EQ(v.view.selectedRange(), (TextRange{4, 3}));
    }
    // A read-only view declines every format command.
    CommandView ro;
    ro.view.setReadOnly(true);
    for (const auto& e : EditorFormatShortcut::all())
        EXPECT_FALSE(ro.view.canPerformFormatAction(e.action));
}

TEST(MarkdownTextViewFormatCommands, WriterInlineCodeAndWikiLinks) {
    {
        CommandView v(EditorMode::writer, u"say word now"_qs);
        v.view.setSelectedRange({4, 4});
        v.view.performFormatAction(EditorFormatAction::formatInlineCode);
        EXPECT_EQ(v.view.markdown(), u"say `word` now"_qs);
        const qsizetype at = v.text().indexOf(u"word"_qs);
        ASSERT_GE(at, 0);
        v.view.setSelectedRange({at, 4});
        v.view.performFormatAction(EditorFormatAction::formatInlineCode);
        EXPECT_EQ(v.view.markdown(), u"say word now"_qs);
    }
    {
        CommandView v(EditorMode::writer, u"see me"_qs);
        v.view.setSelectedRange({4, 2});
        v.press(Qt::Key_K, Qt::ControlModifier);
        EXPECT_EQ(v.view.markdown(), u"see [[me]]"_qs);
    }
    {
        // A caret right after a link asks the owner to remove that link.
        CommandView v(EditorMode::writer, u"go [[Target]] x"_qs);
        RecordingOwner owner;
        v.view.setKeyEventDelegate(&owner);
        const qsizetype end = v.text().indexOf(u"Target"_qs) + 6;
        v.view.setSelectedRange({end, 0});
        v.view.performFormatAction(EditorFormatAction::formatWikiLink);
        ASSERT_TRUE(owner.removedLink.has_value());
        EXPECT_EQ(v.text().mid(owner.removedLink->location, owner.removedLink->length), u"Target"_qs);
        v.view.setKeyEventDelegate(nullptr);
    }
}

TEST(MarkdownTextViewClipboard, OwnerFirstThenThePlatformBehaviour) {
    {
        CommandView v(EditorMode::source, u"cut this"_qs);
        RecordingOwner owner;
        owner.answerCopy = true;
        v.view.setKeyEventDelegate(&owner);
        v.view.setSelectedRange({4, 4});
        v.press(Qt::Key_X, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), u"**owner**"_qs);
        EXPECT_EQ(v.text(), u"cut "_qs);
        v.view.setKeyEventDelegate(nullptr);
    }
    {
        // No owner: plain copy and paste of the text.
        CommandView v(EditorMode::source, u"abc"_qs);
        v.view.setSelectedRange({0, 2});
        v.press(Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), u"ab"_qs);
        v.view.setSelectedRange({3, 0});
        v.press(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(v.text(), u"abcab"_qs);
    }
    {
        // An owner that declines the paste leaves it to the platform, with the pasteboard's string.
        CommandView v(EditorMode::source, u"x"_qs);
        RecordingOwner owner;
        v.view.setKeyEventDelegate(&owner);
        QApplication::clipboard()->setText(u"y"_qs);
        v.view.setSelectedRange({1, 0});
        v.press(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(owner.calls, QStringList{u"paste:y"_qs});
        EXPECT_EQ(v.text(), u"xy"_qs);
        v.view.setKeyEventDelegate(nullptr);
    }
}

TEST(MarkdownTextViewLinks, OnlyWebAndMailLinksReachTheDesktop) {
    const struct {
        QString url;
        bool opens;
    } cases[] = {
        {u"https://example.com/a"_qs, true},  {u"http://example.com"_qs, true},
        {u"mailto:a@b.c"_qs, true},           {u"file:///etc/passwd"_qs, false},
        {u"smb://host/share"_qs, false},      {u"javascript:alert(1)"_qs, false},
        {u"vorn://wikilink/Other"_qs, false},
    };
    for (const auto& c : cases) {
        CommandView v;
        QList<QUrl> opened;
        v.view.openExternalLink = [&](const QUrl& u) { opened.append(u); };
        v.view.activateLink(QUrl(c.url));
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.url.toStdString();
        // An owner that keeps the URL stops it before the desktop.
        struct Keeper : MarkdownTextViewKeyEventDelegate {
            bool handleURLInteraction(const QUrl&) override { return false; }
        } keeper;
        v.view.setKeyEventDelegate(&keeper);
        opened.clear();
        v.view.activateLink(QUrl(c.url));
        EXPECT_TRUE(opened.isEmpty());
        v.view.setKeyEventDelegate(nullptr);
    }
}
