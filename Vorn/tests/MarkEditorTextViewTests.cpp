// The text views of canvas text marks: style toggles with undo, the style
// shortcuts and commit keys, the example sentence, appearance changes, and
// the content scale that keeps mark text sharp at the canvas zoom.

#include "Vorn/editor/MarkEditorTextView.h"
#include "Vorn/editor/WritingTextView.h"
#include "VornCore/Canvas/Presentation/MarkRichText.h"
#include "VornCore/Canvas/Presentation/MarkTextLayout.h"
#include "VornCore/Text/TextAttributeKeys.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTextCursor>
#include <gtest/gtest.h>

using namespace vorn;

namespace {

Mark markEditorTestMark(const QString& text, std::vector<MarkTextRun> runs = {}) {
    Mark mark = Mark::typedText(text, Point{0, 0});
    if (!runs.empty())
        mark.textRuns = std::move(runs);
    return mark;
}

void markEditorSelect(MarkEditorTextView& view, int from, int to) {
    QTextCursor c = view.textCursor();
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    view.setTextCursor(c);
}

std::optional<std::vector<MarkTextRun>> markEditorRuns(const MarkEditorTextView& view) {
    return MarkRichText::runs(view.attributedText());
}

} // namespace

TEST(MarkEditorTextViewTests, StyleTogglesCoverTheSelectionAndUndoAsOneStep) {
    MarkEditorTextView view;
    view.resize(300, 80);
    view.loadMark(markEditorTestMark(u"half bold"_qs, {MarkTextRun{0, 4, {MarkTextStyle::bold}}}),
                  std::nullopt);
    int formatting = 0, selection = 0;
    view.onFormattingChange = [&] { ++formatting; };
    view.onSelectionChange = [&] { ++selection; };
    markEditorSelect(view, 0, 9);
    EXPECT_FALSE(view.hasStyle(MarkTextStyle::bold));
    view.toggleStyle(MarkTextStyle::bold); // not bold everywhere: all bold
    EXPECT_TRUE(view.hasStyle(MarkTextStyle::bold));
    ASSERT_TRUE(markEditorRuns(view));
    EXPECT_EQ(*markEditorRuns(view), (std::vector<MarkTextRun>{{0, 9, {MarkTextStyle::bold}}}));
    EXPECT_EQ(formatting, 1);
    EXPECT_EQ(selection, 1);
    // Undo brings the old runs back, in the colours of now; redo applies again.
    view.applyMarkAppearance(view.markFont(), QColor(200, 0, 0), QColor(255, 255, 0), std::nullopt);
    view.undo();
    EXPECT_EQ(*markEditorRuns(view), (std::vector<MarkTextRun>{{0, 4, {MarkTextStyle::bold}}}));
    const StyledText undone = view.attributedText();
    EXPECT_EQ(undone.attributes(6).value(TextAttributeKeys::foregroundColor).value<QColor>(),
              QColor(200, 0, 0));
    view.redo();
    EXPECT_EQ(*markEditorRuns(view), (std::vector<MarkTextRun>{{0, 9, {MarkTextStyle::bold}}}));
    // Toggling again removes it everywhere.
    markEditorSelect(view, 0, 9);
    view.toggleStyle(MarkTextStyle::bold);
    EXPECT_FALSE(markEditorRuns(view).has_value());
    // Two styles on one run keep the styles' order.
    markEditorSelect(view, 5, 9);
    view.toggleStyle(MarkTextStyle::code);
    view.toggleStyle(MarkTextStyle::italic);
    EXPECT_EQ(*markEditorRuns(view),
              (std::vector<MarkTextRun>{{5, 4, {MarkTextStyle::italic, MarkTextStyle::code}}}));
}

TEST(MarkEditorTextViewTests, ACaretToggleChangesOnlyWhatIsTypedNext) {
    MarkEditorTextView view;
    view.show();
    view.loadMark(markEditorTestMark(u"ab"_qs), std::nullopt);
    markEditorSelect(view, 2, 2);
    int formatting = 0;
    view.onFormattingChange = [&] { ++formatting; };
    view.toggleStyle(MarkTextStyle::highlight);
    EXPECT_TRUE(view.hasStyle(MarkTextStyle::highlight));
    EXPECT_FALSE(view.document()->isUndoAvailable());
    EXPECT_EQ(formatting, 0);
    QTest::keyClicks(&view, u"c"_qs);
    EXPECT_EQ(*markEditorRuns(view), (std::vector<MarkTextRun>{{2, 1, {MarkTextStyle::highlight}}}));
}

TEST(MarkEditorTextViewTests, ShortcutsAndCommitKeys) {
    MarkEditorTextView view;
    view.show();
    view.loadMark(markEditorTestMark(u"word"_qs), std::nullopt);
    int commits = 0;
    view.onCommitKey = [&] { ++commits; };
    struct Row {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::optional<MarkTextStyle> style;
    };
    const Row rows[] = {
        {Qt::Key_B, Qt::ControlModifier, MarkTextStyle::bold},
        {Qt::Key_I, Qt::ControlModifier, MarkTextStyle::italic},
        {Qt::Key_E, Qt::ControlModifier, MarkTextStyle::code},
        {Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier, MarkTextStyle::highlight},
        {Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier, MarkTextStyle::strikethrough},
        {Qt::Key_H, Qt::ControlModifier, std::nullopt},
        {Qt::Key_B, Qt::NoModifier, std::nullopt},
    };
    for (const Row& r : rows)
        EXPECT_EQ(MarkEditorTextView::styleShortcut(QKeyCombination(r.modifiers, r.key)), r.style)
            << int(r.key);
    markEditorSelect(view, 0, 4);
    QTest::keyClick(&view, Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(view.hasStyle(MarkTextStyle::bold));
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(commits, 1);
    markEditorSelect(view, 4, 4);
    QTest::keyClick(&view, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(commits, 2);
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(view.toPlainText(), u"word\n"_qs);
    // Escape without a callback is consumed all the same.
    view.onCommitKey = nullptr;
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(view.toPlainText(), u"word\n"_qs);
    // The Format menu's Bold reaches it as a responder.
    markEditorSelect(view, 0, 4);
    EXPECT_TRUE(view.canPerformFormatAction(EditorFormatAction::toggleBoldface));
    view.performFormatAction(EditorFormatAction::toggleBoldface);
    EXPECT_FALSE(view.hasStyle(MarkTextStyle::bold));
    view.setReadOnly(true);
    EXPECT_FALSE(view.canPerformFormatAction(EditorFormatAction::toggleItalics));
}

TEST(MarkEditorTextViewTests, TheExampleShowsWhileTheMarkIsEmpty) {
    MarkEditorTextView view;
    view.resize(300, 80);
    view.show();
    view.tutorialExample = u"Plants need light"_qs;
    view.loadMark(markEditorTestMark(QString()), std::nullopt);
    QLabel& label = view.tutorialExampleLabel();
    EXPECT_EQ(label.objectName(), u"mark-tutorial-example"_qs);
    EXPECT_TRUE(label.isVisible());
    EXPECT_EQ(view.accessibleDescription(), u"Example: Plants need light. Type your own thought."_qs);
    EXPECT_NEAR(label.palette().color(QPalette::WindowText).alphaF(), view.markTextColor().alphaF() * 0.35,
                0.01);
    QTest::keyClicks(&view, u"a"_qs);
    EXPECT_FALSE(label.isVisible());
    EXPECT_TRUE(view.accessibleDescription().isEmpty());
    QTest::keyClick(&view, Qt::Key_Backspace);
    EXPECT_TRUE(label.isVisible());
}

TEST(MarkEditorTextViewTests, AppearanceAndLoadingKeepStylesAndSelection) {
    MarkEditorTextView view;
    view.loadMark(markEditorTestMark(u"hello world"_qs, {MarkTextRun{6, 5, {MarkTextStyle::italic}}}),
                  std::nullopt);
    const int restyles = view.appearanceRestyleCount();
    view.applyMarkAppearance(view.markFont(), view.markTextColor(), view.markHighlightColor(), std::nullopt);
    EXPECT_EQ(view.appearanceRestyleCount(), restyles); // unchanged values touch nothing
    const QFont big = MarkTextLayout::uiFont(2, 17);
    view.applyMarkAppearance(big, QColor(10, 20, 30), QColor(255, 230, 0), WritingTextAlignment::center);
    EXPECT_EQ(view.appearanceRestyleCount(), restyles + 1);
    const StyledText text = view.attributedText();
    EXPECT_EQ(text.attributes(0).value(TextAttributeKeys::font).value<QFont>().pointSizeF(),
              big.pointSizeF());
    EXPECT_EQ(*markEditorRuns(view), (std::vector<MarkTextRun>{{6, 5, {MarkTextStyle::italic}}}));
    EXPECT_EQ(text.attributes(0).value(TextAttributeKeys::paragraphAlignment).toInt(), int(Qt::AlignHCenter));
    // A shorter text keeps the caret at its end.
    markEditorSelect(view, 11, 11);
    view.loadMark(markEditorTestMark(u"hi"_qs), std::nullopt);
    EXPECT_EQ(view.textCursor().position(), 2);
    // A note's Markdown is read with its inline styles.
    view.loadMark(markEditorTestMark(QString()), u"a **b**"_qs);
    EXPECT_EQ(view.toPlainText(), u"a b"_qs);
    EXPECT_EQ(*markEditorRuns(view), (std::vector<MarkTextRun>{{2, 1, {MarkTextStyle::bold}}}));
}

TEST(WritingTextViewTests, TheContentScaleFollowsTheZoomAndNeverDropsBelowTheScreen) {
    WritingTextView view;
    view.resize(200, 60);
    view.setPlainText(u"Zoomed text"_qs);
    view.show();
    const double dpr = view.devicePixelRatioF();
    struct Row {
        double zoom, expected;
    };
    for (const Row& r : {Row{3, 3 * dpr}, Row{0.5, dpr}, Row{1, dpr}}) {
        view.setRasterizationZoom(r.zoom);
        QApplication::processEvents();
        EXPECT_DOUBLE_EQ(view.contentScale(), r.expected) << r.zoom;
    }
    // The viewport's children take the scale too; a picture is rendered at it.
    view.setRasterizationZoom(3);
    QApplication::processEvents();
    const QImage image = view.renderedImage();
    EXPECT_EQ(image.width(), int(200 * 3 * dpr));
    EXPECT_DOUBLE_EQ(image.devicePixelRatio(), 3 * dpr);
    QWidget parent;
    auto* child = new QWidget(&parent);
    WritingTextView::applyContentScale(6, &parent);
    EXPECT_EQ(WritingTextView::contentScaleOf(child), 6);
}
