#include "Vorn/views/BackspaceDetectingTextField.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace vorn {
namespace {

struct Field {
    QString text;
    int backspaces = 0;
    int submits = 0;
    std::vector<bool> editing;
    QWidget window;
    BackspaceDetectingTextField* view;

    explicit Field(QString initial) : text(std::move(initial)) {
        view = new BackspaceDetectingTextField(
            Binding<QString>::to(text), QStringLiteral("Title"), QFont(), Qt::black, [this] { ++backspaces; },
            [this] { ++submits; }, [this](bool e) { editing.push_back(e); }, &window);
        window.resize(300, 60);
        view->setGeometry(0, 0, 300, 40);
    }
    VornTextField* f() { return view->field(); }
    void caretAt(int position, int anchor = -1) {
        QTextCursor cursor = f()->textCursor();
        cursor.setPosition(anchor < 0 ? position : anchor);
        if (anchor >= 0)
            cursor.setPosition(position, QTextCursor::KeepAnchor);
        f()->setTextCursor(cursor);
    }
};

QTextCharFormat formatAt(QTextEdit& edit, int position) {
    QTextCursor cursor(edit.document());
    cursor.setPosition(position + 1); // the format of the character before the cursor
    return cursor.charFormat();
}

TEST(BackspaceDetectingTextFieldTests, BackspaceAtTheStartIsReportedBeforeTheDeletion) {
    struct Row {
        const char* name;
        QString initial;
        int position;
        int anchor;
        int reports;
        QString after;
    };
    const Row rows[] = {
        {"empty field", "", 0, -1, 1, ""},
        {"caret after the first character", "abc", 1, -1, 0, "bc"},
        {"caret at the start of text", "abc", 0, -1, 1, "abc"},
        {"selection from the start", "abc", 3, 0, 1, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Field field(row.initial);
        field.caretAt(row.position, row.anchor);
        QTest::keyClick(field.f(), Qt::Key_Backspace);
        EXPECT_EQ(field.backspaces, row.reports);
        EXPECT_EQ(field.f()->toPlainText(), row.after);
        EXPECT_EQ(field.text, row.after);
    }
}

TEST(BackspaceDetectingTextFieldTests, ReturnSubmitsAndInsertsNothing) {
    Field field("abc");
    QTest::keyClick(field.f(), Qt::Key_Return);
    EXPECT_EQ(field.submits, 1);
    EXPECT_EQ(field.f()->toPlainText(), "abc");
    EXPECT_EQ(field.f()->document()->blockCount(), 1);
}

TEST(BackspaceDetectingTextFieldTests, EditingBeginsAndEndsWithTheFocus) {
    Field field("abc");
    QWidget other(&field.window);
    other.setFocusPolicy(Qt::StrongFocus);
    field.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field.window));
    field.f()->setFocus();
    other.setFocus();
    EXPECT_EQ(field.editing, (std::vector<bool>{true, false}));
}

TEST(BackspaceDetectingTextFieldTests, TextFromOutsideShowsBoldAndStruckSpansWithTheirMarkers) {
    Field field("");
    field.text = QStringLiteral("a **bold** and ~~gone~~ z");
    field.view->update(Binding<QString>::to(field.text));
    EXPECT_EQ(field.f()->toPlainText(), field.text); // markers stay visible
    EXPECT_EQ(formatAt(*field.f(), 0).fontWeight(), QFont::Normal);
    for (int i = 2; i < 10; ++i)
        EXPECT_EQ(formatAt(*field.f(), i).fontWeight(), QFont::Bold) << i;
    EXPECT_FALSE(formatAt(*field.f(), 11).fontStrikeOut());
    for (int i = 15; i < 23; ++i)
        EXPECT_TRUE(formatAt(*field.f(), i).fontStrikeOut()) << i;
    EXPECT_FALSE(formatAt(*field.f(), 24).fontStrikeOut());
}

TEST(BackspaceDetectingTextFieldTests, TypedMarkersAreNotStyledUntilTheTextIsSetFromOutside) {
    Field field("");
    field.caretAt(0);
    QTest::keyClicks(field.f(), "**x**");
    EXPECT_EQ(field.text, "**x**");
    EXPECT_NE(formatAt(*field.f(), 2).fontWeight(), QFont::Bold);
    // The binding now equals the field: an update restyles nothing.
    field.view->update(Binding<QString>::to(field.text));
    EXPECT_NE(formatAt(*field.f(), 2).fontWeight(), QFont::Bold);
    field.text = QStringLiteral("**y**");
    field.view->update(Binding<QString>::to(field.text));
    EXPECT_EQ(formatAt(*field.f(), 2).fontWeight(), QFont::Bold);
}

} // namespace
} // namespace vorn
