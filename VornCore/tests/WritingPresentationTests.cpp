#include "VornCore/Canvas/Presentation/MarkTextLayout.h"
#include "VornCore/Canvas/Presentation/WritingPresentation.h"

#include <gtest/gtest.h>

#include <random>

using namespace vorn;

namespace {

Mark typedMarkAt(Point at, const QString& text = QStringLiteral("note")) {
    return Mark::typedText(text, at, 100);
}

Excerpt excerpt(Rect bounds, std::optional<bool> rendersText = std::nullopt,
                const QString& text = QStringLiteral("**Bold** text")) {
    Excerpt e = Excerpt::make(QUuid::createUuid(), {}, bounds, text, std::nullopt, std::nullopt,
                              Date::fromUnixMilliseconds(0));
    e.rendersText = rendersText;
    return e;
}

std::vector<QUuid> ids(const std::vector<WritingRenderItem>& items) {
    std::vector<QUuid> out;
    for (const auto& i : items)
        out.push_back(i.id);
    return out;
}

int revisionSignals(WritingPresentation& p, const std::function<void()>& run) {
    int n = 0;
    auto c = QObject::connect(&p, &WritingPresentation::revisionChanged, [&](quint64) { ++n; });
    run();
    QObject::disconnect(c);
    return n;
}

const Rect everywhere(-1e6, -1e6, 2e6, 2e6);

} // namespace

TEST(WritingPresentationTests, EmptyIndex) {
    WritingPresentation p;
    EXPECT_TRUE(p.items(Rect(0, 0, 100, 100), {}).empty());
    EXPECT_TRUE(p.items(everywhere, {QUuid::createUuid()}).empty());
    EXPECT_EQ(p.item(QUuid::createUuid()), std::nullopt);
    EXPECT_EQ(p.revision(), 0u);
    EXPECT_EQ(revisionSignals(p, [&] { p.synchronize({}, {}); }), 0);
}

TEST(WritingPresentationTests, SynchronizeIsIncremental) {
    WritingPresentation p;
    std::vector<Mark> marks{typedMarkAt({0, 0}), Mark::strokes(QUuid::createUuid()), typedMarkAt({600, 0})};
    std::vector<Excerpt> excerpts{excerpt(Rect(0, 600, 50, 20))};
    EXPECT_EQ(revisionSignals(p, [&] { p.synchronize(marks, excerpts); }), 1);
    EXPECT_EQ(p.revision(), 1u);
    EXPECT_EQ(p.entryCount(), 3u); // the stroke mark is not indexed
    EXPECT_EQ(p.item(marks[1].id), std::nullopt);
    const int measured = MarkTextLayout::measurementCount();
    EXPECT_EQ(revisionSignals(p, [&] { p.synchronize(marks, excerpts); }), 0);
    EXPECT_EQ(MarkTextLayout::measurementCount(), measured);

    // Marks first in array order, then excerpts.
    EXPECT_EQ(ids(p.items(everywhere, {})), (std::vector<QUuid>{marks[0].id, marks[2].id, excerpts[0].id}));

    std::swap(marks[0], marks[2]);
    p.synchronize(marks, excerpts);
    EXPECT_EQ(p.revision(), 2u);
    EXPECT_EQ(ids(p.items(everywhere, {})), (std::vector<QUuid>{marks[0].id, marks[2].id, excerpts[0].id}));

    // A text mark becoming an ink mark goes stale.
    marks[0].kind = MarkKind::strokes;
    p.synchronize(marks, excerpts);
    EXPECT_EQ(p.item(marks[0].id), std::nullopt);
    EXPECT_EQ(p.revision(), 3u);

    // A text mark losing its position keeps its old entry until it disappears.
    const Rect old = p.item(marks[2].id)->boundsWorld;
    marks[2].position.reset();
    p.synchronize(marks, excerpts);
    EXPECT_EQ(p.item(marks[2].id)->boundsWorld, old);
    EXPECT_EQ(p.revision(), 3u);
    p.synchronize({}, excerpts);
    EXPECT_EQ(p.item(marks[2].id), std::nullopt);
    EXPECT_EQ(p.entryCount(), 1u);
    p.synchronize({}, {});
    EXPECT_EQ(p.cellCount(), 0u);
    EXPECT_EQ(p.broadCount(), 0u);
}

TEST(WritingPresentationTests, ExcerptTextIsParsedOnlyWhenItChanges) {
    WritingPresentation p;
    std::vector<Excerpt> excerpts{excerpt(Rect(10, 10, 200, 40), true), excerpt(Rect(0, 0, 30, 30), false),
                                  excerpt(Rect(40, 40, 30, 30))};
    excerpts[0].textAlignment = WritingTextAlignment::center;
    p.synchronize({}, excerpts);
    EXPECT_EQ(p.sourceParseCount(), 1);
    const auto rendered = p.item(excerpts[0].id);
    ASSERT_TRUE(rendered && rendered->mark);
    EXPECT_TRUE(rendered->isExcerpt);
    EXPECT_EQ(rendered->mark->id, excerpts[0].id);
    EXPECT_EQ(rendered->mark->text, "Bold text");
    ASSERT_TRUE(rendered->mark->textRuns);
    EXPECT_EQ(rendered->mark->textRuns->front().styles, std::vector<MarkTextStyle>{MarkTextStyle::bold});
    EXPECT_EQ(rendered->mark->textAlignment, WritingTextAlignment::center);
    EXPECT_EQ(rendered->boundsWorld, MarkTextLayout::worldBounds(*rendered->mark));
    for (std::size_t i : {1u, 2u}) {
        const auto plain = p.item(excerpts[i].id);
        EXPECT_FALSE(plain->mark);
        EXPECT_EQ(plain->boundsWorld, excerpts[i].bounds);
    }

    excerpts[0].bounds = excerpts[0].bounds.offsetBy(300, 50); // moved only
    p.synchronize({}, excerpts);
    EXPECT_EQ(p.sourceParseCount(), 1);
    EXPECT_EQ(p.item(excerpts[0].id)->mark->position, excerpts[0].bounds.origin);

    excerpts[0].bounds.size.width = 250; // a new wrap width parses again
    p.synchronize({}, excerpts);
    EXPECT_EQ(p.sourceParseCount(), 2);
    excerpts[0].sourceRemoved = true;
    excerpts[0].noteID = QUuid::createUuid();
    p.synchronize({}, excerpts);
    EXPECT_TRUE(p.item(excerpts[0].id)->sourceRemoved);
    EXPECT_EQ(p.item(excerpts[0].id)->noteID, excerpts[0].noteID);
    EXPECT_EQ(p.sourceParseCount(), 2);
}

TEST(WritingPresentationTests, RectangleQueries) {
    WritingPresentation p;
    std::vector<Excerpt> excerpts{
        excerpt(Rect(-1, 0, 2, 2)),            // columns −1 and 0
        excerpt(Rect(5000, 5000, 8192, 8192)), // 17 × 17 cells: broad
        excerpt(Rect(0, 3000, 131072, 10)),    // 257 columns: broad
        excerpt(Rect(100000, 100000, 10, 10)), // far away
    };
    p.synchronize({}, excerpts);
    EXPECT_EQ(p.broadCount(), 2u);
    EXPECT_EQ(ids(p.items(Rect(-10, -10, 5, 5), {})), std::vector<QUuid>{});
    EXPECT_EQ(ids(p.items(Rect(-0.5, 0.5, 0.1, 0.1), {})), std::vector<QUuid>{excerpts[0].id});
    EXPECT_EQ(ids(p.items(Rect(0.5, 0.5, 0.1, 0.1), {})), std::vector<QUuid>{excerpts[0].id});
    EXPECT_EQ(ids(p.items(Rect(6000, 6000, 1, 1), {})), std::vector<QUuid>{excerpts[1].id});
    EXPECT_EQ(ids(p.items(Rect(100000, 3005, 1, 1), {})), std::vector<QUuid>{excerpts[2].id});
    // A query larger than 256 cells still filters by intersection.
    EXPECT_EQ(ids(p.items(Rect(-100, -100, 20000, 20000), {})),
              (std::vector<QUuid>{excerpts[0].id, excerpts[1].id, excerpts[2].id}));
    // Pinned items come back wherever they are; unknown pins are ignored.
    EXPECT_EQ(ids(p.items(Rect(-10, -10, 5, 5), {excerpts[3].id, QUuid::createUuid()})),
              std::vector<QUuid>{excerpts[3].id});
    EXPECT_EQ(ids(p.items(Rect::null(), {excerpts[0].id})), std::vector<QUuid>{excerpts[0].id});
    EXPECT_EQ(ids(p.items(Rect::null(), {})), std::vector<QUuid>{});
    // Infinite or non-finite query rectangles consider every entry.
    EXPECT_EQ(p.items(Rect::infinite(), {}).size(), 4u);
}

TEST(WritingPresentationTests, RandomizedAgainstLinearScan) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> coord(-3000, 3000);
    std::uniform_real_distribution<double> extent(0, 1500);
    WritingPresentation p;
    std::vector<Excerpt> excerpts;
    for (int i = 0; i < 40; ++i)
        excerpts.push_back(excerpt(Rect(coord(rng), coord(rng), extent(rng), extent(rng))));
    for (int round = 0; round < 60; ++round) {
        // Move, add, remove or resize a few, sometimes to huge sizes.
        for (int k = 0; k < 4; ++k) {
            const std::size_t i = rng() % excerpts.size();
            switch (rng() % 4) {
            case 0:
                excerpts[i].bounds.origin = {coord(rng), coord(rng)};
                break;
            case 1:
                excerpts[i].bounds.size = {extent(rng) * (rng() % 6 == 0 ? 20 : 1),
                                           extent(rng) * (rng() % 6 == 0 ? 20 : 1)};
                break;
            case 2:
                excerpts.erase(excerpts.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            default:
                excerpts.push_back(excerpt(Rect(coord(rng), coord(rng), extent(rng), extent(rng))));
            }
            if (excerpts.empty())
                excerpts.push_back(excerpt(Rect(0, 0, 1, 1)));
        }
        p.synchronize({}, excerpts);
        ASSERT_EQ(p.entryCount(), excerpts.size());
        for (int q = 0; q < 5; ++q) {
            const Rect query(coord(rng), coord(rng), extent(rng) * 3, extent(rng) * 3);
            std::vector<QUuid> expected;
            for (const Excerpt& e : excerpts)
                if (e.bounds.intersects(query))
                    expected.push_back(e.id);
            ASSERT_EQ(ids(p.items(query, {})), expected) << query;
        }
    }
    p.synchronize({}, {});
    EXPECT_EQ(p.cellCount(), 0u);
    EXPECT_EQ(p.broadCount(), 0u);
}
