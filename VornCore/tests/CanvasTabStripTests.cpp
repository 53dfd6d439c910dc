#include "VornCore/Canvas/Presentation/CanvasTabStrip.h"

#include "DocumentTestSupport.h"

using namespace vorn;
using namespace vorn::testing;

namespace {

const QUuid A = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-00000000000A"));
const QUuid B = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-00000000000B"));
const QUuid C = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-00000000000C"));
const QUuid D = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-00000000000D"));

CanvasTab tab(std::vector<QUuid> history, std::int64_t index) {
    return CanvasTab{QUuid::createUuid(), std::move(history), index};
}

CanvasTabStrip strip(std::vector<CanvasTab> tabs, std::optional<std::size_t> selected) {
    CanvasTabStrip s;
    s.tabs = std::move(tabs);
    if (selected)
        s.selectedTabID = s.tabs[*selected].id;
    return s;
}

} // namespace

TEST(CanvasTabStripTests, ShowNavigatesOrOpensTabs) {
    CanvasTabStrip s;
    s.show(A, false);
    ASSERT_EQ(s.tabs.size(), 1u);
    EXPECT_EQ(s.tabs[0].history, std::vector<QUuid>{A});
    EXPECT_EQ(s.tabs[0].historyIndex, 0);
    EXPECT_EQ(s.selectedIndex(), 0u);

    s = strip({tab({A, B, C}, 1)}, 0);
    s.show(D, false);
    EXPECT_EQ(s.tabs[0].history, (std::vector<QUuid>{A, B, D}));
    EXPECT_EQ(s.tabs[0].historyIndex, 2);
    const CanvasTabStrip before = s;
    s.show(D, false);
    EXPECT_EQ(s, before);

    s = strip({tab({A}, 0), tab({B}, 0), tab({C}, 0)}, 1);
    s.show(A, true);
    ASSERT_EQ(s.tabs.size(), 4u);
    EXPECT_EQ(s.tabs[2].canvasID(), A);
    EXPECT_EQ(s.selectedIndex(), 2u);
    EXPECT_EQ(s.tabs[3].canvasID(), C);
    EXPECT_EQ(s.openCanvasIDs(), (QSet<QUuid>{A, B, C}));
}

TEST(CanvasTabStripTests, FocusSelectAndAdjacent) {
    CanvasTabStrip s = strip({tab({A}, 0), tab({B}, 0), tab({C}, 0)}, 0);
    s.focus(C);
    EXPECT_EQ(s.selectedIndex(), 2u);
    s.focus(D); // shown nowhere: the selected tab navigates
    EXPECT_EQ(s.tabs.size(), 3u);
    EXPECT_EQ(s.tabs[2].canvasID(), D);

    EXPECT_FALSE(s.select(3));
    EXPECT_FALSE(s.select(-1));
    EXPECT_TRUE(s.select(1));
    s.select(QUuid::createUuid());
    EXPECT_EQ(s.selectedIndex(), 1u);

    struct Row {
        std::int64_t from, offset, to;
    };
    for (const Row& r : {Row{2, 1, 0}, Row{0, -1, 2}, Row{0, 7, 1}, Row{1, -8, 2}}) {
        s.select(r.from);
        s.selectAdjacent(r.offset);
        EXPECT_EQ(s.selectedIndex(), static_cast<std::size_t>(r.to)) << r.from << " " << r.offset;
    }
    CanvasTabStrip none = strip({tab({A}, 0)}, std::nullopt);
    none.selectAdjacent(1);
    EXPECT_EQ(none.selectedIndex(), std::nullopt);
}

TEST(CanvasTabStripTests, CloseAndMove) {
    CanvasTabStrip s = strip({tab({A}, 0), tab({B}, 0), tab({C}, 0)}, 1);
    const QUuid third = s.tabs[2].id;
    s.close(s.tabs[1].id);
    EXPECT_EQ(s.selectedTabID, third);
    s.close(third);
    EXPECT_EQ(s.selectedIndex(), 0u); // the new last tab
    s = strip({tab({A}, 0), tab({B}, 0)}, 0);
    const QUuid first = s.tabs[0].id;
    s.close(s.tabs[1].id);
    EXPECT_EQ(s.selectedTabID, first);
    s.close(QUuid::createUuid());
    EXPECT_EQ(s.tabs.size(), 1u);
    s.close(first);
    EXPECT_TRUE(s.tabs.empty());
    EXPECT_EQ(s.selectedTabID, std::nullopt);

    s = strip({tab({A}, 0), tab({B}, 0), tab({C}, 0)}, 0);
    const QUuid moving = s.tabs[0].id;
    s.move(moving, 99);
    EXPECT_EQ(s.tabs[2].id, moving);
    EXPECT_EQ(s.selectedTabID, moving);
    s.move(moving, -5);
    EXPECT_EQ(s.tabs[0].id, moving);
    s.move(moving, 1);
    EXPECT_EQ(s.tabs[1].id, moving);
}

TEST(CanvasTabStripTests, BackAndForward) {
    CanvasTabStrip s = strip({tab({A, B}, 0)}, 0);
    EXPECT_EQ(s.goBack(), std::nullopt);
    EXPECT_EQ(s.tabs[0].historyIndex, 0);
    EXPECT_TRUE(s.tabs[0].canGoForward());
    EXPECT_EQ(s.goForward(), B);
    EXPECT_EQ(s.goForward(), std::nullopt);
    EXPECT_TRUE(s.tabs[0].canGoBack());
    EXPECT_EQ(s.goBack(), A);
    CanvasTabStrip none = strip({tab({A, B}, 0)}, std::nullopt);
    EXPECT_EQ(none.goForward(), std::nullopt);
}

TEST(CanvasTabStripTests, RemoveCanvas) {
    struct Row {
        std::vector<QUuid> history;
        std::int64_t index;
        std::vector<QUuid> expected; // empty: the tab closes
        std::int64_t expectedIndex;
    };
    const Row rows[] = {
        {{A, B, A, C}, 3, {A, C}, 1}, {{A, B, A, C}, 0, {A, C}, 0}, {{A, B, A, C}, 1, {A, C}, 1},
        {{A, B, A, C}, 2, {A, C}, 0}, {{B, B}, 0, {}, 0},           {{A, B}, 1, {A}, 0},
        {{B, A, C}, 0, {A, C}, 0},    {{A, C, B}, 2, {A, C}, 1},    {{A, C}, 1, {A, C}, 1},
    };
    for (const Row& r : rows) {
        CanvasTabStrip s = strip({tab({D}, 0), tab(r.history, r.index)}, 1);
        s.removeCanvas(B);
        if (r.expected.empty()) {
            ASSERT_EQ(s.tabs.size(), 1u);
            EXPECT_EQ(s.selectedIndex(), 0u);
            continue;
        }
        ASSERT_EQ(s.tabs.size(), 2u);
        EXPECT_EQ(s.tabs[1].history, r.expected);
        EXPECT_EQ(s.tabs[1].historyIndex, r.expectedIndex);
    }
    CanvasTabStrip both = strip({tab({B}, 0), tab({B, B}, 1)}, 1);
    both.removeCanvas(B);
    EXPECT_TRUE(both.tabs.empty());
    EXPECT_EQ(both.selectedTabID, std::nullopt);
}

TEST(CanvasTabStripTests, JSONForm) {
    CanvasTabStrip s = strip({tab({A, B}, 1)}, std::nullopt);
    nlohmann::json j = encodeJSON(s);
    EXPECT_FALSE(j.contains("selectedTabID"));
    EXPECT_EQ(j["tabs"][0]["history"],
              (nlohmann::json{A.toString(QUuid::WithoutBraces).toUpper().toStdString(),
                              B.toString(QUuid::WithoutBraces).toUpper().toStdString()}));
    EXPECT_EQ(j["tabs"][0]["historyIndex"], 1);
    auto back = decodeJSON<CanvasTabStrip>(j);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, s);

    s.selectedTabID = s.tabs[0].id;
    j = encodeJSON(s);
    EXPECT_TRUE(j.contains("selectedTabID"));
    back = decodeJSON<CanvasTabStrip>(j);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);

    // Taken as stored, without checking the tab invariant or the selection.
    const nlohmann::json odd = {
        {"tabs", {{{"id", kNodeID}, {"history", nlohmann::json::array()}, {"historyIndex", 5}}}},
        {"selectedTabID", kOtherID}};
    auto decoded = decodeJSON<CanvasTabStrip>(odd);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->selectedTab(), nullptr);
    EXPECT_EQ(decoded->tabs[0].canvasID(), QUuid());
    EXPECT_EQ(decodeJSON<CanvasTabStrip>({{"tabs", nlohmann::json::array()}})->selectedTabID, std::nullopt);
}

TEST(CanvasTabStripTests, BadJSONFailsCleanly) {
    const nlohmann::json good = {
        {"tabs", {{{"id", kNodeID}, {"history", {kOtherID, kThirdID}}, {"historyIndex", 1}}}},
        {"selectedTabID", kNodeID}};
    ASSERT_TRUE(decodeJSON<CanvasTabStrip>(good));
    const std::vector<nlohmann::json> bad = {
        nlohmann::json::object(),
        {{"tabs", nullptr}},
        {{"tabs", {{{"history", {kOtherID}}, {"historyIndex", 0}}}}},
        {{"tabs", {{{"id", kNodeID}, {"historyIndex", 0}}}}},
        {{"tabs", {{{"id", kNodeID}, {"history", {kOtherID}}}}}},
        {{"tabs", {{{"id", kNodeID}, {"history", {"nope"}}, {"historyIndex", 0}}}}},
        {{"tabs", {{{"id", kNodeID}, {"history", kOtherID}, {"historyIndex", 0}}}}},
        {{"tabs", {{{"id", kNodeID}, {"history", nullptr}, {"historyIndex", 0}}}}},
        {{"tabs", {{{"id", kNodeID}, {"history", {kOtherID}}, {"historyIndex", "0"}}}}},
        {{"tabs", nlohmann::json::array()}, {"selectedTabID", 3}},
        nlohmann::json::array(),
    };
    for (const auto& j : bad)
        EXPECT_FALSE(decodeJSON<CanvasTabStrip>(j)) << j.dump();

    // Mutated bytes of a good document never crash the reader.
    const std::string text = good.dump();
    std::uint32_t seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        std::string mutated = text;
        seed = seed * 1664525u + 1013904223u;
        const std::size_t at = seed % mutated.size();
        seed = seed * 1664525u + 1013904223u;
        mutated[at] = static_cast<char>(seed >> 24);
        (void)JSONCodingService().decoder().decode<CanvasTabStrip>(mutated);
    }
}
