#include "VornCore/Base/Log.h"
#include "VornCore/Canvas/Presentation/CanvasUndoNotificationCenter.h"
#include "VornCore/Canvas/Presentation/VornUndoManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vorn;

namespace {

// Captures the log lines and the notifications one manager posts.
struct UndoManagerRecorder {
    UndoManagerRecorder(VornUndoManager& manager, CanvasUndoNotificationCenter& center)
        : capture([this](const Log::Line& line) { lines.push_back(line.message); }) {
        QObject::connect(&center, &CanvasUndoNotificationCenter::canvasUndoStateDidChange, &manager,
                         [this, &manager](QObject* object) {
                             if (object == &manager)
                                 ++posts;
                         });
    }
    std::vector<std::string> lines;
    int posts = 0;
    ScopedLogCapture capture;
};

VornUndoAction action(const QString& name, std::vector<std::string>* trace = nullptr,
                      std::optional<QString> tag = std::nullopt, std::function<bool()> canRedo = {}) {
    const std::string n = name.toStdString();
    return VornUndoAction{name, std::move(tag), canRedo ? std::move(canRedo) : [] { return true; },
                          [trace, n] {
                              if (trace)
                                  trace->push_back("undo " + n);
                          },
                          [trace, n] {
                              if (trace)
                                  trace->push_back("redo " + n);
                          }};
}

} // namespace

TEST(VornUndoManagerTests, PushUndoRedoWithLinesAndNotifications) {
    CanvasUndoNotificationCenter center;
    VornUndoManager m(center);
    UndoManagerRecorder r(m, center);
    std::vector<std::string> trace;
    m.push(action("A", &trace));
    m.push(action("B", &trace));
    EXPECT_EQ(m.undoActionName(), "B");
    EXPECT_TRUE(m.canUndo());
    EXPECT_FALSE(m.canRedo());
    EXPECT_EQ(r.posts, 2);
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0], "↩️ VornUndoManager: pushed 'A' — undoStack=1 redoStack=0");
    EXPECT_EQ(r.lines[1], "↩️ VornUndoManager: pushed 'B' — undoStack=2 redoStack=0");

    m.undo();
    EXPECT_EQ(r.lines.back(), "↩️ VornUndoManager: undoing 'B'");
    EXPECT_TRUE(m.canRedo());
    EXPECT_EQ(m.redoActionName(), "B");
    m.redo();
    EXPECT_EQ(r.lines.back(), "↩️ VornUndoManager: redoing 'B'");
    EXPECT_EQ(trace, (std::vector<std::string>{"undo B", "redo B"}));
    EXPECT_EQ(m.undoActionName(), "B");
    EXPECT_FALSE(m.canRedo());
    EXPECT_EQ(r.posts, 4);

    m.undo();
    m.push(action("C"));
    EXPECT_FALSE(m.canRedo());
    EXPECT_EQ(m.redoActionName(), std::nullopt);
    EXPECT_EQ(r.lines.back(), "↩️ VornUndoManager: pushed 'C' — undoStack=2 redoStack=0");
}

TEST(VornUndoManagerTests, EmptyStacksAreLoggedAndPublishNothing) {
    CanvasUndoNotificationCenter center;
    VornUndoManager m(center);
    UndoManagerRecorder r(m, center);
    m.undo();
    m.redo();
    EXPECT_EQ(r.lines,
              (std::vector<std::string>{"↩️ VornUndoManager: undo() called but stack is empty",
                                        "↩️ VornUndoManager: redo() called but stack is empty"}));
    EXPECT_EQ(r.posts, 0);
    EXPECT_EQ(m.undoActionName(), std::nullopt);
    EXPECT_EQ(m.undoActionTag(), std::nullopt);
}

TEST(VornUndoManagerTests, PushesRefusedDuringUndoAndWhenSuppressed) {
    CanvasUndoNotificationCenter center;
    VornUndoManager m(center);
    UndoManagerRecorder r(m, center);
    bool sawFlag = false;
    m.push(VornUndoAction{"Outer",
                          std::nullopt,
                          {},
                          [&] {
                              sawFlag = m.isUndoingOrRedoing();
                              m.push(action("Inner"));
                          },
                          {}});
    m.undo();
    EXPECT_TRUE(sawFlag);
    EXPECT_FALSE(m.isUndoingOrRedoing());
    EXPECT_FALSE(m.canUndo());
    EXPECT_EQ(m.redoActionName(), "Outer");
    EXPECT_NE(std::find(r.lines.begin(), r.lines.end(),
                        "↩️ VornUndoManager: suppressed push 'Inner' during undo/redo"),
              r.lines.end());

    const int posts = r.posts;
    m.setSuppressNextPush(true);
    m.push(action("Dropped"));
    EXPECT_EQ(r.lines.back(), "↩️ VornUndoManager: suppressed push 'Dropped' (suppressNextPush)");
    EXPECT_FALSE(m.suppressNextPush());
    EXPECT_EQ(r.posts, posts);
    EXPECT_EQ(m.redoActionName(), "Outer"); // a refused push does not empty the redo stack
    m.push(action("Kept"));
    EXPECT_EQ(m.undoActionName(), "Kept");
}

TEST(VornUndoManagerTests, RedoRefusedByItsActionChangesNothing) {
    CanvasUndoNotificationCenter center;
    VornUndoManager m(center);
    UndoManagerRecorder r(m, center);
    std::vector<std::string> trace;
    bool allowed = false;
    m.push(action("A", &trace, std::nullopt, [&] { return allowed; }));
    m.undo();
    const auto lines = r.lines.size();
    const int posts = r.posts;
    m.redo();
    EXPECT_EQ(r.lines.size(), lines);
    EXPECT_EQ(r.posts, posts);
    EXPECT_TRUE(m.canRedo());
    EXPECT_FALSE(m.canUndo());
    EXPECT_EQ(trace, (std::vector<std::string>{"undo A"}));
    allowed = true;
    m.redo();
    EXPECT_TRUE(m.canUndo());
    EXPECT_EQ(trace, (std::vector<std::string>{"undo A", "redo A"}));
}

TEST(VornUndoManagerTests, DiscardMatchesNameAndTag) {
    struct Row {
        std::optional<QString> topTag;
        std::optional<QString> named;
        std::optional<QString> tag;
        bool discards;
    };
    const Row rows[] = {
        {"t", "Draw Stroke", std::nullopt, true},  {std::nullopt, "Draw Stroke", std::nullopt, true},
        {"t", "Draw Stroke", "t", true},           {"t", "Draw Stroke", "u", false},
        {std::nullopt, "Draw Stroke", "t", false}, {"t", "Other", std::nullopt, false},
        {"t", std::nullopt, std::nullopt, true},   {"t", std::nullopt, "t", true},
    };
    for (const Row& row : rows) {
        CanvasUndoNotificationCenter center;
        VornUndoManager m(center);
        UndoManagerRecorder r(m, center);
        std::vector<std::string> trace;
        m.push(action("Base", &trace));
        m.push(action("Draw Stroke", &trace, row.topTag));
        m.push(action("X"));
        m.undo(); // X waits on the redo stack; discarding leaves it there
        const int posts = r.posts;
        m.discardLatestUndoAction(row.named, row.tag);
        EXPECT_EQ(m.undoActionName(), row.discards ? "Base" : "Draw Stroke");
        EXPECT_EQ(r.posts, posts + (row.discards ? 1 : 0));
        EXPECT_EQ(m.redoActionName(), "X");
        EXPECT_TRUE(trace.empty()); // closures of a discarded action never run
        if (row.discards) {
            EXPECT_EQ(r.lines.back(), "↩️ VornUndoManager: discarded latest undo action 'Draw Stroke'");
        }
    }
    CanvasUndoNotificationCenter emptyCenter;
    VornUndoManager empty(emptyCenter);
    empty.discardLatestUndoAction(std::nullopt, std::nullopt);
    EXPECT_FALSE(empty.canUndo());
}

TEST(VornUndoManagerTests, ClearAlwaysPublishesAndResetsSuppression) {
    CanvasUndoNotificationCenter center;
    VornUndoManager m(center);
    UndoManagerRecorder r(m, center);
    int willChange = 0;
    QObject::connect(&m, &VornUndoManager::objectWillChange, [&] { ++willChange; });
    m.clear();
    EXPECT_EQ(r.posts, 1);
    EXPECT_EQ(willChange, 2); // canUndo and canRedo are both stored
    EXPECT_EQ(r.lines.back(), "↩️ VornUndoManager: cleared all stacks");
    m.push(action("A"));
    m.undo();
    m.push(action("B"));
    m.setSuppressNextPush(true);
    m.clear();
    EXPECT_FALSE(m.canUndo());
    EXPECT_FALSE(m.canRedo());
    EXPECT_FALSE(m.suppressNextPush());
    EXPECT_EQ(r.posts, 5);
}

TEST(VornUndoManagerTests, NamesWithPercentSignsAreLoggedVerbatim) {
    CanvasUndoNotificationCenter center;
    VornUndoManager m(center);
    UndoManagerRecorder r(m, center);
    m.push(action("Scale 50%1 %2"));
    EXPECT_EQ(r.lines.back(), "↩️ VornUndoManager: pushed 'Scale 50%1 %2' — undoStack=1 redoStack=0");
}
