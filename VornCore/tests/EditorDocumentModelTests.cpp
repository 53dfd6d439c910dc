#include "VornCore/Editor/EditorDocumentModel.h"

#include "VornCore/Markdown/MarkdownSerializer.h"

#include <gtest/gtest.h>

using namespace vorn;

TEST(EditorDocumentModel, ProviderRunsOnceAndOnlyOnDemand) {
    EditorDocumentModel model("old");
    int runs = 0;
    model.writerTextChanged([&] {
        ++runs;
        return QStringLiteral("new");
    });
    EXPECT_TRUE(model.hasPendingWriterText());
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(model.rawMarkdown(), "new");
    EXPECT_EQ(model.text(EditorMode::writer), "new");
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(model.hasPendingWriterText());

    model.writerTextChanged([&] {
        ++runs;
        return QStringLiteral("never");
    });
    model.replaceRawMarkdown("wins");
    EXPECT_EQ(model.rawMarkdown(), "wins");
    EXPECT_EQ(runs, 1);
}

TEST(EditorDocumentModel, DerivedViewsAndCaches) {
    EditorDocumentModel model("# Title\n\n**bold** text");
    EXPECT_EQ(model.visibleWriterText(), MarkdownSerializer::parse("# Title\n\n**bold** text").string());
    EXPECT_EQ(model.blocks().size(), 2);
    const BlockDocument* cached = &model.blockDocument();
    model.replaceRawMarkdown("# Title\n\n**bold** text");
    EXPECT_EQ(&model.blockDocument(), cached);
    EXPECT_EQ(model.blockDocument().blocks.size(), 2);

    BlockDocument adopted = BlockDocument::parse("x", QStringLiteral("x"));
    model.adoptWriterSerialization(adopted);
    EXPECT_EQ(model.rawMarkdown(), "x");
    EXPECT_EQ(model.blockDocument(), adopted);
}

TEST(EditorDocumentModel, PerformsBlockEdits) {
    EditorDocumentModel model("- a\n- b");
    const auto r = model.perform(BlockEdit::indent(), BlockAddress::rawOffset(5));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rawMarkdown, "- a\n  - b");
    EXPECT_EQ(model.rawMarkdown(), "- a\n  - b");
    // A command that changes nothing is no edit.
    EXPECT_FALSE(model.perform(BlockEdit::indent(), BlockAddress::rawOffset(0)));
    EXPECT_FALSE(model.perform(BlockEdit::move(1), BlockAddress::table(0)));
}

TEST(EditorDocumentModel, BlocksAndTablesByAddress) {
    EditorDocumentModel model("| a |\n| - |\n\np\n\n| b |\n| - |\n\n| c |\n| - |");
    EXPECT_EQ(model.block(BlockAddress::rawOffset(13))->kind, BlockKind::paragraph());
    EXPECT_FALSE(model.block(BlockAddress::rawOffset(12)));
    const auto third = model.table(BlockAddress::table(2));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->ordinal, 2);
    EXPECT_EQ(third->table.cellText({0, 0}), "c");
    EXPECT_FALSE(model.table(BlockAddress::rawOffset(13)));
    EXPECT_FALSE(model.table(BlockAddress::table(3)));
}

TEST(EditorDocumentModel, MapsCaretsBetweenModes) {
    EditorDocumentModel model("**bold** text");
    EXPECT_EQ(model.caretLocation(EditorMode::source, EditorMode::source, 99, nullptr, false), 99);
    EXPECT_EQ(model.caretLocation(EditorMode::source, EditorMode::writer, 8, nullptr, false), 4);
    const StyledText writer = MarkdownSerializer::parse("**bold** text");
    EXPECT_EQ(model.caretLocation(EditorMode::writer, EditorMode::source, 0, &writer, false), 2);
    EXPECT_EQ(model.caretLocation(EditorMode::writer, EditorMode::source, 99, &writer, false), 13);
    EXPECT_EQ(model.caretLocation(EditorMode::writer, EditorMode::source, 99, nullptr, false), 13);
    EXPECT_EQ(model.caretLocation(EditorMode::writer, EditorMode::source, -4, nullptr, false), 0);
}

TEST(EditorDocumentModel, CopiesWriterSelectionsWithDelimiters) {
    EditorDocumentModel model("a _word_ here **b** c");
    const StyledText writer = MarkdownSerializer::parse(model.rawMarkdown());
    ASSERT_EQ(writer.string(), "a word here b c");
    EXPECT_EQ(model.markdownForWriterSelection({2, 4}, writer), "_word_");
    EXPECT_EQ(model.markdownForWriterSelection({2, 9}, writer), "word_ here");
    EXPECT_EQ(model.markdownForWriterSelection({3, 2}, writer), "or");
    EXPECT_EQ(EditorDocumentModel::expandingToDelimiterRuns({2, 4}, "**word*"), (TextRange{1, 6}));
}

TEST(EditorDocumentModel, SourceEditsReportAnnotations) {
    const QString id = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
    const QUuid uuid(id);
    const QString raw =
        "Intro\n<!-- annotation:" + id + ":start -->\nNote text\n<!-- annotation:" + id + ":end -->\nOutro";
    const qsizetype content = raw.indexOf("Note");
    struct Case {
        TextRange range;
        QString replacement;
        bool reported;
    };
    const Case cases[] = {
        {{content, 0}, "X", true},      // empty range at the content start
        {{content - 1, 0}, "X", false}, // before the start marker's line feed... inside the marker line
        {{content + 9, 0}, "X", false}, // at the end of the content
        {{content + 8, 1}, "Y", true},  // the content's last character
    };
    for (const Case& c : cases) {
        EditorDocumentModel model(raw);
        const auto r = model.applyEdit(EditorMode::source, c.range, c.replacement);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->annotationChange.has_value(), c.reported) << c.range;
        if (r->annotationChange) {
            EXPECT_EQ(r->annotationChange->anchorID, uuid);
        }
    }
    EditorDocumentModel model(raw);
    EXPECT_FALSE(model.applyEdit(EditorMode::writer, {0, 1}, "x"));
    EXPECT_FALSE(model.applyEdit(EditorMode::source, {0, 999}, "x"));
    EXPECT_EQ(model.rawMarkdown(), raw);
    const qsizetype endMarker = raw.indexOf("<!-- annotation:" + id + ":end");
    const auto removed = model.applyEdit(EditorMode::source, {endMarker - 2, raw.size() - endMarker + 2}, "");
    ASSERT_TRUE(removed && removed->annotationChange);
    EXPECT_EQ(removed->annotationChange->updatedText, "");
    EditorDocumentModel edited(raw);
    EXPECT_EQ(edited.applyEdit(EditorMode::source, {content, 4}, "Memo")->annotationChange->updatedText,
              "Memo text");
}
