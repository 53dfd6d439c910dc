#include "VornCore/Markdown/NoteExcerptSelection.h"

#include "VornCore/JSON/JSONCoder.h"
#include "VornCore/Markdown/MarkdownAttributeKeys.h"
#include "VornCore/Markdown/MarkdownSerializer.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vorn;

namespace {

const QUuid noteID = QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555"));
const QUuid spanA = QUuid::fromString(QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001"));
const QUuid spanB = QUuid::fromString(QStringLiteral("BBBBBBBB-0000-0000-0000-000000000002"));

QString idText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}
QString start(const QUuid& id) {
    return "<!-- annotation:" + idText(id) + ":start -->";
}
QString end(const QUuid& id) {
    return "<!-- annotation:" + idText(id) + ":end -->";
}

NoteExcerptSelection select(const QString& markdown, const QString& passage, qsizetype from = 0) {
    const qsizetype at = markdown.indexOf(passage, from);
    EXPECT_GE(at, 0) << passage.toStdString();
    return NoteExcerptSelection(noteID, {at, passage.size()}, passage);
}

} // namespace

TEST(NoteExcerptSelectionTests, AnchorsAPassageAsASpanAndFindsItAgain) {
    const QString note = "---\nvorn-id: x\n---\nBefore the passage, after it.\n";
    const NoteExcerptSelection selection = select(note, "the passage");
    const std::optional<QString> anchored = selection.anchor(note, spanA);
    ASSERT_TRUE(anchored);
    EXPECT_TRUE(anchored->startsWith("---\nvorn-id: x\n---\n"));
    EXPECT_TRUE(anchored->contains(start(spanA) + "the passage" + end(spanA))) << anchored->toStdString();
    EXPECT_EQ(NoteExcerptSelection::markdown(spanA, *anchored), QString("the passage"));

    // The same selection over the new text: anchoring again changes nothing.
    const NoteExcerptSelection again = select(*anchored, "the passage");
    EXPECT_EQ(again.existingSpanID(*anchored), spanA);
    EXPECT_EQ(again.anchor(*anchored, spanA), *anchored);
    // Another identifier over the same text keeps the first one.
    const std::optional<QString> both = again.anchor(*anchored, spanB);
    ASSERT_TRUE(both);
    EXPECT_EQ(NoteExcerptSelection::markdown(spanA, *both), QString("the passage"));
    EXPECT_EQ(NoteExcerptSelection::markdown(spanB, *both), QString("the passage"));
    const std::optional<QUuid> found = select(*both, "the passage").existingSpanID(*both);
    ASSERT_TRUE(found);
    EXPECT_TRUE(*found == spanA || *found == spanB);
}

TEST(NoteExcerptSelectionTests, SelectionsThatNoLongerMatchResolveToNothing) {
    const QString note = "---\ntitle: passage\n---\nbody passage\n";
    NoteExcerptSelection stale = select(note, "body");
    stale.capturedMarkdown = "bodx";
    EXPECT_FALSE(stale.anchor(note, spanA));
    EXPECT_FALSE(stale.existingSpanID(note));
    // Matching text in the front matter is still refused.
    EXPECT_FALSE(select(note, "passage").anchor(note, spanA));
    const NoteExcerptSelection ranges[] = {
        {noteID, {0, 0}, ""},
        {noteID, {-1, 2}, "x"},
        {noteID, {note.size() - 1, 5}, "\n"},
        {noteID, {std::numeric_limits<qsizetype>::max(), 1}, "x"},
    };
    for (const NoteExcerptSelection& s : ranges)
        EXPECT_FALSE(s.anchor(note, spanA)) << s;
}

TEST(NoteExcerptSelectionTests, HiddenSyntaxIsSkippedWhenMapping) {
    const QString note = "A **bold** word\n";
    const std::optional<QString> withMarkers = select(note, "**bold**").anchor(note, spanA);
    const std::optional<QString> withoutMarkers = select(note, "bold").anchor(note, spanA);
    ASSERT_TRUE(withMarkers);
    EXPECT_EQ(withMarkers, withoutMarkers);
    EXPECT_EQ(NoteExcerptSelection::markdown(spanA, *withMarkers), QString("**bold**"));
}

TEST(NoteExcerptSelectionTests, ReplacingAndRemovingSpans) {
    const QString note = "Keep " + start(spanA) + "old " + start(spanB) + "inner" + end(spanB) + " text" +
                         end(spanA) + " here\n";
    const std::optional<QString> replaced = NoteExcerptSelection::replacing(spanA, note, "new words");
    ASSERT_TRUE(replaced);
    EXPECT_EQ(NoteExcerptSelection::markdown(spanA, *replaced), QString("new words"));
    // The nested span now covers the whole replacement.
    EXPECT_EQ(NoteExcerptSelection::markdown(spanB, *replaced), QString("new words"));
    EXPECT_TRUE(replaced->startsWith("Keep "));
    EXPECT_TRUE(replaced->trimmed().endsWith(" here"));

    const std::optional<QString> removed = NoteExcerptSelection::removing(spanA, note);
    ASSERT_TRUE(removed);
    EXPECT_FALSE(removed->contains("annotation:"));
    EXPECT_EQ(removed->trimmed(), QString("Keep  here"));

    const QUuid unknown = QUuid::createUuid();
    EXPECT_FALSE(NoteExcerptSelection::replacing(unknown, note, "x"));
    EXPECT_FALSE(NoteExcerptSelection::removing(unknown, note));
    EXPECT_FALSE(NoteExcerptSelection::markdown(unknown, note));
}

TEST(NoteExcerptSelectionTests, ReplacementInAListItemStaysInTheItem) {
    const QString note = "- first\n- " + start(spanA) + "second" + end(spanA) + "\n- third\n";
    const std::optional<QString> replaced = NoteExcerptSelection::replacing(spanA, note, "changed");
    ASSERT_TRUE(replaced);
    // The span's text is the whole list item's content, written with its block syntax.
    EXPECT_EQ(NoteExcerptSelection::markdown(spanA, *replaced), QString("- changed"));
    const QStringList lines = replaced->split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "- first");
    EXPECT_TRUE(lines[1].startsWith("- ") && lines[1].contains("changed")) << replaced->toStdString();
    EXPECT_EQ(lines[2], "- third");
}

TEST(NoteExcerptSelectionTests, SpansOfSeveralPairsAndTheParseCounter) {
    const QString note = start(spanA) + "one" + end(spanA) + " between " + start(spanA) + "two" + end(spanA) +
                         " " + start(spanB) + "other" + end(spanB) + "\n";
    NoteExcerptSelection::resetSourceResolutionParseCount();
    EXPECT_TRUE(NoteExcerptSelection::markdown(QSet<QUuid>{}, note).isEmpty());
    EXPECT_EQ(NoteExcerptSelection::sourceResolutionParseCount(), 0);
    const QHash<QUuid, QString> found =
        NoteExcerptSelection::markdown(QSet<QUuid>{spanA, spanB, QUuid::createUuid()}, note);
    EXPECT_EQ(NoteExcerptSelection::sourceResolutionParseCount(), 1);
    EXPECT_EQ(found.size(), 2);
    EXPECT_EQ(found.value(spanA), QString("one between two"));
    EXPECT_EQ(found.value(spanB), QString("other"));
}

TEST(NoteExcerptSelectionTests, JSONRoundTripAndBadInput) {
    const NoteExcerptSelection s(noteID, {4, 7}, "**bold**", QString("bold"));
    const JSONEncoder encoder({}, JSONDateStrategy::iso8601);
    const JSONDecoder decoder(JSONDateStrategy::iso8601);
    const auto bytes = encoder.encode(s);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes,
              "{\"capturedMarkdown\":\"**bold**\",\"noteID\":\"11111111-2222-3333-4444-555555555555\","
              "\"rawRange\":[4,7],\"selectedMarkdown\":\"bold\"}");
    EXPECT_EQ(decoder.decode<NoteExcerptSelection>(*bytes), s);
    EXPECT_EQ(NoteExcerptSelection(noteID, {0, 1}, "x").selectedMarkdown, "x");

    const char* bad[] = {
        R"({"rawRange":[0,1],"capturedMarkdown":"x","selectedMarkdown":"x"})",
        R"({"noteID":"nope","rawRange":[0,1],"capturedMarkdown":"x","selectedMarkdown":"x"})",
        R"({"noteID":"11111111-2222-3333-4444-555555555555","rawRange":[0],"capturedMarkdown":"x","selectedMarkdown":"x"})",
        R"({"noteID":"11111111-2222-3333-4444-555555555555","rawRange":[0,"1"],"capturedMarkdown":"x","selectedMarkdown":"x"})",
        R"({"noteID":"11111111-2222-3333-4444-555555555555","rawRange":{"a":1},"capturedMarkdown":"x","selectedMarkdown":"x"})",
        R"({"noteID":"11111111-2222-3333-4444-555555555555","rawRange":[0,1],"capturedMarkdown":null,"selectedMarkdown":"x"})",
        R"({"noteID":"11111111-2222-3333-4444-555555555555","rawRange":[0,1],"capturedMarkdown":"x"})",
        R"([1,2])",
    };
    for (const char* text : bad)
        EXPECT_FALSE(decoder.decode<NoteExcerptSelection>(text)) << text;
}
