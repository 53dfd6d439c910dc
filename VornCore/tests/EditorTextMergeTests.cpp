#include "VornCore/Editor/EditorTextMerge.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace vorn;

TEST(EditorTextMerge, Merges) {
    struct Case {
        const char* base;
        const char* local;
        const char* remote;
        const char* merged;
    };
    const Case cases[] = {
        {"abc", "abc", "", ""},
        {"abc", "abcX", "abc", "abcX"},
        {"abc", "abcX", "Yabc", "YabcX"},
        {"ab", "aLb", "aRb", "aLRb"},
        {"one word two", "one LOCAL two", "one REMOTE two", "one REMOTELOCAL two"},
        {"same", "x", "x", "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EditorTextMerge::threeWayMerge(c.base, c.local, c.remote).toStdString(), c.merged)
            << c.base;
}

TEST(EditorTextMerge, NeverSplitsSurrogatePairs) {
    const QString base = "hi 😀";
    QString local = base;
    local[local.size() - 1] = QChar(0xDE01); // 😁
    const auto [p, s] = EditorTextMerge::commonAffixes(base, local);
    EXPECT_EQ(p, 3);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(EditorTextMerge::threeWayMerge(base, local, "Oh hi 😀"), "Oh hi 😁");
    const QString pairFirst = "😀x";
    QString changedHigh = pairFirst;
    changedHigh[0] = QChar(0xD83E);
    EXPECT_EQ(EditorTextMerge::commonAffixes(pairFirst, changedHigh),
              (std::pair<qsizetype, qsizetype>{0, 1}));
}

TEST(EditorTextMerge, TransformsCarets) {
    EXPECT_EQ(EditorTextMerge::transformCaret(1, "abcdef", "abXYZdef"), 1);
    EXPECT_EQ(EditorTextMerge::transformCaret(5, "abcdef", "abXYZdef"), 7);
    EXPECT_EQ(EditorTextMerge::transformCaret(3, "abcdef", "abXYZdef"), 5);
    EXPECT_EQ(EditorTextMerge::transformCaret(-3, "abc", "abc"), 0);
    EXPECT_EQ(EditorTextMerge::transformCaret(9, "abc", "abc"), 3);
    EXPECT_EQ(EditorTextMerge::transformCaret(-3, "abc", "abd"), -3);
}

// Disjoint edits of both sides always both survive.
TEST(EditorTextMerge, RandomDisjointEditsBothSurvive) {
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator rng(seed);
    for (int round = 0; round < 300; ++round) {
        QString base;
        for (int k = rng.bounded(2, 20); k > 0; --k)
            base += QChar(u'a' + rng.bounded(3));
        const qsizetype cut = rng.bounded(1, int(base.size()));
        const QString left = base.left(cut);
        const QString right = base.mid(cut);
        const QString local = "[L]" + left + right;
        const QString remote = left + right + "[R]";
        EXPECT_EQ(EditorTextMerge::threeWayMerge(base, local, remote), "[L]" + base + "[R]")
            << "seed " << seed;
    }
}
