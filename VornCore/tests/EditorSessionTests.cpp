#include "VornCore/Editor/EditorCloseSequence.h"
#include "VornCore/Editor/EditorSession.h"

#include <gtest/gtest.h>

using namespace vorn;

namespace {
EditorStructuralSnapshot snap(const char* text) {
    return {QString::fromUtf8(text), {0, 0}};
}
} // namespace

TEST(EditorMode, RawValuesNamesAndIcons) {
    EXPECT_EQ(rawValue(EditorMode::writer), "writer");
    EXPECT_EQ(editorModeFromRawValue("source"), EditorMode::source);
    EXPECT_EQ(editorModeFromRawValue("Source"), std::nullopt);
    EXPECT_EQ(editorModeFromRawValue(""), std::nullopt);
    EXPECT_EQ(displayName(EditorMode::source), "Source");
    EXPECT_EQ(iconName(EditorMode::writer), "pencil");
    EXPECT_EQ(iconName(EditorMode::source), "chevron.left.forwardslash.chevron.right");
    EXPECT_EQ(toggled(EditorMode::writer), EditorMode::source);
    EXPECT_EQ(allEditorModes[0], EditorMode::writer);
}

TEST(EditorSession, ModeCallbackRunsForEverySet) {
    QList<EditorMode> told;
    EditorSession session(EditorMode::writer, [&](EditorMode m) { told.append(m); });
    EXPECT_TRUE(told.isEmpty());
    session.setMode(EditorMode::writer);
    EXPECT_EQ(session.toggleMode(), EditorMode::source);
    EXPECT_EQ(told, (QList<EditorMode>{EditorMode::writer, EditorMode::source}));
    EXPECT_EQ(session.effectiveMode(), EditorMode::source);
}

TEST(EditorSession, FoldsTypingIntoOneStructuralStep) {
    EditorSession session(EditorMode::writer);
    int evaluations = 0;
    for (const char* before : {"a", "ab", "abc"})
        session.registerTextEdit([&, before] {
            ++evaluations;
            return snap(before);
        });
    EXPECT_EQ(evaluations, 1);
    session.registerStructuralEdit(snap("abcd"), true);
    EXPECT_EQ(session.structuralUndoStack(), (QList<EditorStructuralSnapshot>{snap("a"), snap("abcd")}));
    EXPECT_FALSE(session.textRunBaseline());

    EXPECT_EQ(session.undoTarget(true), EditorEditKind::text);
    EXPECT_EQ(session.undoTarget(false), EditorEditKind::structural);
    EXPECT_EQ(session.undoStructural(snap("after"), false), snap("abcd"));
    EXPECT_EQ(session.undoStructural(snap("abcd"), false), snap("a"));
    EXPECT_EQ(session.undoStructural(snap("a"), false), std::nullopt);
    EXPECT_EQ(session.structuralRedoStack(), (QList<EditorStructuralSnapshot>{snap("after"), snap("abcd")}));
    EXPECT_EQ(session.redoStructural(snap("a")), snap("abcd"));
    EXPECT_EQ(session.structuralUndoStack(), (QList<EditorStructuralSnapshot>{snap("a")}));
    EXPECT_EQ(session.redoTarget(false), EditorEditKind::structural);
    // A text edit empties the redo stack.
    session.registerTextEdit([] { return snap("abcd"); });
    EXPECT_FALSE(session.canRedoStructural());
}

TEST(EditorSession, PushesOnlyWhatDiffers) {
    EditorSession noText(EditorMode::source);
    noText.registerTextEdit([] { return snap("a"); });
    noText.registerStructuralEdit(snap("ab"), false);
    EXPECT_EQ(noText.structuralUndoStack().size(), 1);

    EditorSession same(EditorMode::source);
    same.registerTextEdit([] { return snap("a"); });
    same.registerStructuralEdit(snap("a"), true);
    EXPECT_EQ(same.structuralUndoStack().size(), 1);
}

TEST(EditorSession, TipOfUndoneTypingGoesToRedo) {
    EditorSession session(EditorMode::writer);
    session.registerStructuralEdit(snap("s0"), false);
    session.registerTextEdit([] { return snap("s1"); });
    session.willUndoText(snap("typed"), false);
    session.willUndoText(snap("ignored"), true);
    EXPECT_EQ(session.textRunTip(), snap("typed"));
    EXPECT_EQ(session.undoStructural(snap("s1"), true), snap("s0"));
    EXPECT_EQ(session.structuralRedoStack(), (QList<EditorStructuralSnapshot>{snap("typed"), snap("s1")}));

    EditorSession noTip(EditorMode::writer);
    noTip.registerStructuralEdit(snap("s0"), false);
    noTip.undoStructural(snap("s1"), true);
    EXPECT_EQ(noTip.structuralRedoStack().size(), 1);
    noTip.resetHistory();
    EXPECT_FALSE(noTip.canRedoStructural());
    EXPECT_EQ(noTip.undoTarget(false), std::nullopt);
}

TEST(EditorCloseSequence, TicketsAndCompletion) {
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    EditorCloseSequence seq;
    EXPECT_EQ(seq.beginClose(a), 1);
    EXPECT_EQ(seq.beginClose(a), std::nullopt);
    seq.open();
    EXPECT_FALSE(seq.isClosing());
    EXPECT_FALSE(seq.finishClose(1, a)); // cancelled
    EXPECT_EQ(seq.beginClose(a), 2);
    EXPECT_FALSE(seq.finishClose(1, a)); // stale ticket: close stays
    EXPECT_TRUE(seq.isClosing());
    EXPECT_FALSE(seq.finishClose(2, b)); // editor moved on
    EXPECT_FALSE(seq.isClosing());
    EXPECT_EQ(seq.beginClose(a), 3);
    EXPECT_FALSE(seq.finishClose(3, std::nullopt));
    EXPECT_FALSE(seq.isClosing());
    EXPECT_EQ(seq.beginClose(a), 4);
    EXPECT_TRUE(seq.finishClose(4, a));
    EXPECT_EQ(seq.lastTicket, 4);
}
