#include "DocumentTestSupport.h"

#include "VornCore/Document/NodeTitleFont.h"
#include "VornCore/Document/TitleSizeCache.h"

#include <QFontMetricsF>
#include <atomic>
#include <cmath>
#include <thread>

namespace vorn {
namespace {

using namespace TitleSizeCache;

struct CountingMeasure {
    int calls = 0;
    Size operator()(const Key& k) {
        ++calls;
        return {k.title().size() + 0.25, k.fontSize() * 1.5};
    }
};

class TitleSizeCacheTests : public ::testing::Test {
protected:
    void SetUp() override { resetForTesting(); }
    void TearDown() override { resetForTesting(); }
};

TEST_F(TitleSizeCacheTests, SecondAskHitsAndReturnsTheStoredSize) {
    CountingMeasure m;
    auto measure = [&](const Key& k) { return m(k); };
    Key key("Plan", 17, 80, 200);
    Size first = size(key, measure);
    Size second = size(key, measure);
    EXPECT_EQ(m.calls, 1);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, (Size{4.25, 25.5}));
    EXPECT_EQ(measureCount(), 1);
}

TEST_F(TitleSizeCacheTests, EveryFieldSeparatesEntries) {
    CountingMeasure m;
    auto measure = [&](const Key& k) { return m(k); };
    Key base("Plan", 17, 80, 200);
    Key symbol = base;
    symbol.setForm(Form::symbolTitle);
    Key keys[] = {base,
                  symbol,
                  Key("Plan ", 17, 80, 200),
                  Key("Plan", 18, 80, 200),
                  Key("Plan", 17, 81, 200),
                  Key("Plan", 17, 80, 201)};
    for (const auto& k : keys)
        size(k, measure);
    EXPECT_EQ(m.calls, 6);
    EXPECT_EQ(entryCount(), 6u);
}

TEST_F(TitleSizeCacheTests, SignedZeroCanonicalTitlesAndNaN) {
    CountingMeasure m;
    auto measure = [&](const Key& k) { return m(k); };
    size(Key("a", 0, -0.0, 10), measure);
    size(Key("a", -0.0, 0, 10), measure);
    EXPECT_EQ(m.calls, 1);
    size(Key(QString::fromUtf8("caf\xC3\xA9"), 17, 0, 10), measure);  // precomposed
    size(Key(QString::fromUtf8("cafe\xCC\x81"), 17, 0, 10), measure); // e + combining acute
    EXPECT_EQ(m.calls, 2);
    size(Key("n", std::nan(""), 0, 10), measure);
    size(Key("n", std::nan(""), 0, 10), measure);
    EXPECT_EQ(m.calls, 4);
    EXPECT_EQ(entryCount(), 4u);
}

TEST_F(TitleSizeCacheTests, FullCacheEmptiesOnTheNextMiss) {
    CountingMeasure m;
    auto measure = [&](const Key& k) { return m(k); };
    for (int i = 0; i < 512; ++i)
        size(Key(QString::number(i), 17, 0, 10), measure);
    EXPECT_EQ(entryCount(), 512u);
    size(Key("new", 17, 0, 10), measure);
    EXPECT_EQ(entryCount(), 1u);
    size(Key("0", 17, 0, 10), measure);
    EXPECT_EQ(m.calls, 514);
    resetForTesting();
    EXPECT_EQ(measureCount(), 0);
}

TEST_F(TitleSizeCacheTests, MeasurementMayAskTheCacheAndThreadsAgree) {
    auto inner = [](const Key& k) { return Size{k.fontSize(), 1}; };
    auto outer = [&](const Key& k) { return size(Key(k.title(), k.fontSize() + 1, 0, 0), inner); };
    EXPECT_EQ(size(Key("x", 3, 0, 0), outer), (Size{4, 1}));

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                Key k(QString::number(i % 50), i % 7, 0, 0);
                Size s = size(k, [](const Key& key) { return Size{key.title().toDouble(), key.fontSize()}; });
                if (s != Size{static_cast<double>(i % 50), static_cast<double>(i % 7)})
                    ++wrong;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong, 0);
}

TEST(NodeTitleFontTests, PreferredSerifFaceIsBoldAndMeasures) {
    EXPECT_EQ(NodeTitleFont::candidates(),
              (QStringList{"SourceSerif4-Regular", "SourceSerif4Roman-Regular", "SourceSerif4"}));
    QFont f = NodeTitleFont::font(17, 17);
    EXPECT_EQ(f.pointSizeF(), 17);
    EXPECT_EQ(f.weight(), QFont::Bold);
    // The build fetches Source Serif 4; where it is missing the system serif stands in.
    if (NodeTitleFont::hasPreferredFace()) {
        EXPECT_TRUE(f.family().contains(QStringLiteral("Source Serif"))) << f.family().toStdString();
    }
    QFontMetricsF metrics(f, NodeTitleFont::measurementDevice());
    EXPECT_GT(metrics.horizontalAdvance("Plan"), 20);
    EXPECT_LT(metrics.horizontalAdvance("Plan"), 80);
    EXPECT_GT(metrics.lineSpacing(), 17);
    EXPECT_LT(metrics.lineSpacing(), 30);
}

} // namespace
} // namespace vorn
