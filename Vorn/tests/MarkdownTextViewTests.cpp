// The note text view driven like a user: synthesised key events into the real
// widget in writer and source mode, and a rendering of a note with every
// kind of block checked for markers, code backgrounds and hidden table source.

#include "Vorn/editor/MarkdownTableGridView.h"
#include "Vorn/editor/MarkdownTextView.h"
#include "VornCore/Markdown/MarkdownStyler.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace vorn;

namespace {

struct ShownView {
    MarkdownTextView view;
    explicit ShownView(EditorMode mode = EditorMode::writer, const QString& markdown = {}) {
        view.resize(640, 720);
        if (mode != EditorMode::writer)
            view.applyMode(mode);
        view.setMarkdown(markdown);
        view.show();
        view.setFocus();
        QApplication::processEvents();
    }
    void caretToEnd() { view.setSelectedRange({view.textStorage().length(), 0}); }
    void type(const QString& text) { QTest::keyClicks(&view, text); }
    void press(Qt::Key key) { QTest::keyClick(&view, key); }
    QVariant attribute(const QString& key, qsizetype at) const {
        return view.textStorage().attribute(key, at);
    }
};

} // namespace

TEST(MarkdownTextViewTyping, WriterHashSpaceMakesAHeading) {
    ShownView v;
    v.type(u"# "_qs);
    EXPECT_EQ(v.view.textStorage().string(), QString());
    v.type(u"Title"_qs);
    EXPECT_EQ(v.view.textStorage().string(), u"Title"_qs);
    EXPECT_EQ(v.attribute(AttributeKey::vornBlockType, 0).toString(), u"heading1"_qs);
    EXPECT_EQ(v.view.markdown(), u"# Title"_qs);
    // Return after a heading goes on with a paragraph.
    v.press(Qt::Key_Return);
    v.type(u"body"_qs);
    EXPECT_EQ(v.view.markdown(), u"# Title\nbody"_qs);
}

TEST(MarkdownTextViewTyping, WriterBoldSpanConvertsWithTheCaretAfterIt) {
    ShownView v;
    v.type(u"a **word*"_qs);
    // The closing run is still shorter than the opening one: nothing converts.
    EXPECT_EQ(v.view.textStorage().string(), u"a **word*"_qs);
    v.type(u"*"_qs);
    EXPECT_EQ(v.view.textStorage().string(), u"a word"_qs);
    EXPECT_TRUE(v.attribute(AttributeKey::vornInlineBold, 3).toBool());
    EXPECT_FALSE(v.attribute(AttributeKey::vornInlineBold, 0).toBool());
    EXPECT_EQ(v.view.selectedRange(), (TextRange{6, 0}));
    v.type(u" x"_qs);
    EXPECT_EQ(v.view.markdown(), u"a **word** x"_qs);
}

TEST(MarkdownTextViewTyping, WriterReturnContinuesNumbersAndEndsAnEmptyItem) {
    ShownView v(EditorMode::writer, u"3. a"_qs);
    v.caretToEnd();
    v.press(Qt::Key_Return);
    v.type(u"b"_qs);
    EXPECT_EQ(v.view.markdown(), u"3. a\n4. b"_qs);
    v.press(Qt::Key_Return);
    v.press(Qt::Key_Return);
    v.type(u"c"_qs);
    const QString md = v.view.markdown();
    EXPECT_TRUE(md.startsWith(u"3. a\n4. b\n"_qs)) << md.toStdString();
    EXPECT_TRUE(md.endsWith(u"\nc"_qs)) << md.toStdString();
    EXPECT_FALSE(md.contains(u"5."_qs)) << md.toStdString();
    EXPECT_EQ(v.view.blockType(v.view.textStorage().length() - 1), VornBlockType::paragraph);
}

TEST(MarkdownTextViewTyping, WriterReturnContinuesBulletsAndUnchecksTasks) {
    ShownView v(EditorMode::writer, u"- [x] done"_qs);
    v.caretToEnd();
    v.press(Qt::Key_Return);
    v.type(u"next"_qs);
    EXPECT_EQ(v.view.markdown(), u"- [x] done\n- [ ] next"_qs);
}

TEST(MarkdownTextViewTyping, SourceReturnContinuesLists) {
    const struct {
        QString line;
        QString expected;
    } cases[] = {
        {u"- [x] a"_qs, u"- [x] a\n- [ ] "_qs}, {u"* b"_qs, u"* b\n* "_qs},
        {u"12. c"_qs, u"12. c\n13. "_qs},       {u"- "_qs, u"- \n"_qs},
        {u"  - d"_qs, u"  - d\n"_qs},           {u"plain"_qs, u"plain\n"_qs},
    };
    for (const auto& c : cases) {
        ShownView v(EditorMode::source);
        v.type(c.line);
        v.press(Qt::Key_Return);
        EXPECT_EQ(v.view.textStorage().string(), c.expected) << c.line.toStdString();
        EXPECT_EQ(v.view.document()->toPlainText(), c.expected) << c.line.toStdString();
    }
}

TEST(MarkdownTextViewLiveMarkdown, AMissingPlaceholderAbandonsTheConversion) {
    ShownView v(EditorMode::writer, u"**ab** c"_qs);
    const TextRange line{0, v.view.textStorage().length()};
    const QString masked = v.view.maskedLineSource(line);
    EXPECT_EQ(masked, QString(2, QChar(0xE001)) + u" c"_qs);
    // A parse that lost the placeholders gives nothing rather than a text without the bold run.
    EXPECT_FALSE(v.view.restoreMaskedRuns(StyledText(u"x c"_qs), line).has_value());
    const auto restored = v.view.restoreMaskedRuns(StyledText(masked), line);
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(restored->string(), u"ab c"_qs);
    EXPECT_TRUE(restored->attribute(AttributeKey::vornInlineBold, 0).toBool());
    // Typing a heading prefix in front keeps the bold word bold.
    v.view.setSelectedRange({0, 0});
    v.type(u"## "_qs);
    EXPECT_EQ(v.view.textStorage().string(), u"ab c"_qs);
    EXPECT_EQ(v.view.markdown(), u"## **ab** c"_qs);
    EXPECT_FALSE(v.view.markdown().contains(QChar(0xE001)));
}

TEST(MarkdownTextViewLiveMarkdown, NothingConvertsInsideACodeBlock) {
    ShownView v(EditorMode::writer, u"```\nx\n```"_qs);
    v.view.setSelectedRange({1, 0});
    v.type(u" **b**"_qs);
    EXPECT_TRUE(v.view.textStorage().string().startsWith(u"x **b**"_qs));
}

TEST(MarkdownTextViewLayout, ListMarkersFollowTheBlockTypes) {
    AttributeDictionary a{{AttributeKey::vornBlockType, u"bulletList"_qs}};
    for (int depth : {0, 1, 2, 3}) {
        a.insert(AttributeKey::vornListDepth, depth);
        EXPECT_EQ(MarkdownLayoutManager::listMarker(a), ListMarker::bullet(depth));
    }
    EXPECT_EQ(MarkdownLayoutManager::listMarker({{AttributeKey::vornBlockType, u"orderedList"_qs}}),
              ListMarker::number(u"1."_qs));
    EXPECT_EQ(MarkdownLayoutManager::listMarker({{AttributeKey::vornBlockType, u"taskListChecked"_qs}}),
              ListMarker::task(true));
    EXPECT_EQ(MarkdownLayoutManager::listMarker({{AttributeKey::vornBlockType, 3}}), std::nullopt);
    EXPECT_EQ(MarkdownLayoutManager::listMarker({{AttributeKey::vornBlockType, u"heading1"_qs}}),
              std::nullopt);
}

TEST(MarkdownTextViewLayout, HighlightsFollowEdits) {
    MarkdownTextView view;
    auto& layout = view.layoutManager();
    layout.setBoundRelationLineHighlights({{{10, 5}, Qt::red}, {{2, 3}, Qt::blue}});
    layout.adjustBoundRelationLineHighlights(3, 10, 0);
    EXPECT_EQ(layout.boundRelationLineHighlights().at(0).rawRange, (TextRange{10, 0}));
    EXPECT_EQ(layout.boundRelationLineHighlights().at(1).rawRange, (TextRange{2, 0}));
}

TEST(MarkdownTextViewLayout, ThemeColoursRestyleOnlyWhenTheyChange) {
    MarkdownTextView view;
    view.applyThemeColors(Qt::black, Qt::gray, Qt::blue);
    view.applyThemeColors(Qt::black, Qt::gray, Qt::blue);
    EXPECT_EQ(view.themeRestyleCount(), 1);
}

namespace {

const char* kEveryBlockNote =
    "# Heading\n\nSome text with `code`.\n\n- bullet one\n- bullet two\n- [ ] open task\n- [x] done "
    "task\n\n| Name | Value |\n| --- | --- |\n| alpha | 1 |\n| beta | 2 |\n\n```\nlet x = 1\nprint(x)\n```"
    "\n\n---\n\nafter";

QImage renderNote(MarkdownTextView& view, bool dark) {
    MarkdownStyler::setDarkAppearance(dark);
    const QColor text = dark ? QColor(235, 235, 235) : QColor(25, 25, 25);
    view.applyThemeColors(text, QColor(140, 140, 140), QColor(40, 110, 230));
    QColor marker = text;
    marker.setAlphaF(0.55f);
    view.layoutManager().setListMarkerColor(marker);
    QPalette p = view.palette();
    p.setColor(QPalette::Base, dark ? QColor(30, 30, 32) : QColor(252, 252, 250));
    view.setPalette(p);
    view.setTableGridColors({text, QColor(140, 140, 140), QColor(40, 110, 230)});
    view.setMarkdown(QString::fromUtf8(kEveryBlockNote));
    QApplication::processEvents();
    QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    view.render(&image);
    MarkdownStyler::setDarkAppearance(false);
    return image;
}

} // namespace

TEST(MarkdownTextViewRendering, NoteWithEveryBlockShowsMarkersGridAndHidesTableSource) {
    MarkdownTextView view;
    view.resize(560, 760);
    view.show();
    QApplication::processEvents();
    for (bool dark : {false, true}) {
        const QImage image = renderNote(view, dark);
        image.save(QStringLiteral("/tmp/markdown-text-view-%1.png").arg(dark ? u"dark"_qs : u"light"_qs));
        const QColor background = image.pixelColor(4, 4);
        auto inkIn = [&](const QRectF& rect) {
            int ink = 0;
            for (int y = int(rect.top() * 2); y < int(rect.bottom() * 2); ++y)
                for (int x = int(rect.left() * 2); x < int(rect.right() * 2); ++x)
                    if (x >= 0 && y >= 0 && x < image.width() && y < image.height()) {
                        const QColor c = image.pixelColor(x, y);
                        if (std::abs(c.lightness() - background.lightness()) > 40)
                            ++ink;
                    }
            return ink;
        };
        const QString& s = view.textStorage().string();
        // A marker stands in the column left of each list item's first glyph.
        for (const QString& item : {u"bullet one"_qs, u"open task"_qs, u"done task"_qs}) {
            const QRectF glyph = view.characterRect(s.indexOf(item));
            EXPECT_GT(inkIn(QRectF(glyph.left() - 24, glyph.top(), 20, glyph.height())), 4)
                << item.toStdString() << (dark ? " dark" : " light");
        }
        // The table: one grid over the first line's reserved space; the other source lines take no height.
        ASSERT_EQ(view.tableGrids().size(), 1);
        const qsizetype tableAt = s.indexOf(u"| Name"_qs);
        QTextBlock block = view.document()->findBlock(int(tableAt));
        const QRectF first = view.document()->documentLayout()->blockBoundingRect(block);
        (void)first;
        for (int i = 0; i < 3; ++i) {
            block = block.next();
            EXPECT_FALSE(block.isVisible());
            EXPECT_EQ(view.document()->documentLayout()->blockBoundingRect(block).height(), 0);
        }
        EXPECT_EQ(view.tableGrids().at(0)->table().rowCount(), 3);
        EXPECT_NEAR(view.tableGrids().at(0)->geometry().top(),
                    first.top() - view.verticalScrollBar()->value(), 1);
        // The code block has its rounded background under its lines.
        const QRectF code = view.characterRect(s.indexOf(u"let x"_qs));
        const QColor fill = image.pixelColor(int((code.left() + 200) * 2), int(code.center().y() * 2));
        EXPECT_NE(fill.rgb(), background.rgb());
    }
}

TEST(MarkdownTextViewFormatting, ToolbarBoldWrapsInSourceAndStylesInWriter) {
    {
        ShownView v(EditorMode::source, u"a word b"_qs);
        v.view.setSelectedRange({2, 4});
        v.view.performToolbarAction(ToolbarAction::bold);
        EXPECT_EQ(v.view.textStorage().string(), u"a **word** b"_qs);
        EXPECT_EQ(v.view.selectedRange(), (TextRange{4, 4}));
        EXPECT_TRUE(v.view.isInlineStyleActive(MarkdownTextView::InlineStyle::bold));
        v.view.performToolbarAction(ToolbarAction::bold);
        EXPECT_EQ(v.view.textStorage().string(), u"a word b"_qs);
    }
    {
        ShownView v(EditorMode::writer, u"a word b"_qs);
        v.view.setSelectedRange({2, 4});
        v.view.performToolbarAction(ToolbarAction::italic);
        EXPECT_EQ(v.view.markdown(), u"a *word* b"_qs);
        v.view.performToolbarAction(ToolbarAction::italic);
        EXPECT_EQ(v.view.markdown(), u"a word b"_qs);
        v.view.setSelectedRange({0, 0});
        v.view.performToolbarAction(ToolbarAction::heading1);
        EXPECT_EQ(v.view.markdown(), u"# a word b"_qs);
        v.view.performToolbarAction(ToolbarAction::toggleMode);
        EXPECT_EQ(v.view.mode(), EditorMode::source);
        EXPECT_EQ(v.view.textStorage().string(), u"# a word b"_qs);
    }
}
