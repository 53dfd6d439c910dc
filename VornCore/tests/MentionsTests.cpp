#include "VornCore/Document/Mentions.h"
#include "VornCore/Document/NoteNode.h"
#include "VornCore/Document/RelationLineEdit.h"

#include <gtest/gtest.h>

using namespace vorn;

namespace {

std::vector<QString> targets(const QString& text) {
    std::vector<QString> out;
    for (const auto& t : Mentions::tokens(text))
        out.push_back(t.target);
    return out;
}

QString lineOf(const QString& text, const WikilinkToken& t) {
    return text.mid(t.lineRange.location, t.lineRange.length);
}

NoteNode node(const QString& title, std::optional<QString> ref = std::nullopt) {
    NoteNode n;
    n.title = title;
    n.ref = std::move(ref);
    return n;
}

} // namespace

TEST(MentionsTests, ScanSkipsCodeAndReadsTargets) {
    struct Row {
        QString text;
        std::vector<QString> targets;
    };
    const std::vector<Row> rows{
        {"a [[Project plan|the plan]] b [[Project plan#Goals]] [[ Project plan ]]",
         {"Project plan", "Project plan", "Project plan"}},
        {"```\n[[Hidden]]\n```\n[[Shown]]", {"Shown"}},
        {"~~~~ info\n[[Hidden]]\n~~~~~  \nafter [[Shown]]", {"Shown"}},
        {"```\n[[Unclosed]]", {"Unclosed"}},
        {"`[[Code]]` and [[Real]]", {"Real"}},
        {"`x [[Straddle` ]]", {}},
        {"| [[Note\\|Alias]] |", {"Note"}},
        {"[[a]b]] [[]] [[|x]]", {""}},
        {"[[two\nlines]]", {"two\nlines"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(targets(row.text), row.targets) << row.text.toStdString();
}

TEST(MentionsTests, LineRanges) {
    const QString text = "first\r\nsee [[A]]\r\nlast [[B]]";
    const auto tokens = Mentions::tokens(text);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(lineOf(text, tokens[0]), "see [[A]]");
    EXPECT_EQ(lineOf(text, tokens[1]), "last [[B]]");
    EXPECT_EQ(tokens[1].lineRange.end(), text.size());
    EXPECT_EQ(tokens[0].range, (TextRange{11, 5}));

    const QString multi = "x\nbefore [[two\nlines]] after\ny";
    const auto t = Mentions::tokens(multi);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(lineOf(multi, t[0]), "before [[two\nlines]] after");
}

TEST(MentionsTests, KeysAndResolution) {
    const NoteNode plan = node("Plan", QStringLiteral("Projects/Plan.md"));
    const QSet<QString> keys = Mentions::keys(plan);
    for (const char* k : {"projects/plan.md", "projects/plan", "plan"})
        EXPECT_TRUE(keys.contains(k)) << k;
    EXPECT_FALSE(keys.contains(""));
    const QString text = "see [[PLAN]] and [[Other]] and [[projects/plan]]";
    const auto found = Mentions::mentions(plan, text);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].sentence, text);
    EXPECT_FALSE(Mentions::token(Mentions::tokens(text)[1], plan));
}

TEST(MentionsTests, DerivedLabels) {
    struct Row {
        QString line;
        std::optional<QString> label;
    };
    const std::vector<Row> rows{
        {"- [[Design review]] \u2013 blocks the launch.", "blocks the launch."},
        {"Owner: [[Dana]]", "Owner"},
        {"- [[X]]", std::nullopt},
        {"1. depends  on [[X]] , really", "depends on, really"},
        {"## " + QString(70, 'a') + " [[X]]", std::nullopt},
    };
    for (const Row& row : rows) {
        const auto tokens = Mentions::tokens(row.line);
        ASSERT_EQ(tokens.size(), 1u);
        const Mention m{tokens[0], lineOf(row.line, tokens[0])};
        EXPECT_EQ(Mentions::derivedLabel(m, row.line), row.label) << row.line.toStdString();
    }
}

TEST(MentionsTests, SentencesAndAppending) {
    EXPECT_EQ(Mentions::relationSentence(QString("depends on"), "Roadmap"), "depends on: [[Roadmap]]");
    EXPECT_EQ(Mentions::relationSentence(std::nullopt, "Roadmap"), "Related: [[Roadmap]]");
    EXPECT_EQ(Mentions::relationSentence(QString(" \n "), "R"), "Related: [[R]]");
    EXPECT_EQ(Mentions::relationSentence(QString("a\nb"), "R"), "a b: [[R]]");
    EXPECT_EQ(Mentions::appending("new", "old\n\n\n"), "old\nnew");
    EXPECT_EQ(Mentions::appending("new", " \n"), "new");

    EXPECT_EQ(Mentions::sentence("pairs with [[Bob]]", "- [ ] [[Ada]] met [[Bob]]"),
              "- [ ] pairs with [[Bob]] [[Ada]]");
    EXPECT_EQ(Mentions::sentence("x [[A]]", "> - [x] [[A]] [[A]]"), "> - [x] x [[A]] [[A]]");
    EXPECT_EQ(Mentions::sentence("one\r\ntwo", "plain [[A]]"), "one two [[A]]");
}

TEST(MentionsTests, LineOperations) {
    const QString text = "a\r\nsee [[A]]\r\nc";
    const auto m = Mentions::mention("see [[A]]", text);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(Mentions::lineIndex(*m, text), 1);
    EXPECT_EQ(Mentions::removingLine(*m, text), "a\r\nc");
    EXPECT_FALSE(Mentions::mention("nothing", text).has_value());

    EXPECT_EQ(Mentions::inserting("x", -3, "a\nb"), "x\na\nb");
    EXPECT_EQ(Mentions::inserting("x", 9, "a\nb"), "a\nb\nx");
    EXPECT_EQ(Mentions::inserting("x", 1, "a\nb"), "a\nx\nb");
    EXPECT_EQ(Mentions::inserting("x", 0, ""), "x");
}

TEST(MentionsTests, TokenOperations) {
    struct Row {
        QString text;
        QString removed;
    };
    const std::vector<Row> rows{
        {"see [[Ada]] today", "see today"}, {"see [[Ada]]", "see"},
        {"[[Ada]] today", "today"},         {"a[[Ada]]b", "ab"},
        {"see [[Ada]]\nnext", "see\nnext"},
    };
    for (const Row& row : rows) {
        const auto t = Mentions::tokens(row.text);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(Mentions::removingToken(t[0], row.text), row.removed);
    }
    const QString text = "see [[Ada|A#h]] now";
    EXPECT_EQ(Mentions::rewritingToken(Mentions::tokens(text)[0], text, "Bob"), "see [[Bob]] now");
}

TEST(RelationLineEditTests, SingleTokenEdits) {
    EXPECT_EQ(RelationLineEdit::tokenTitle("x [[ Ada|A ]]"), std::optional<QString>("Ada|A"));
    EXPECT_EQ(RelationLineEdit::tokenTitle("[[A]] [[B]]"), std::nullopt);
    EXPECT_TRUE(RelationLineEdit::hasExactlyOneToken("`[[Code]]`"));
    EXPECT_EQ(RelationLineEdit::rewritingToken("a [[B]] c", "D"), std::optional<QString>("a [[D]] c"));
    EXPECT_EQ(RelationLineEdit::rewritingToken("none", "D"), std::nullopt);
    EXPECT_EQ(RelationLineEdit::removingToken("Owner: [[Dana]]"), std::optional<QString>("Owner:"));
    EXPECT_EQ(RelationLineEdit::removingToken("a [[B]] \n c"), std::optional<QString>("a c"));
    EXPECT_EQ(RelationLineEdit::removingToken("[[A]] and [[B]]"), std::nullopt);
    EXPECT_EQ(RelationLineEdit::insertingToken("Ada", "  "), "[[Ada]]");
    EXPECT_EQ(RelationLineEdit::insertingToken("Ada", " met \t"), "met [[Ada]]");
    EXPECT_EQ(RelationLineEdit::tokenRanges("[[a]] x [[b]]"), (std::vector<TextRange>{{0, 5}, {8, 5}}));
}

// Random texts from wikilink-ish pieces never crash and give ranges inside the text.
TEST(MentionsTests, RandomTextsStayInBounds) {
    const QStringList pieces{"[[", "]]", "`", "```", "~~~", "\n", "\r\n", "|", "#", "\\", "a", " ", "\u2028"};
    const unsigned seed = ::testing::UnitTest::GetInstance()->random_seed();
    std::srand(seed);
    for (int round = 0; round < 300; ++round) {
        QString text;
        for (int i = std::rand() % 30; i > 0; --i)
            text += pieces[std::rand() % pieces.size()];
        for (const auto& t : Mentions::tokens(text)) {
            ASSERT_GE(t.range.location, t.lineRange.location) << "seed " << seed;
            ASSERT_LE(t.range.end(), t.lineRange.end()) << "seed " << seed;
            ASSERT_LE(t.lineRange.end(), text.size()) << "seed " << seed;
            const Mention m{t, lineOf(text, t)};
            (void)Mentions::derivedLabel(m, text);
            (void)Mentions::removingToken(t, text);
            (void)Mentions::removingLine(m, text);
            (void)Mentions::sentence(text, m.sentence);
        }
    }
}
