#include "VornCore/Markdown/SelectionMap.h"

#include <gtest/gtest.h>

using namespace vorn;

namespace {
std::vector<bool> none(const QString& raw) {
    return std::vector<bool>(static_cast<size_t>(raw.size()), false);
}
} // namespace

TEST(SelectionMap, MapsRawToVisible) {
    const QString raw = "**bold** text";
    const QString vis = "bold text";
    const std::pair<qsizetype, qsizetype> cases[] = {{2, 0}, {6, 4}, {8, 4}, {9, 5}, {-4, 0}, {99, 9}};
    for (auto [r, v] : cases)
        EXPECT_EQ(SelectionMap::visibleOffset(raw, vis, r, none(raw)), v) << r;
}

TEST(SelectionMap, MapsVisibleToRaw) {
    const QString raw = "**bold** text";
    const QString vis = "bold text";
    EXPECT_EQ(SelectionMap::rawOffset(raw, vis, 0, false, none(raw)), 2);
    EXPECT_EQ(SelectionMap::rawOffset(raw, vis, 4, false, none(raw)), 8);
    EXPECT_EQ(SelectionMap::rawOffset(raw, vis, 9, false, none(raw)), 13);
    EXPECT_EQ(SelectionMap::rawOffset(raw, vis, 42, false, none(raw)), 13);
    EXPECT_EQ(SelectionMap::rawOffset("**bold**", "bold", 4, false, none("**bold**")), 6);
    EXPECT_EQ(SelectionMap::rawOffset("**bold**", "bold", 4, true, none("**bold**")), 8);
}

TEST(SelectionMap, MapsListsInOneWalk) {
    const QString raw = "**bold** text";
    const QString vis = "bold text";
    EXPECT_EQ(SelectionMap::visibleOffsets(raw, vis, {0, 6, 8, 13}, none(raw)),
              (QList<qsizetype>{0, 4, 4, 9}));
    EXPECT_EQ(SelectionMap::visibleOffsets(raw, vis, {-1, 3}, none(raw)), (QList<qsizetype>{0, 1}));
    EXPECT_EQ(SelectionMap::visibleOffsets(raw, vis, {8, 2}, none(raw)), (QList<qsizetype>{4, 4}));
    EXPECT_TRUE(SelectionMap::visibleOffsets(raw, vis, {}, none(raw)).isEmpty());
}

TEST(SelectionMap, HiddenUnitsAreNeverMatched) {
    const QString raw = "==hi==";
    const std::vector<bool> hidden{true, true, false, false, true, true};
    EXPECT_EQ(SelectionMap::visibleOffset(raw, "hi", 6, hidden), 2);
    EXPECT_EQ(SelectionMap::rawOffset(raw, "hi", 0, false, hidden), 2);
    EXPECT_EQ(SelectionMap::rawOffset(raw, "hi", 2, false, hidden), 4);
    EXPECT_EQ(SelectionMap::rawOffset(raw, "hi", 2, true, hidden), 4);
    // The same text with a computed map.
    EXPECT_EQ(SelectionMap::rawOffset(raw, "hi", 0, false), 2);
}

TEST(SelectionMap, EmptyTextsAndShortMapsAreClamped) {
    EXPECT_EQ(SelectionMap::visibleOffset("", "", 5, std::vector<bool>{}), 0);
    EXPECT_EQ(SelectionMap::rawOffset("", "abc", 2, true, std::vector<bool>{}), 0);
    // A map that does not cover the text: missing entries are not hidden.
    const std::vector<bool> shortMap{true};
    EXPECT_EQ(SelectionMap::visibleOffset("xab", "ab", 3, shortMap), 2);
    EXPECT_EQ(SelectionMap::rawOffset("xab", "ab", 1, false, shortMap), 2);
    EXPECT_EQ(SelectionMap::visibleOffsets("xab", "ab", {1, 2, 3}, shortMap), (QList<qsizetype>{0, 1, 2}));
}

TEST(SelectionMap, NonAsciiTextAligns) {
    const QString raw = "**😀 漢字** e\u0301";
    const QString vis = "😀 漢字 e\u0301";
    EXPECT_EQ(SelectionMap::visibleOffset(raw, vis, raw.size()), vis.size());
    EXPECT_EQ(SelectionMap::rawOffset(raw, vis, 2, false), 4); // after the surrogate pair
}
