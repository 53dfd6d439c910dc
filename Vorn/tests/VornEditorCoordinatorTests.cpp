// The note editor's coordinator and container driven like a user: keys into
// the real text view, the note file written 0.5 s after the last edit,
// structural edits with their undo, outside changes merged three-way,
// wiki-link taps and the title rename.

#include "EventLoopTestSupport.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Window/FloatingEditorContainer.h"
#include "Vorn/editor/BlockGutterHandleView.h"
#include "Vorn/editor/BlockHandleController.h"
#include "Vorn/editor/EditorLayoutPreferences.h"
#include "Vorn/editor/EditorModeManager.h"
#include "Vorn/editor/GutterView.h"
#include "Vorn/editor/MarkdownTableGridView.h"
#include "Vorn/editor/MarkdownTextView.h"
#include "Vorn/editor/NoteEditorCanvas.h"
#include "Vorn/editor/NoteTitleRenamer.h"
#include "Vorn/editor/TableCellTextView.h"
#include "Vorn/editor/VornEditorCoordinator.h"
#include "Vorn/editor/VornEditorView.h"
#include "VornCore/Markdown/MarkdownStyler.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace vorn;

namespace {

// A canvas holding nodes that saves a note node's Markdown into its file,
// as the canvas state's note-file save does.
struct FileCanvas : NoteEditorCanvas {
    QTemporaryDir dir;
    std::vector<NoteNode> nodes;
    QStringList log;
    bool editorOpen = true;
    int updates = 0;
    WikiLinkVaultLookup lookup = WikiLinkVaultLookup::notFound;
    std::expected<void, QString> renameOutcome{};
    QStringList renamed;

    QString filePath(const NoteNode& n) const { return dir.filePath(n.ref.value_or(u"note.md"_qs)); }
    QString fileText(const NoteNode& n) const {
        QFile f(filePath(n));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    std::optional<NoteNode> node(const QUuid& id) const override {
        for (const auto& n : nodes)
            if (n.id == id)
                return n;
        return std::nullopt;
    }
    std::optional<NoteNode> firstNodeTitled(const QString& title) const override {
        for (const auto& n : nodes)
            if (n.title == title)
                return n;
        return std::nullopt;
    }
    void updateNode(const NoteNode& n, bool writeNoteFile) override {
        ++updates;
        for (auto& m : nodes)
            if (m.id == n.id)
                m = n;
        if (writeNoteFile) {
            QFile f(filePath(n));
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write(n.markdownContent.toUtf8());
        }
    }
    void relinkRelations(const std::map<QUuid, QString>&) override { log << u"relink"_qs; }
    bool isMarkdownEditorOpen() const override { return editorOpen; }
    void setMarkdownEditorOpen(bool open) override {
        editorOpen = open;
        log << (open ? u"open"_qs : u"close"_qs);
    }
    void openEditor(const NoteNode& n) override {
        editorOpen = true;
        log << u"edit:"_qs + n.title;
    }
    void panToNode(const QUuid& id) override { log << u"pan:"_qs + node(id)->title; }
    std::optional<QUuid> editingNodeID() const override { return editingID; }
    void setCommitPendingEditorEdits(std::function<void()> commit) override {
        commitHook = std::move(commit);
    }
    std::optional<QUuid> editingID;
    std::function<void()> commitHook;
    void showWikiLinkMessage(const QString& text) override { log << u"toast:"_qs + text; }
    void logWikiLinkWarning(const QString& text) override { log << u"warn:"_qs + text; }
    QCoro::Task<WikiLinkVaultLookup> lookupVaultItem(QString) override { co_return lookup; }
    QCoro::Task<std::expected<void, QString>> renameNodeFile(QUuid, QString name) override {
        renamed << name;
        co_return renameOutcome;
    }
};

NoteNode noteNode(const QString& title, const QString& markdown, const QString& ref = u"note.md"_qs) {
    NoteNode n = NoteNode::make(QUuid::createUuid(), title, Rect(0, 0, 200, 100));
    n.markdownContent = markdown;
    n.ref = ref;
    return n;
}

struct Editor {
    QTemporaryDir settingsDir;
    QSettings settings{settingsDir.filePath(u"s.ini"_qs), QSettings::IniFormat};
    EditorModeManager modes{settings};
    FileCanvas canvas;
    std::unique_ptr<VornEditorView> view;

    explicit Editor(const QString& markdown, EditorMode mode = EditorMode::writer) {
        modes.setCurrentMode(mode);
        canvas.nodes.push_back(noteNode(u"Note"_qs, markdown));
        view = std::make_unique<VornEditorView>(canvas.nodes.front(), modes, &canvas);
        view->resize(640, 560);
        view->show();
        text().setFocus();
        QApplication::processEvents();
    }
    MarkdownTextView& text() { return view->textView(); }
    VornEditorCoordinator& coordinator() { return view->coordinator(); }
    const NoteNode& node() const { return canvas.nodes.front(); }
    void type(const QString& s) { QTest::keyClicks(&text(), s); }
    void press(Qt::Key key, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(&text(), key, m); }
    void caretToEnd() { text().setSelectedRange({text().textStorage().length(), 0}); }
    // Runs the event loop until the node file holds `expected`, at most `ms`.
    bool waitForFile(const QString& expected, int ms = 3000) {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            if (canvas.fileText(node()) == expected)
                return true;
            QTest::qWait(20);
        }
        return false;
    }
};

} // namespace

TEST(VornEditorWriteBack, TypedMarkdownReachesTheNoteFileAfterTheQuietPeriod) {
    const struct {
        EditorMode mode;
        QString initial;
        QString typed;
        QString file;
    } cases[] = {
        {EditorMode::writer, u""_qs, u"# Plan"_qs, u"# Plan"_qs},
        {EditorMode::writer, u""_qs, u"a **word** b"_qs, u"a **word** b"_qs},
        {EditorMode::source, u""_qs, u"- [x] a"_qs, u"- [x] a"_qs},
        // The front matter is never shown and goes back unchanged in front of the body.
        {EditorMode::writer, u"---\nvorn-id: 1\n---\nhi"_qs, u" there"_qs,
         u"---\nvorn-id: 1\n---\nhi there"_qs},
    };
    for (const auto& c : cases) {
        Editor e(c.initial, c.mode);
        EXPECT_FALSE(e.text().textStorage().string().contains(u"vorn-id"_qs));
        e.caretToEnd();
        e.type(c.typed);
        // Nothing is written while the user types.
        EXPECT_EQ(e.canvas.updates, 0);
        EXPECT_TRUE(e.coordinator().isWriteBackPending());
        ASSERT_TRUE(e.waitForFile(c.file))
            << c.typed.toStdString() << " file: " << e.canvas.fileText(e.node()).toStdString();
        EXPECT_EQ(e.canvas.updates, 1);
        EXPECT_EQ(e.node().markdownContent, c.file);
    }
}

TEST(VornEditorWriteBack, SourceReturnContinuesTheTaskAndTheFileFollows) {
    Editor e(u""_qs, EditorMode::source);
    e.type(u"- [x] a"_qs);
    e.press(Qt::Key_Return);
    EXPECT_EQ(e.text().textStorage().string(), u"- [x] a\n- [ ] "_qs);
    e.type(u"b"_qs);
    ASSERT_TRUE(e.waitForFile(u"- [x] a\n- [ ] b"_qs));
}

TEST(VornEditorWriteBack, ClosingTheEditorWritesAtOnceAndUnchangedTextWritesNothing) {
    Editor e(u"start"_qs);
    e.caretToEnd();
    e.type(u" more"_qs);
    e.view.reset();
    EXPECT_EQ(e.canvas.fileText(e.node()), u"start more"_qs);
    EXPECT_EQ(e.canvas.updates, 1);

    Editor same(u"same"_qs);
    same.coordinator().flushPendingEdits();
    EXPECT_EQ(same.canvas.updates, 0);
}

TEST(VornEditorWriteBack, TheCanvasHookWritesOnlyForTheOpenNoteAndOnlyWhileTheEditorLives) {
    Editor e(u"a"_qs);
    ASSERT_TRUE(e.canvas.commitHook);
    e.caretToEnd();
    e.type(u"b"_qs);
    e.canvas.editingID = QUuid::createUuid();
    e.canvas.commitHook();
    EXPECT_EQ(e.canvas.updates, 0);
    e.canvas.editingID = e.node().id;
    e.canvas.commitHook();
    EXPECT_EQ(e.canvas.fileText(e.node()), u"ab"_qs);
    auto hook = e.canvas.commitHook;
    e.view.reset();
    hook(); // the editor is gone: nothing happens
    EXPECT_EQ(e.canvas.updates, 1);
}

TEST(VornEditorWriteBack, EscapeWritesAndClosesThePanel) {
    Editor e(u"x"_qs);
    e.caretToEnd();
    e.type(u"y"_qs);
    e.press(Qt::Key_Escape);
    EXPECT_EQ(e.canvas.fileText(e.node()), u"xy"_qs);
    EXPECT_FALSE(e.canvas.editorOpen);
}

TEST(VornEditorWriteBack, NodeOutsideTheCanvasIsWrittenThroughTheBinding) {
    Editor e(u"loose"_qs);
    e.canvas.nodes.clear();
    std::optional<NoteNode> bound;
    e.coordinator().onNodeChange = [&](const NoteNode& n) { bound = n; };
    e.caretToEnd();
    e.type(u"!"_qs);
    e.coordinator().flushPendingEdits();
    ASSERT_TRUE(bound.has_value());
    EXPECT_EQ(bound->markdownContent, u"loose!"_qs);
}

TEST(VornEditorStructural, TabIndentsUndoesStructuralFirstThenTheTyping) {
    Editor e(u"- zero\n- one"_qs);
    e.caretToEnd();
    e.type(u"abc"_qs);
    e.press(Qt::Key_Tab);
    const QString indented = e.text().markdown();
    EXPECT_TRUE(indented.startsWith(u"- zero\n  - oneabc"_qs) ||
                indented.startsWith(u"- zero\n    - oneabc"_qs))
        << indented.toStdString();
    e.press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(e.text().markdown(), u"- zero\n- oneabc"_qs);
    e.press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(e.text().markdown(), u"- zero\n- one"_qs);
    e.press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(e.text().markdown(), u"- zero\n- oneabc"_qs);
    e.press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(e.text().markdown(), indented);
}

TEST(VornEditorStructural, FormatCommandsToggleTheBlockKind) {
    const struct {
        QString markdown;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString expected;
    } cases[] = {
        {u"text"_qs, Qt::Key_2, Qt::ControlModifier | Qt::AltModifier, u"## text"_qs},
        {u"## text"_qs, Qt::Key_2, Qt::ControlModifier | Qt::AltModifier, u"text"_qs},
        {u"# text"_qs, Qt::Key_2, Qt::ControlModifier | Qt::AltModifier, u"## text"_qs},
        {u"text"_qs, Qt::Key_8, Qt::ControlModifier | Qt::ShiftModifier, u"- text"_qs},
        {u"text"_qs, Qt::Key_9, Qt::ControlModifier | Qt::ShiftModifier, u"- [ ] text"_qs},
    };
    for (const auto& c : cases) {
        Editor e(c.markdown);
        e.caretToEnd();
        e.press(c.key, c.modifiers);
        EXPECT_EQ(e.text().markdown(), c.expected) << c.markdown.toStdString();
        e.press(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(e.text().markdown(), c.markdown) << c.markdown.toStdString();
    }
}

TEST(VornEditorStructural, TaskTapTogglesAndAFormatCommandInATableChangesNothing) {
    Editor e(u"- [ ] open"_qs);
    e.coordinator().toggleTask(0);
    EXPECT_EQ(e.text().markdown(), u"- [x] open"_qs);

    Editor t(u"| a | b |\n| --- | --- |\n| 1 | 2 |"_qs, EditorMode::source);
    t.text().setSelectedRange({2, 0});
    const QString before = t.text().textStorage().string();
    EXPECT_FALSE(t.coordinator().toggleBlockKind(t.text(), BlockKind::heading(1)));
    EXPECT_EQ(t.text().textStorage().string(), before);
}

TEST(VornEditorMerge, AnOutsideChangeMergesWithWhatTheUserTyped) {
    Editor e(u"alpha\nomega"_qs, EditorMode::source);
    e.text().setSelectedRange({5, 0});
    e.type(u" beta"_qs);
    // The node changes underneath (sync) while the user is typing.
    NoteNode remote = e.node();
    remote.markdownContent = u"alpha\nomega gamma"_qs;
    e.coordinator().update(remote, EditorMode::source);
    EXPECT_EQ(e.text().textStorage().string(), u"alpha beta\nomega gamma"_qs);
    // The caret stays after what the user typed, and undo cannot reach across the merge.
    EXPECT_EQ(e.text().selectedRange(), (TextRange{10, 0}));
    EXPECT_FALSE(e.text().undoStack().canUndo());
    EXPECT_FALSE(e.coordinator().session().canUndoStructural());
    ASSERT_TRUE(e.waitForFile(u"alpha beta\nomega gamma"_qs));

    // The editor's own write-back echoed back changes nothing.
    const int updates = e.canvas.updates;
    e.coordinator().update(e.node(), EditorMode::source);
    EXPECT_EQ(e.text().textStorage().string(), u"alpha beta\nomega gamma"_qs);
    EXPECT_EQ(e.canvas.updates, updates);
}

TEST(VornEditorMerge, ConflictingEditsKeepBothTexts) {
    Editor e(u"one"_qs, EditorMode::source);
    e.caretToEnd();
    e.press(Qt::Key_Backspace);
    e.type(u"ly"_qs);
    NoteNode remote = e.node();
    remote.markdownContent = u"once"_qs;
    e.coordinator().update(remote, EditorMode::source);
    const QString merged = e.text().textStorage().string();
    // Both changes of the overlapping region stay: the remote "c" and the local "ly".
    EXPECT_TRUE(merged.contains(u"ly"_qs)) << merged.toStdString();
    EXPECT_TRUE(merged.contains(u'c')) << merged.toStdString();
}

TEST(VornEditorClipboard, WriterCopyCarriesMarkdownAndPasteParsesIt) {
    Editor e(u"a **bold** b"_qs);
    const qsizetype at = e.text().textStorage().string().indexOf(u"bold"_qs);
    e.text().setSelectedRange({at, 4});
    e.press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), u"**bold**"_qs);
    e.press(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(e.text().markdown(), u"a  b"_qs);
    e.text().setSelectedRange({2, 0});
    QApplication::clipboard()->setText(u"*it*"_qs);
    e.press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e.text().markdown(), u"a *it* b"_qs);
}

TEST(VornEditorWikiLinks, TapsNavigateOrReportAndOtherLinksPassThrough) {
    Editor e(u"see [[Other Note]]"_qs);
    NoteNode other = noteNode(u"Other Note"_qs, u"x"_qs, u"other.md"_qs);
    e.canvas.nodes.push_back(other);
    EXPECT_TRUE(e.coordinator().handleURLInteractionImpl(QUrl(u"https://example.com"_qs)));
    EXPECT_TRUE(e.coordinator().handleURLInteractionImpl(QUrl(u"vorn://elsewhere/Other"_qs)));
    EXPECT_TRUE(e.canvas.log.isEmpty());

    e.caretToEnd();
    e.type(u"!"_qs);
    EXPECT_FALSE(e.coordinator().handleURLInteractionImpl(QUrl(u"vorn://wikilink/Other%20Note"_qs)));
    // What was typed is written before the editor closes.
    EXPECT_EQ(e.canvas.fileText(e.node()), u"see [[Other Note]]!"_qs);
    EXPECT_EQ(e.canvas.log, QStringList{u"close"_qs});
    QDeadlineTimer deadline(3000);
    while (e.canvas.log.size() < 3 && !deadline.hasExpired())
        QTest::qWait(20);
    EXPECT_EQ(e.canvas.log, (QStringList{u"close"_qs, u"pan:Other Note"_qs, u"edit:Other Note"_qs}));

    const struct {
        WikiLinkVaultLookup lookup;
        QString logged;
    } missing[] = {
        {WikiLinkVaultLookup::found, u"toast:'Gone' not on canvas"_qs},
        {WikiLinkVaultLookup::notFound, u"warn:'Gone' not created yet"_qs},
        {WikiLinkVaultLookup::noVault, u"warn:'Gone' not created yet"_qs},
        {WikiLinkVaultLookup::listingFailed, u"warn:Could not find 'Gone'"_qs},
    };
    for (const auto& m : missing) {
        e.canvas.log.clear();
        e.canvas.lookup = m.lookup;
        EXPECT_FALSE(e.coordinator().handleURLInteractionImpl(QUrl(u"vorn://wikilink/Gone"_qs)));
        vorn::testing::drainEvents();
        EXPECT_EQ(e.canvas.log, QStringList{m.logged});
    }
}

TEST(EditorModeManagerTests, StoredModeAndEveryAssignmentSaved) {
    const struct {
        QVariant stored;
        EditorMode mode;
    } cases[] = {
        {QVariant(), EditorMode::writer},
        {QVariant(u"source"_qs), EditorMode::source},
        {QVariant(u"writer"_qs), EditorMode::writer},
        {QVariant(u"Source"_qs), EditorMode::writer},
        {QVariant(u"markdown"_qs), EditorMode::writer},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        QSettings settings(dir.filePath(u"s.ini"_qs), QSettings::IniFormat);
        if (c.stored.isValid())
            settings.setValue(EditorModeManager::userDefaultsKey, c.stored);
        EditorModeManager manager(settings);
        EXPECT_EQ(manager.currentMode(), c.mode);
        // Reading writes nothing.
        EXPECT_EQ(settings.value(EditorModeManager::userDefaultsKey), c.stored);
        int notified = 0;
        QObject::connect(&manager, &EditorModeManager::currentModeChanged, [&] { ++notified; });
        manager.setCurrentMode(manager.currentMode());
        EXPECT_EQ(notified, 1);
        manager.toggleMode();
        manager.toggleMode();
        EXPECT_EQ(settings.value(EditorModeManager::userDefaultsKey).toString(),
                  c.mode == EditorMode::source ? u"source"_qs : u"writer"_qs);
    }
}

TEST(NoteTitleRenamerTests, RenamesOnlyWhatNeedsItAndRetriesAfterAFailure) {
    ToastManager toasts;
    const struct {
        QString title;
        std::optional<QString> ref;
        QString lastSaved;
        QStringList renamed;
    } cases[] = {
        {u"Ideas"_qs, u"Notes/Ideas.md"_qs, u"Old"_qs, {}},
        {u"A/B"_qs, u"A-B.md"_qs, u"Old"_qs, {}},
        {u"Same"_qs, std::nullopt, u"Same"_qs, {}},
        {u"New"_qs, std::nullopt, u"Old"_qs, {u"New"_qs}},
        {u"New"_qs, u"Notes/Old.md"_qs, u"Old"_qs, {u"New"_qs}},
    };
    for (const auto& c : cases) {
        FileCanvas canvas;
        NoteTitleRenamer renamer(&canvas, toasts);
        renamer.lastSavedTitle = c.lastSaved;
        vorn::testing::run(renamer.performRename(c.title, c.ref, QUuid::createUuid()));
        EXPECT_EQ(canvas.renamed, c.renamed) << c.title.toStdString();
        EXPECT_EQ(renamer.lastSavedTitle, c.title);
    }
    // A failed rename keeps the last saved title, tells the user, and the same title is tried again.
    FileCanvas canvas;
    canvas.renameOutcome = std::unexpected(u"disk full"_qs);
    NoteTitleRenamer renamer(&canvas, toasts);
    renamer.lastSavedTitle = u"Old"_qs;
    QStringList told;
    renamer.onFailure = [&](const QString& m) { told << m; };
    vorn::testing::run(renamer.performRename(u"New"_qs, std::nullopt, QUuid::createUuid()));
    EXPECT_EQ(renamer.lastSavedTitle, u"Old"_qs);
    EXPECT_EQ(told, QStringList{NoteTitleRenamer::failureMessage});
    canvas.renameOutcome = {};
    vorn::testing::run(renamer.performRename(u"New"_qs, std::nullopt, QUuid::createUuid()));
    EXPECT_EQ(canvas.renamed, (QStringList{u"New"_qs, u"New"_qs}));
    EXPECT_EQ(renamer.lastSavedTitle, u"New"_qs);
    // A note opened on its own always goes through its own rename.
    int own = 0;
    renamer.onRename = [&](QString) -> QCoro::Task<NoteTitleRenamer::RenameOutcome> {
        ++own;
        co_return NoteTitleRenamer::RenameOutcome{};
    };
    vorn::testing::run(renamer.performRename(u"New"_qs, std::nullopt, QUuid::createUuid()));
    EXPECT_EQ(own, 1);
}

TEST(NoteTitleRenamerTests, FolderLabel) {
    EXPECT_EQ(NoteTitleRenamer::folderLabel(u"Projects/2024/Plan.md"_qs, u"My Vault"_qs),
              u"Projects/2024"_qs);
    EXPECT_EQ(NoteTitleRenamer::folderLabel(u"Plan.md"_qs, u"My Vault"_qs), u"My Vault"_qs);
    EXPECT_EQ(NoteTitleRenamer::folderLabel(std::nullopt, std::nullopt), u"Vault"_qs);
}

TEST(GutterViewTests, ParagraphStartsAndNumbersOnlyInSourceMode) {
    const struct {
        QString text;
        QList<qsizetype> starts;
    } cases[] = {
        {u"a\nb\n"_qs, {0, 2}},
        {u"a\n\nb"_qs, {0, 2, 3}},
        {u""_qs, {0}},
        {u"a\r\nb"_qs, {0, 3}},
    };
    for (const auto& c : cases) {
        GutterController g;
        EXPECT_EQ(g.paragraphStartsIn(c.text), c.starts) << c.text.toStdString();
    }
    Editor e(u"one\ntwo\n\nfour"_qs, EditorMode::source);
    QApplication::processEvents();
    auto& gutter = e.view->gutterView();
    e.coordinator().flushPendingEdits();
    ASSERT_EQ(gutter.lineNumbers.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(gutter.lineNumbers.at(i).number, i + 1);
    EXPECT_LT(gutter.lineNumbers.at(0).y, gutter.lineNumbers.at(1).y);
    // A band overlapping the block handle is not drawn; one that only touches it is.
    const double y1 = gutter.lineNumbers.at(1).y;
    gutter.setOccludedRect(QRectF(0, y1 + 4, 20, 8));
    EXPECT_EQ(gutter.drawnEntries().size(), 3);
    gutter.setOccludedRect(QRectF(0, y1 + 16, 20, 2));
    EXPECT_EQ(gutter.drawnEntries().size(), 4);
    gutter.setOccludedRect(std::nullopt);
    gutter.currentMode = EditorMode::writer;
    EXPECT_TRUE(gutter.drawnEntries().isEmpty());
}

TEST(EditorLayoutPreferencesTests, StoredValuesDefaultsAndTheSizeRules) {
    {
        QTemporaryDir dir;
        QSettings s(dir.filePath(u"p.ini"_qs), QSettings::IniFormat);
        EditorLayoutPreferences p(s, u"mac"_qs, true);
        EXPECT_EQ(p.preferredPresentation(), EditorPresentation::docked);
        EXPECT_EQ(p.dockedWidth(), 600);
        EXPECT_EQ(p.floatingSize(), QSizeF(600, 750));
        EditorLayoutPreferences floating(s, u"mac"_qs, false);
        EXPECT_EQ(floating.preferredPresentation(), EditorPresentation::floating);
    }
    const struct {
        QVariant width;
        double expected;
        bool kept;
    } widths[] = {{420.0, 600, false}, {421.0, 421, true}, {QVariant(u"700"_qs), 700, true}};
    for (const auto& w : widths) {
        QTemporaryDir dir;
        QSettings s(dir.filePath(u"p.ini"_qs), QSettings::IniFormat);
        s.setValue(u"editor.dockedWidth.mac"_qs, w.width);
        EditorLayoutPreferences p(s, u"mac"_qs, true);
        EXPECT_EQ(p.dockedWidth(), w.expected);
        EXPECT_EQ(s.contains(u"editor.dockedWidth.mac"_qs), w.kept);
    }
    const struct {
        QVariantList stored;
        QSizeF expected;
    } sizes[] = {
        {{500.0}, {600, 750}},
        {{500.0, 600.0, 700.0}, {600, 750}},
        {{500.0, 640.0}, {500, 640}},
        {{u"x"_qs, 640.0}, {600, 750}},
    };
    for (const auto& c : sizes) {
        QTemporaryDir dir;
        QSettings s(dir.filePath(u"p.ini"_qs), QSettings::IniFormat);
        s.setValue(u"editor.floatingSize.mac"_qs, c.stored);
        EditorLayoutPreferences p(s, u"mac"_qs, true);
        EXPECT_EQ(p.floatingSize(), c.expected);
    }
    {
        // A wrong-case presentation reads as the default and stays until the next change.
        QTemporaryDir dir;
        QSettings s(dir.filePath(u"p.ini"_qs), QSettings::IniFormat);
        s.setValue(u"editor.presentation.mac"_qs, u"Docked"_qs);
        EditorLayoutPreferences p(s, u"mac"_qs, false);
        EXPECT_EQ(p.preferredPresentation(), EditorPresentation::floating);
        EXPECT_EQ(s.value(u"editor.presentation.mac"_qs).toString(), u"Docked"_qs);
        p.setPreferredPresentation(EditorPresentation::fullScreen);
        EXPECT_EQ(s.value(u"editor.presentation.mac"_qs).toString(), u"fullScreen"_qs);
        // The same width twice writes once: a value removed behind its back is not written again.
        p.setDockedWidth(700);
        s.remove(u"editor.dockedWidth.mac"_qs);
        p.setDockedWidth(700);
        EXPECT_FALSE(s.contains(u"editor.dockedWidth.mac"_qs));
    }
    const struct {
        double translation, width, container, expected;
    } docked[] = {
        {-300, 600, 1000, 440}, {-595, 600, 2000, 1195}, {170, 600, 2000, 440},
        {-10, 600, 2000, 600},  {12, 600, 2000, 600},    {-13, 600, 2000, 613},
    };
    for (const auto& d : docked)
        EXPECT_EQ(EditorLayoutPreferences::clampedDockedWidth(d.translation, d.width, d.container),
                  d.expected)
            << d.translation << " " << d.container;
    const QRectF bounds(0, 0, 1200, 1000);
    EXPECT_EQ(EditorLayoutPreferences::clampedFloatingFrame({-1000, -1000}, {100, 100, 600, 750}, bounds),
              QRectF(100, 100, 360, 420));
    EXPECT_EQ(EditorLayoutPreferences::clampedFloatingFrame({5000, 5000}, {100, 100, 600, 750}, bounds),
              QRectF(100, 100, 1080, 880));
    // A panel already larger than the room keeps its size.
    EXPECT_EQ(EditorLayoutPreferences::clampedFloatingFrame({50, 50}, {800, 700, 600, 750}, bounds),
              QRectF(800, 700, 600, 750));
}

namespace {

const char* kShowcaseNote =
    "# Project notes\n\nA paragraph with **bold**, *italic*, `inline code` and a [[Linked Note]] that "
    "wraps onto a second line so the prose column shows its margins.\n\n## Tasks\n\n- first bullet\n- second "
    "bullet\n  - nested bullet\n- [ ] open task\n- [x] finished task\n\n1. one\n2. two\n\n> A quoted "
    "line.\n\n"
    "| Name | Value |\n| --- | --- |\n| alpha | 1 |\n| beta | 2 |\n\n```\nlet x = "
    "1\nprint(x)\n```\n\n---\n\nThe end.";

QImage renderEditor(VornEditorView& view, bool dark) {
    view.applyTheme(dark ? darkTheme() : lightTheme());
    QApplication::processEvents();
    QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    view.render(&image);
    return image;
}

} // namespace

TEST(VornEditorRendering, ShowcaseInBothThemesAndModes) {
    for (const EditorMode mode : {EditorMode::writer, EditorMode::source}) {
        Editor e(QString::fromUtf8(kShowcaseNote), mode);
        e.view->resize(720, 900);
        QApplication::processEvents();
        // A selection shows in the rendering.
        const qsizetype sel = e.text().textStorage().string().indexOf(u"paragraph"_qs);
        e.text().setSelectedRange({sel, 9});
        for (bool dark : {false, true}) {
            const QImage image = renderEditor(*e.view, dark);
            const QString name = QStringLiteral("/tmp/vorn-editor-%1-%2.png")
                                     .arg(mode == EditorMode::writer ? u"writer"_qs : u"source"_qs,
                                          dark ? u"dark"_qs : u"light"_qs);
            image.save(name);
            const ThemeProtocol theme = dark ? darkTheme() : lightTheme();
            // The editor's own background fills the margins.
            EXPECT_EQ(image.pixelColor(4, 4).rgb(), theme.markdownEditorColor.rgb()) << name.toStdString();
            // The prose starts right of the gutter and the text column's margin.
            const QRectF first = e.text().characterRect(0);
            EXPECT_GE(first.left() + VornEditorView::gutterWidth, VornEditorView::gutterWidth + 12)
                << name.toStdString();
            if (mode == EditorMode::writer) {
                // Inline code and the code block have a fill of their own in either theme.
                const QString& s = e.text().textStorage().string();
                const QPointF at = e.text().mapTo(e.view.get(), QPoint(0, 0));
                for (const QString& code : {u"inline code"_qs, u"let x"_qs}) {
                    const QRectF glyph = e.text().characterRect(s.indexOf(code)).translated(at);
                    const QColor fill =
                        image.pixelColor(int((glyph.left() + 1) * 2), int((glyph.top() + 2) * 2));
                    EXPECT_NE(fill.rgb(), theme.markdownEditorColor.rgb())
                        << name.toStdString() << " " << code.toStdString();
                }
            }
        }
        if (mode == EditorMode::source) {
            // Every paragraph start has its number in source mode.
            e.coordinator().flushPendingEdits();
            EXPECT_EQ(e.view->gutterView().lineNumbers.first().number, 1);
        }
    }
    MarkdownStyler::setDarkAppearance(false);
}

// MARK: - Tables cell by cell

namespace {

// Clicks the middle of a grid cell, as the user opens it.
void clickTableCell(MarkdownTableGridView& grid, qsizetype row, qsizetype column) {
    const QPointF center = grid.cellRect(row, column).center() + grid.gridOrigin();
    QTest::mouseClick(&grid, Qt::LeftButton, Qt::NoModifier, center.toPoint());
    QApplication::processEvents();
}

void typeInCell(MarkdownTableGridView& grid, const QString& s) {
    QTest::keyClicks(&grid.editor(), s);
}

void pressInCell(MarkdownTableGridView& grid, Qt::Key key, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(&grid.editor(), key, m);
}

} // namespace

TEST(VornEditorTables, CellsAreEditedOneByOneAndTheFileFollows) {
    Editor e(u"| A | B |\n| --- | --- |\n| 1 | 2 |\n\nafter"_qs);
    ASSERT_EQ(e.text().tableGrids().size(), 1);
    MarkdownTableGridView& grid = *e.text().tableGrids().at(0);
    clickTableCell(grid, 1, 0);
    ASSERT_EQ(grid.activeCell(), (TableCellPosition{1, 0}));
    EXPECT_TRUE(grid.editor().hasFocus());
    EXPECT_EQ(grid.editor().toPlainText(), u"1"_qs);
    ASSERT_TRUE(e.coordinator().activeTableCell());
    typeInCell(grid, u"x"_qs);
    // Tab to the next cell; bold typed there keeps its markers in the raw cell only.
    pressInCell(grid, Qt::Key_Tab);
    EXPECT_EQ(grid.activeCell(), (TableCellPosition{1, 1}));
    typeInCell(grid, u" **y**"_qs);
    EXPECT_EQ(grid.editor().toPlainText(), u"2 y"_qs);
    EXPECT_EQ(grid.editorRaw(), u"2 **y**"_qs);
    // Tab in the last cell appends a row and goes on in its first cell.
    pressInCell(grid, Qt::Key_Tab);
    MarkdownTableGridView& after = *e.text().tableGrids().at(0);
    EXPECT_EQ(after.table().rowCount(), 3);
    ASSERT_EQ(after.activeCell(), (TableCellPosition{2, 0}));
    typeInCell(after, u"z"_qs);
    // Shift-Return reaches no cell; Escape leaves the grid below the table.
    pressInCell(after, Qt::Key_Return, Qt::ShiftModifier);
    pressInCell(after, Qt::Key_Escape);
    EXPECT_FALSE(after.activeCell());
    EXPECT_FALSE(e.coordinator().activeTableCell());
    EXPECT_TRUE(e.text().hasFocus());
    const QString expected = u"| A | B |\n| --- | --- |\n| 1x | 2 **y** |\n| z | |\n\nafter"_qs;
    const QString shown = e.text().markdown();
    EXPECT_TRUE(shown.startsWith(u"| A | B |\n| --- | --- |\n| 1x | 2 **y** |\n| z"_qs))
        << shown.toStdString();
    EXPECT_TRUE(e.waitForFile(shown)) << e.canvas.fileText(e.node()).toStdString();
    // The note text never shows the cell's Markdown as the grid's own change.
    EXPECT_EQ(e.coordinator().document().rawMarkdown(), shown);
    (void)expected;
}

TEST(VornEditorTables, CellUndoStepsThenTheWholeCellEditIsOneNoteStep) {
    Editor e(u"intro\n\n| A | B |\n| --- | --- |\n| 1 | 2 |\n\nafter"_qs);
    MarkdownTableGridView& grid = *e.text().tableGrids().at(0);
    clickTableCell(grid, 1, 1);
    typeInCell(grid, u"ab"_qs);
    EXPECT_EQ(grid.editorRaw(), u"2ab"_qs);
    pressInCell(grid, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(grid.editorRaw(), u"2a"_qs);
    EXPECT_TRUE(e.text().markdown().contains(u"| 1 | 2a |"_qs)) << e.text().markdown().toStdString();
    pressInCell(grid, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(grid.editorRaw(), u"2ab"_qs);
    // Bold over an empty selection changes nothing.
    pressInCell(grid, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(grid.editorRaw(), u"2ab"_qs);
    // A heading command inside a cell leaves the note around the table alone.
    pressInCell(grid, Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(e.text().markdown().startsWith(u"intro\n\n| A | B |"_qs));
    // Down from the last row with text below: the caret goes to the next line.
    pressInCell(grid, Qt::Key_Down);
    EXPECT_FALSE(grid.activeCell());
    EXPECT_TRUE(e.text().hasFocus());
    // Once the cell is left, one note undo restores the whole cell.
    e.press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(e.text().markdown().toStdString(), "intro\n\n| A | B |\n| --- | --- |\n| 1 | 2 |\n\nafter");
}

TEST(VornEditorTables, LeavingATableThatEndsOrStartsTheNote) {
    const struct {
        Qt::Key key;
        qsizetype row;
        QString expectedStart;
        QString expectedEnd;
    } cases[] = {
        // Down from the last row of a table that ends the note makes a paragraph below.
        {Qt::Key_Down, 1, u"| A |"_qs, u"\n"_qs},
        // Up from the header of a table that starts the note makes one above.
        {Qt::Key_Up, 0, u"\n"_qs, u"| 1 |"_qs},
        // Escape only closes the cell.
        {Qt::Key_Escape, 1, u"| A |"_qs, u"| 1 |"_qs},
    };
    for (const auto& c : cases) {
        Editor e(u"| A |\n| --- |\n| 1 |"_qs);
        MarkdownTableGridView& grid = *e.text().tableGrids().at(0);
        clickTableCell(grid, c.row, 0);
        ASSERT_TRUE(grid.activeCell());
        pressInCell(grid, c.key);
        const QString md = e.text().markdown();
        EXPECT_TRUE(md.startsWith(c.expectedStart) && md.endsWith(c.expectedEnd))
            << int(c.key) << ": " << md.toStdString();
        EXPECT_FALSE(e.text().tableGrids().at(0)->activeCell()) << int(c.key);
    }
}

// MARK: - Block handle and drag reordering

namespace {

void sendBlockMouse(QWidget* to, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, to->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(to, &event);
}

bool waitForBlockHandle(const std::function<bool()>& condition, int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (condition())
            return true;
        QTest::qWait(10);
    }
    return condition();
}

// Hovers the line of `word` in the text view and waits for the handle.
bool hoverBlockOf(Editor& e, const QString& word) {
    MarkdownTextView& t = e.text();
    const QRectF glyph = t.characterRect(t.textStorage().string().indexOf(word));
    sendBlockMouse(t.viewport(), QEvent::MouseMove, glyph.center(), Qt::NoButton);
    return waitForBlockHandle([&] { return e.view->blockHandle().isVisible(); }, 2000);
}

// A point of the handle's own coordinates at the height of `word`'s line, a little below its middle.
QPointF handlePointAt(Editor& e, const QString& word, double below) {
    MarkdownTextView& t = e.text();
    const QRectF glyph = t.characterRect(t.textStorage().string().indexOf(word));
    const QPointF inView = t.viewport()->mapTo(e.view.get(), glyph.center().toPoint());
    return e.view->blockHandle().mapFrom(e.view.get(), (inView + QPointF(0, below)).toPoint());
}

} // namespace

TEST(VornEditorBlockHandles, DraggingAListItemMovesItWithItsSubItemsAndTheFileFollows) {
    Editor e(u"first\n\n- item\n  - nested\n\nlast"_qs);
    ASSERT_TRUE(hoverBlockOf(e, u"item"_qs));
    BlockGutterHandleView& handle = e.view->blockHandle();
    // The handle stands on the item's first line, left of the text.
    const QRectF glyph = e.text().characterRect(e.text().textStorage().string().indexOf(u"item"_qs));
    const QPointF lineCentre = e.text().viewport()->mapTo(e.view.get(), glyph.center().toPoint());
    EXPECT_NEAR(handle.geometry().center().y(), lineCentre.y(), 6);
    EXPECT_LT(handle.geometry().right(), lineCentre.x());

    const QPointF start = handle.rect().center();
    sendBlockMouse(&handle, QEvent::MouseButtonPress, start, Qt::LeftButton);
    sendBlockMouse(&handle, QEvent::MouseMove, start + QPointF(0, 8), Qt::LeftButton);
    BlockHandleController& handles = e.view->blockHandles();
    ASSERT_TRUE(handles.isDraggingBlock());
    // The ghost covers the item and its sub-item.
    ASSERT_TRUE(handles.dragGhost());
    const QRectF nested = e.text().characterRect(e.text().textStorage().string().indexOf(u"nested"_qs));
    EXPECT_GE(handles.dragGhost()->height(), nested.bottom() - glyph.top());
    sendBlockMouse(&handle, QEvent::MouseMove, handlePointAt(e, u"last"_qs, 6), Qt::LeftButton);
    EXPECT_TRUE(e.view->dropIndicator().isVisible());
    EXPECT_EQ(handles.pendingReorderSteps(), 1);
    sendBlockMouse(&handle, QEvent::MouseButtonRelease, handlePointAt(e, u"last"_qs, 6), Qt::NoButton);
    EXPECT_FALSE(handles.isDraggingBlock());
    EXPECT_FALSE(handles.dragGhost());
    EXPECT_FALSE(e.view->dropIndicator().isVisible());
    const QString moved = e.text().markdown();
    EXPECT_EQ(moved.toStdString(), "first\n\nlast\n\n- item\n  - nested");
    EXPECT_TRUE(e.waitForFile(moved)) << e.canvas.fileText(e.node()).toStdString();
    // One undo puts the block back.
    e.press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(e.text().markdown().toStdString(), "first\n\n- item\n  - nested\n\nlast");
}

TEST(VornEditorBlockHandles, EscapeOrAReleaseInPlaceMovesNothing) {
    for (const bool escape : {true, false}) {
        Editor e(u"one\n\ntwo\n\nthree"_qs);
        ASSERT_TRUE(hoverBlockOf(e, u"one"_qs));
        BlockGutterHandleView& handle = e.view->blockHandle();
        const QPointF start = handle.rect().center();
        sendBlockMouse(&handle, QEvent::MouseButtonPress, start, Qt::LeftButton);
        sendBlockMouse(&handle, QEvent::MouseMove, start + QPointF(0, 6), Qt::LeftButton);
        if (escape) {
            sendBlockMouse(&handle, QEvent::MouseMove, handlePointAt(e, u"three"_qs, 6), Qt::LeftButton);
            e.press(Qt::Key_Escape);
            EXPECT_TRUE(e.canvas.editorOpen) << "Escape ends the drag, not the editor";
        }
        EXPECT_FALSE(escape && e.view->blockHandles().isDraggingBlock());
        sendBlockMouse(&handle, QEvent::MouseButtonRelease, start, Qt::NoButton);
        EXPECT_FALSE(e.view->blockHandles().dragGhost());
        EXPECT_FALSE(e.view->dropIndicator().isVisible());
        EXPECT_EQ(e.text().markdown(), u"one\n\ntwo\n\nthree"_qs) << escape;
    }
}

TEST(VornEditorBlockHandles, AutoscrollSpeedGrowsTowardsTheEdges) {
    Editor e(u"text"_qs);
    BlockHandleController& handles = e.view->blockHandles();
    const struct {
        double pointerY;
        double velocity;
    } cases[] = {{500 - 32, 7}, {500, 14}, {520, 14}, {500 - 64, 0}, {32, -7}, {0, -14}, {200, 0}};
    for (const auto& c : cases) {
        handles.updateAutoscroll(c.pointerY, 500);
        EXPECT_DOUBLE_EQ(handles.autoscrollVelocity(), c.velocity) << c.pointerY;
    }
    handles.updateAutoscroll(200, 500);
}

TEST(VornEditorBlockHandles, MenuOffersTheBlockActionsAndATableOnlyCode) {
    Editor e(u"para\n\n| A | B |\n| --- | --- |\n| 1 | 2 |"_qs);
    BlockHandleController& handles = e.view->blockHandles();
    auto titles = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                out << a->text();
        return out;
    };
    std::unique_ptr<QMenu> paragraph(handles.blockMenu(BlockAddress::rawOffset(0), nullptr));
    EXPECT_EQ(titles(paragraph.get()), (QStringList{u"Insert Above"_qs, u"Insert Below"_qs, u"Turn Into"_qs,
                                                    u"Duplicate"_qs, u"Delete"_qs}));
    const QList<QAction*> actions = paragraph->actions();
    const auto turnInto = std::find_if(actions.begin(), actions.end(), [](QAction* a) { return a->menu(); });
    ASSERT_NE(turnInto, actions.end());
    EXPECT_EQ(titles((*turnInto)->menu()).size(), 11);
    const qsizetype tableAt = e.coordinator().document().rawMarkdown().indexOf(u"| A"_qs);
    std::unique_ptr<QMenu> table(handles.blockMenu(BlockAddress::rawOffset(tableAt), nullptr));
    QStringList tableTitles = titles(table.get());
    EXPECT_TRUE(tableTitles.contains(u"Table"_qs)) << tableTitles.join(u',').toStdString();
    for (QAction* a : table->actions()) {
        if (a->menu() && a->text() == u"Turn Into"_qs) {
            EXPECT_EQ(titles(a->menu()), QStringList{u"Code"_qs});
        }
    }
    // "Delete" removes the paragraph as one structural edit.
    for (QAction* a : paragraph->actions()) {
        if (a->text() == u"Delete"_qs)
            a->trigger();
    }
    EXPECT_TRUE(e.text().markdown().startsWith(u"| A | B |"_qs)) << e.text().markdown().toStdString();
}

// MARK: - The panel

namespace {

struct PanelNoteStore {
    NoteNode note = noteNode(u"Panel note"_qs, u"start"_qs);
    int writes = 0;
    int closes = 0;
    QList<double> reserved;

    NoteEditorInputs inputs() {
        NoteEditorInputs in;
        in.captured = note;
        in.readNode = [this] { return note; };
        in.writeNode = [this](const NoteNode& n) {
            note = n;
            ++writes;
        };
        in.onClose = [this] { ++closes; };
        in.onReservedWidthChange = [this](double w) { reserved << w; };
        in.topReservedInset = 40;
        return in;
    }
};

} // namespace

TEST(FloatingEditorContainerTests, TypedTextReachesTheNoteWhenThePanelClosesOrGoes) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath(u"s.ini"_qs), QSettings::IniFormat);
    EditorModeManager modes(settings);
    EditorLayoutPreferences preferences(settings, u"mac"_qs, false);
    PanelNoteStore store;
    ThemeManager theme;
    ToastManager toasts;
    QWidget window;
    window.resize(1200, 800);
    window.show();
    {
        auto panel = std::make_unique<FloatingEditorContainer>(store.inputs(), modes, preferences, theme,
                                                               toasts, &window);
        panel->resize(1200, 800);
        panel->show();
        QApplication::processEvents();
        // Floating: a card inside the free area, nothing reserved; outside it the canvas takes the pointer.
        EXPECT_EQ(panel->presentation(), EditorPresentation::floating);
        EXPECT_TRUE(QRect(0, 40, 1200, 760).contains(panel->panelFrame()));
        EXPECT_FALSE(panel->mask().contains(QPoint(2, 2)));
        MarkdownTextView& text = panel->editorView().textView();
        text.setFocus();
        text.setSelectedRange({text.textStorage().length(), 0});
        QTest::keyClicks(&text, u" typed"_qs);
        // Docked: the trailing column of the stored width is reserved from the canvas.
        panel->setPresentation(EditorPresentation::docked);
        ASSERT_TRUE(waitForBlockHandle([&] { return !panel->isAnimatingPresentation(); }, 3000));
        ASSERT_TRUE(waitForBlockHandle([&] { return panel->panel().isVisible(); }, 3000));
        EXPECT_EQ(panel->panelFrame().right(), 1199);
        EXPECT_EQ(panel->reservedWidth(), EditorLayoutPreferences::defaultDockedWidth);
        ASSERT_FALSE(store.reserved.isEmpty());
        EXPECT_EQ(store.reserved.last(), EditorLayoutPreferences::defaultDockedWidth);
        // The panel draws its card in the theme's editor colour; the canvas shows around it.
        QImage image(panel->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        window.render(&image);
        image.save(u"/tmp/vorn-editor-panel-docked.png"_qs);
        const QRect frame = panel->panelFrame();
        EXPECT_NE(image.pixelColor(20, 200).rgb(), theme.selectedTheme().markdownEditorColor.rgb());
        EXPECT_EQ(image.pixelColor((frame.left() + 20) * 2, (frame.top() + 10) * 2).rgb(),
                  theme.selectedTheme().markdownEditorColor.rgb());
        // A note the window cannot rename keeps its title read-only.
        EXPECT_TRUE(panel->titleField().isReadOnly());
        // The close button writes at once and asks the window to close.
        panel->close();
        EXPECT_EQ(store.note.markdownContent, u"start typed"_qs);
        ASSERT_TRUE(waitForBlockHandle([&] { return store.closes == 1; }, 1000));
        EXPECT_EQ(store.note.markdownContent, u"start typed"_qs);
        // Typing again, then the panel goes (another note, or the window at quit): nothing is lost.
        QTest::keyClicks(&text, u"!"_qs);
    }
    EXPECT_EQ(store.note.markdownContent, u"start typed!"_qs);
    EXPECT_EQ(store.reserved.last(), 0);
}

TEST(FloatingEditorContainerTests, TheTitleFieldRenamesANoteTheWindowCanRename) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath(u"s.ini"_qs), QSettings::IniFormat);
    EditorModeManager modes(settings);
    EditorLayoutPreferences preferences(settings, u"mac"_qs, false);
    PanelNoteStore store;
    NoteEditorInputs inputs = store.inputs();
    QStringList renamed;
    inputs.onRename = [&](QString title) -> QCoro::Task<void> {
        renamed << title;
        co_return;
    };
    ThemeManager theme;
    ToastManager toasts;
    QWidget window;
    window.resize(1000, 700);
    window.show();
    FloatingEditorContainer panel(inputs, modes, preferences, theme, toasts, &window);
    panel.resize(1000, 700);
    panel.show();
    QLineEdit& title = panel.titleField();
    EXPECT_FALSE(title.isReadOnly());
    title.setFocus();
    title.selectAll();
    QTest::keyClicks(&title, u"Renamed"_qs);
    QTest::keyClick(&title, Qt::Key_Return);
    EXPECT_TRUE(waitForBlockHandle([&] { return renamed == QStringList{u"Renamed"_qs}; }, 1000))
        << renamed.join(u',').toStdString();
}
