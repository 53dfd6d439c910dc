// The ink layer's CPU side: stroke cache, geometry versions, the vertex
// buffer ring and the frame plan, with a fake device (numbered buffers and a
// recorded upload) so no GL context is needed.

#include "Vorn/Canvas/MetalStrokeView.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace vorn {
namespace {

using Sample = StrokeGeometry::Sample;

InkStroke strokeViewStroke(const QString& id, std::vector<Point> points, InkColor color = {0, 0, 0, 1},
                           double width = 4) {
    InkStroke stroke;
    stroke.id = id;
    for (Point p : points)
        stroke.samples.push_back(Sample{p, 1.0f, std::nullopt, std::nullopt, std::nullopt});
    stroke.color = color;
    stroke.width = width;
    stroke.toolType = QStringLiteral("pen");
    return stroke;
}

InkStrokeList strokeViewList(std::vector<InkStroke> strokes) {
    InkStrokeList list;
    for (InkStroke& s : strokes)
        list.emplace_back(std::move(s));
    return list;
}

// Numbered buffers of recorded sizes, an upload log, and an allocation
// switch for failures.
struct FakeDevice {
    unsigned next = 1;
    bool failAllocations = false;
    std::map<unsigned, std::size_t> capacity;
    std::vector<std::pair<unsigned, std::size_t>> uploads;

    MetalStrokeView::BufferAllocator allocator() {
        return [this](std::size_t length) -> std::optional<unsigned> {
            if (failAllocations)
                return std::nullopt;
            capacity[next] = length;
            return next++;
        };
    }
    MetalStrokeView::BufferUploader uploader() {
        return [this](unsigned buffer, const void*, std::size_t length) {
            uploads.emplace_back(buffer, length);
        };
    }
    void install(MetalStrokeView& view) {
        view.committedBufferAllocator = allocator();
        view.liveBufferAllocator = allocator();
        view.bufferUploader = uploader();
    }
};

struct StrokeViewFixture : ::testing::Test {
    MetalStrokeView view;
    FakeDevice device;
    int redraws = 0;

    void SetUp() override {
        device.install(view);
        view.requestRedraw = [this] { ++redraws; };
    }
    // One frame that the GPU finishes at once.
    MetalStrokeView::FramePlan frame() {
        MetalStrokeView::FramePlan plan = view.prepareFrame();
        view.finishFrame(plan);
        return plan;
    }
};

TEST_F(StrokeViewFixture, TessellatesOnceAndReusesTheCacheForUnchangedStrokes) {
    const InkStrokeList strokes = strokeViewList(
        {strokeViewStroke("a", {{0, 0}, {40, 0}, {80, 10}}), strokeViewStroke("b", {{0, 50}, {60, 50}})});
    view.setStrokes(strokes);
    EXPECT_EQ(redraws, 1);
    frame();
    EXPECT_EQ(view.committedStrokeTessellationCount, 2);
    EXPECT_EQ(view.committedGeometryVersion, 1u);
    ASSERT_EQ(view.committedDrawRanges.size(), 2u);
    EXPECT_EQ(view.committedDrawRanges[0].vertexStart, 0);
    EXPECT_EQ(view.committedDrawRanges[1].vertexStart, view.committedDrawRanges[0].vertexCount);

    // The same strokes again, even as new copies: nothing is rebuilt.
    view.setStrokes(strokeViewList(
        {strokeViewStroke("a", {{0, 0}, {40, 0}, {80, 10}}), strokeViewStroke("b", {{0, 50}, {60, 50}})}));
    EXPECT_FALSE(view.committedGeometryNeedsRebuild);
    EXPECT_EQ(redraws, 1);

    // A third stroke tessellates only itself; the others are copied.
    const std::vector<MetalStrokeView::StrokeVertex> before = view.committedVertices;
    view.setStrokes(strokeViewList({strokeViewStroke("a", {{0, 0}, {40, 0}, {80, 10}}),
                                    strokeViewStroke("b", {{0, 50}, {60, 50}}),
                                    strokeViewStroke("c", {{5, 5}, {9, 9}})}));
    frame();
    EXPECT_EQ(view.committedStrokeTessellationCount, 3);
    EXPECT_EQ(view.committedGeometryVersion, 2u);
    ASSERT_GE(view.committedVertices.size(), before.size());
    EXPECT_EQ(std::memcmp(view.committedVertices.data(), before.data(),
                          before.size() * sizeof(MetalStrokeView::StrokeVertex)),
              0);

    // A changed colour is a changed stroke; a removed stroke leaves the cache.
    view.setStrokes(strokeViewList({strokeViewStroke("a", {{0, 0}, {40, 0}, {80, 10}}, {1, 0, 0, 1})}));
    frame();
    EXPECT_EQ(view.committedStrokeTessellationCount, 4);
    EXPECT_EQ(view.cachedStrokeGeometry.size(), 1u);
    EXPECT_EQ(view.committedVertices.front().color[0], 1.0f);
}

TEST_F(StrokeViewFixture, StrokesTooShortForAStripGetACacheEntryButNoDrawRange) {
    view.setStrokes(
        strokeViewList({strokeViewStroke("dot", {{10, 10}}), strokeViewStroke("line", {{0, 0}, {30, 0}})}));
    frame();
    EXPECT_EQ(view.cachedStrokeGeometry.size(), 2u);
    const MetalStrokeView::CachedStrokeGeometry& dot = view.cachedStrokeGeometry.at("dot");
    EXPECT_EQ(dot.vertexStart, dot.vertexEnd);
    ASSERT_EQ(view.committedDrawRanges.size(), 1u);
    EXPECT_EQ(view.committedDrawRanges[0].strokeID, "line");

    // Only strokes without a strip: no vertices, no new version, nothing drawn.
    view.setStrokes(strokeViewList({strokeViewStroke("dot", {{10, 10}})}));
    const MetalStrokeView::FramePlan plan = frame();
    EXPECT_TRUE(view.committedVertices.empty());
    EXPECT_EQ(view.committedGeometryVersion, 1u);
    EXPECT_FALSE(plan.committed.has_value());
}

TEST_F(StrokeViewFixture, SettlingAtANewZoomRetessellatesEveryStrokeOncePanningNone) {
    view.setStrokes(strokeViewList(
        {strokeViewStroke("a", {{0, 0}, {200, 0}}), strokeViewStroke("b", {{0, 9}, {200, 9}})}));
    frame();
    const std::size_t vertexCountAtZoom1 = view.committedVertices.size();
    for (int i = 0; i < 5; ++i) {
        view.panOffset = {i * 13.0, i * -7.0};
        view.zoomScale = 1 + i * 0.2; // a zoom gesture moves the zoom, not the geometry zoom
        frame();
    }
    EXPECT_EQ(view.committedStrokeTessellationCount, 2);
    EXPECT_EQ(view.committedGeometryVersion, 1u);

    view.setGeometryZoomScale(4);
    view.setGeometryZoomScale(4);
    frame();
    EXPECT_EQ(view.committedStrokeTessellationCount, 4);
    // Four view points between centre-line points: a finer line at zoom 4.
    EXPECT_GT(view.committedVertices.size(), vertexCountAtZoom1);
}

TEST_F(StrokeViewFixture, TranslatedStrokesDrawTheirSnapshotShiftedUntilTheSetIsCleared) {
    view.setStrokes(strokeViewList(
        {strokeViewStroke("a", {{0, 0}, {50, 0}}), strokeViewStroke("b", {{0, 20}, {50, 20}})}));
    frame();
    view.zoomScale = 2;
    view.panOffset = {10, 5};
    view.setSelectionTranslation({"a"}, {3, 4});
    MetalStrokeView::FramePlan plan = frame();
    ASSERT_EQ(plan.committedBatches.size(), 2u);
    EXPECT_EQ(plan.committedBatches[0].offset, (Point{16, 13})); // zoom × offset + pan
    EXPECT_EQ(plan.committedBatches[1].offset, (Point{10, 5}));

    // The model delivers the moved stroke; the snapshot still wins.
    const int tessellations = view.committedStrokeTessellationCount;
    view.setStrokes(strokeViewList(
        {strokeViewStroke("a", {{3, 4}, {53, 4}}), strokeViewStroke("b", {{0, 20}, {50, 20}})}));
    frame();
    EXPECT_EQ(view.committedStrokeTessellationCount, tessellations);
    EXPECT_EQ(view.committedStrokes[0].sampleList()[0].point, (Point{0, 0}));

    // Clearing the set draws the strokes as delivered, unshifted, in one batch.
    view.setSelectionTranslation({}, {0, 0});
    plan = frame();
    EXPECT_TRUE(view.selectedStrokeSnapshot.empty());
    EXPECT_EQ(view.committedStrokes[0].sampleList()[0].point, (Point{3, 4}));
    ASSERT_EQ(plan.committedBatches.size(), 1u);
    EXPECT_EQ(plan.committedBatches[0].counts.size(), 2u);
}

TEST_F(StrokeViewFixture, StrokesWhollyOutsideTheViewAreLeftOutOfTheFrame) {
    view.setStrokes(strokeViewList({strokeViewStroke("in", {{10, 10}, {50, 10}}),
                                    strokeViewStroke("edge", {{-30, 40}, {2, 40}}),
                                    strokeViewStroke("far", {{500, 500}, {540, 500}}),
                                    strokeViewStroke("moved", {{500, 60}, {540, 60}})}));
    view.zoomScale = 2;
    view.setSelectionTranslation({"moved"}, {-480, 0}); // brought into view by the drag
    const MetalStrokeView::FramePlan plan = view.prepareFrame(QSizeF(200, 150));
    view.finishFrame(plan);
    std::vector<int> drawn;
    for (const auto& batch : plan.committedBatches)
        drawn.insert(drawn.end(), batch.firsts.begin(), batch.firsts.end());
    std::vector<int> expected;
    for (const MetalStrokeView::DrawRange& range : view.committedDrawRanges) {
        if (range.strokeID != "far")
            expected.push_back(range.vertexStart);
    }
    EXPECT_EQ(drawn, expected);
    // Without a view size everything is drawn.
    const MetalStrokeView::FramePlan all = frame();
    std::size_t count = 0;
    for (const auto& batch : all.committedBatches)
        count += batch.firsts.size();
    EXPECT_EQ(count, 4u);
}

TEST_F(StrokeViewFixture, TheLiveStrokeIsEmptyUntilItsSecondSample) {
    view.beginLiveStroke({0.2, 0.4, 0.6, 0.35}, 8);
    EXPECT_EQ(redraws, 0);
    EXPECT_EQ(view.baseWidth, 8.0f);
    EXPECT_EQ(view.strokeColor, (MetalStrokeView::Color{0.2f, 0.4f, 0.6f, 0.35f}));
    view.appendLiveSample({{0, 0}, 1, std::nullopt, std::nullopt, std::nullopt});
    EXPECT_EQ(redraws, 1);
    MetalStrokeView::FramePlan plan = frame();
    EXPECT_TRUE(view.liveVertices.empty());
    EXPECT_FALSE(plan.live.has_value());
    EXPECT_EQ(view.liveGeometryVersion, 0u);

    view.appendLiveSample({{30, 0}, 1, std::nullopt, std::nullopt, std::nullopt});
    plan = frame();
    ASSERT_TRUE(plan.live.has_value());
    EXPECT_EQ(plan.liveVertexCount, static_cast<int>(view.liveVertices.size()));
    EXPECT_EQ(view.liveGeometryVersion, 1u);
    EXPECT_EQ(view.liveVertices.front().color[3], 0.35f);

    view.finishLiveStroke();
    plan = frame();
    EXPECT_TRUE(view.liveVertices.empty());
    EXPECT_FALSE(plan.live.has_value());
}

TEST_F(StrokeViewFixture, AFourthFrameInFlightSkipsTheLayersAndRedrawsWhenTheGpuCompletes) {
    view.setStrokes(strokeViewList({strokeViewStroke("a", {{0, 0}, {50, 0}})}));
    view.beginLiveStroke({0, 0, 0, 1}, 4);
    view.appendLiveSample({{0, 0}, 1, std::nullopt, std::nullopt, std::nullopt});
    view.appendLiveSample({{20, 0}, 1, std::nullopt, std::nullopt, std::nullopt});
    std::vector<MetalStrokeView::FramePlan> inFlight;
    for (int i = 0; i < 3; ++i) {
        inFlight.push_back(view.prepareFrame());
        ASSERT_TRUE(inFlight.back().committed.has_value());
        ASSERT_TRUE(inFlight.back().live.has_value());
        EXPECT_EQ(inFlight.back().committed->slot, i);
        EXPECT_FALSE(inFlight.back().needsRedraw);
    }
    const MetalStrokeView::FramePlan fourth = view.prepareFrame();
    EXPECT_FALSE(fourth.committed.has_value());
    EXPECT_FALSE(fourth.live.has_value());
    EXPECT_TRUE(fourth.needsRedraw);

    const int before = redraws;
    view.finishFrame(fourth);
    EXPECT_EQ(redraws, before + 1);
    view.finishFrame(inFlight[0]);
    const MetalStrokeView::FramePlan fifth = view.prepareFrame();
    ASSERT_TRUE(fifth.committed.has_value());
    EXPECT_EQ(fifth.committed->slot, 0);
}

TEST_F(StrokeViewFixture, UploadsOnlyWhenASlotHoldsAnotherVersion) {
    view.setStrokes(strokeViewList({strokeViewStroke("a", {{0, 0}, {50, 0}})}));
    for (int i = 0; i < 9; ++i) {
        view.panOffset = {i * 5.0, 0};
        frame();
    }
    // One upload per slot, then the three slots hold the current version.
    EXPECT_EQ(view.committedVertexBuffers->uploadCount(), 3);
    EXPECT_EQ(device.uploads.size(), 3u);

    view.setStrokes(
        strokeViewList({strokeViewStroke("a", {{0, 0}, {50, 0}}), strokeViewStroke("b", {{0, 9}, {9, 9}})}));
    for (int i = 0; i < 6; ++i)
        frame();
    EXPECT_EQ(view.committedVertexBuffers->uploadCount(), 6);
}

TEST(MetalStrokeViewRingTests, BuffersStartAt4096BytesAndGrowToAtLeastTwiceTheirSize) {
    FakeDevice device;
    MetalStrokeView::VertexBufferRing ring;
    std::vector<unsigned> discarded;
    ring.bufferDiscarded = [&](unsigned b) { discarded.push_back(b); };
    const std::vector<char> bytes(20'000);
    struct Row {
        std::size_t length;
        std::size_t expectedCapacity;
    };
    // Slot 0 each time (released after use, cursor back to it after three).
    const Row rows[] = {{100, 4096}, {4096, 4096}, {5000, 8192}, {20'000, 20'000}, {9000, 20'000}};
    std::uint64_t version = 0;
    for (const Row& row : rows) {
        const auto acquired =
            ring.acquire(bytes.data(), row.length, ++version, device.allocator(), device.uploader());
        ASSERT_TRUE(acquired.has_value()) << row.length;
        EXPECT_EQ(acquired->slot, 0);
        EXPECT_EQ(ring.slot(0).capacityBytes, row.expectedCapacity) << row.length;
        EXPECT_EQ(device.capacity.at(acquired->buffer), row.expectedCapacity);
        ring.release(0);
        for (int other = 1; other < 3; ++other) { // walk the cursor back round to slot 0
            ASSERT_TRUE(ring.acquire(bytes.data(), 1, 0, device.allocator(), device.uploader()).has_value());
            ring.release(other);
        }
    }
    EXPECT_EQ(discarded.size(), 2u); // the 4096 and 8192 byte buffers of slot 0
}

TEST_F(StrokeViewFixture, AFailedAllocationSkipsTheLayerWithoutARedraw) {
    view.setStrokes(strokeViewList({strokeViewStroke("a", {{0, 0}, {50, 0}})}));
    device.failAllocations = true;
    const int before = redraws;
    const MetalStrokeView::FramePlan plan = frame();
    EXPECT_FALSE(plan.committed.has_value());
    EXPECT_FALSE(plan.needsRedraw);
    EXPECT_EQ(redraws, before);
    EXPECT_FALSE(view.committedVertexBuffers->slot(0).isInFlight);

    device.failAllocations = false;
    EXPECT_TRUE(frame().committed.has_value());
}

TEST(MetalStrokeViewGeometryTests, AStripIsLeftThenRightForEveryCentrePointInTheStrokesColour) {
    const std::vector<Sample> samples{{{0, 0}, 1, std::nullopt, std::nullopt, std::nullopt},
                                      {{40, 0}, 1, std::nullopt, std::nullopt, std::nullopt}};
    const MetalStrokeView::Color red{1, 0, 0, 1};
    const auto vertices = MetalStrokeView::tessellate(samples, 10, red, 1);
    const auto pairs = StrokeGeometry::expandToStrip(StrokeGeometry::densify(samples, 10, 4));
    ASSERT_EQ(vertices.size(), pairs.size() * 2);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(vertices[2 * i].position[0], pairs[i].left.x);
        EXPECT_EQ(vertices[2 * i].position[1], pairs[i].left.y);
        EXPECT_EQ(vertices[2 * i + 1].position[0], pairs[i].right.x);
        EXPECT_EQ(vertices[2 * i + 1].position[1], pairs[i].right.y);
        EXPECT_EQ(vertices[2 * i].color[0], 1.0f);
    }
    // At zoom 2 the step is 2 world points: twice the centre points.
    EXPECT_EQ(MetalStrokeView::tessellate(samples, 10, red, 2).size(),
              StrokeGeometry::expandToStrip(StrokeGeometry::densify(samples, 10, 2)).size() * 2);
    EXPECT_TRUE(MetalStrokeView::tessellate({samples[0]}, 10, red, 1).empty());
}

} // namespace
} // namespace vorn
