#include "InkTestSupport.h"
#include "VornCore/Canvas/Ink/InkStore.h"
#include "VornCore/Canvas/Input/VectorEraser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>

namespace {

using namespace vorn;
using vorn::testing::makeStroke;

SharedInkStroke storeLine(const QString& id, Point from, Point to, double width = 4) {
    return SharedInkStroke(makeStroke(id, vorn::testing::segmentPoints(from, to, 5), width, 0.5f));
}

std::vector<QString> storeIDsOf(const InkStrokeList& strokes) {
    std::vector<QString> out;
    for (const auto& s : strokes)
        out.push_back(s.id());
    return out;
}

TEST(InkStoreTests, CommitReplacesInPlaceOrAddsOnTop) {
    InkStore store(InkStrokeList{storeLine("a", {0, 0}, {10, 0}), storeLine("b", {0, 20}, {10, 20})});
    const auto added = store.commit(storeLine("c", {0, 40}, {10, 40}));
    EXPECT_EQ(store.presentationRevision(), 1u);
    EXPECT_EQ(added.mutations, std::vector{InkMutation::upsert(storeLine("c", {0, 40}, {10, 40}), 2)});
    EXPECT_EQ(added.undoIntent->undoMutations, std::vector{InkMutation::deletion("c")});

    const SharedInkStroke old = store.strokes()[0];
    const SharedInkStroke redrawn = storeLine("a", {5, 5}, {9, 9});
    const auto replaced = store.commit(redrawn);
    EXPECT_EQ(store.presentationRevision(), 3u);
    EXPECT_EQ(storeIDsOf(store.strokes()), vorn::testing::idList({"a", "b", "c"}));
    EXPECT_EQ(replaced.mutations, std::vector{InkMutation::upsert(redrawn, 0)});
    EXPECT_EQ(replaced.undoIntent->action, InkUndoAction::drawStroke);
    EXPECT_EQ(replaced.undoIntent->undoMutations, std::vector{InkMutation::upsert(old, 0)});
    EXPECT_EQ(replaced.undoIntent->redoMutations, replaced.mutations);
}

TEST(InkStoreTests, CaptureWithoutSamplesLeavesNothing) {
    InkStore store;
    store.beginCapture("s", {}, 2, "pen", 7);
    EXPECT_TRUE(store.commitCapture().isNone());
    EXPECT_FALSE(store.activeCapture());
    EXPECT_TRUE(store.strokes().empty());

    store.appendCaptureSample({{1, 1}});
    EXPECT_FALSE(store.activeCapture());
    store.beginCapture("s", {1, 0, 0, 1}, 2, "marker", 7);
    store.appendCaptureSample({{1, 1}});
    const auto change = store.commitCapture();
    ASSERT_EQ(store.strokes().size(), 1u);
    EXPECT_EQ(store.strokes()[0]->toolType, "marker");
    EXPECT_EQ(store.strokes()[0]->createdAtMs, 7);
    EXPECT_EQ(change.undoIntent->action, InkUndoAction::drawStroke);
}

TEST(InkStoreTests, ApplyUsesTheUpsertRule) {
    const SharedInkStroke a = storeLine("A", {0, 0}, {1, 0}), b = storeLine("B", {0, 1}, {1, 1}),
                          c = storeLine("C", {0, 2}, {1, 2});
    const SharedInkStroke a2 = storeLine("A", {0, 9}, {1, 9});
    struct Case {
        std::optional<int> index;
        std::vector<QString> order;
    } cases[] = {{2, vorn::testing::idList({"B", "A", "C"})},
                 {9, vorn::testing::idList({"B", "C", "A"})},
                 {std::nullopt, vorn::testing::idList({"B", "C", "A"})}};
    for (const auto& c2 : cases) {
        InkStore store(InkStrokeList{a, b, c});
        store.apply({InkMutation::upsert(a2, c2.index)});
        EXPECT_EQ(storeIDsOf(store.strokes()), c2.order);
        EXPECT_EQ(
            store.strokes()[std::size_t(std::find(c2.order.begin(), c2.order.end(), "A") - c2.order.begin())],
            a2);
        EXPECT_EQ(store.presentationRevision(), 2u);
    }
    InkStore store(InkStrokeList{a, b});
    store.setSelection({"A", "nobody"});
    EXPECT_EQ(store.selectedStrokeIDs(), QSet<QString>{"A"});
    store.apply({InkMutation::deletion("nobody")});
    EXPECT_EQ(store.strokes().size(), 2u);
    EXPECT_EQ(store.presentationRevision(), 1u);
    store.apply({InkMutation::deletion("A")});
    EXPECT_TRUE(store.selectedStrokeIDs().isEmpty());
}

TEST(InkStoreTests, InstallDeduplicatesAndCancelsADragWhoseStrokesVanished) {
    InkStore store(InkStrokeList{storeLine("a", {0, 0}, {1, 0})}, {"a"});
    store.beginSelectionDrag();
    store.moveSelection({5, 5});
    store.install(InkStrokeList{storeLine("b", {0, 0}, {1, 0}), storeLine("b", {3, 3}, {4, 4})});
    EXPECT_EQ(storeIDsOf(store.strokes()), vorn::testing::idList({"b"}));
    EXPECT_EQ(store.strokes()[0]->samples[0].point, (Point{0, 0}));
    EXPECT_FALSE(store.isDragging());
    EXPECT_TRUE(store.selectedStrokeIDs().isEmpty());
    EXPECT_EQ(store.selectionDragOffsetWorld(), (Point{}));
}

TEST(InkStoreTests, SelectionDragMovesOnlyWhenItEnds) {
    InkStore store(InkStrokeList{storeLine("a", {0, 0}, {10, 0}), storeLine("b", {0, 20}, {10, 20})}, {"a"});
    const auto revision = store.presentationRevision();
    store.beginSelectionDrag();
    EXPECT_EQ(store.presentationRevision(), revision + 1);
    store.moveSelection({3, 4});
    store.moveSelection({0, 0});
    EXPECT_EQ(store.presentationRevision(), revision + 1);
    EXPECT_EQ(store.strokes()[0]->samples[0].point, (Point{0, 0}));
    EXPECT_EQ((*store.displayStrokes())[0]->samples[0].point, (Point{3, 4}));
    EXPECT_EQ(store.selectionDragStrokeIDs(), QSet<QString>{"a"});

    // A remote change of the dragged stroke shows in strokes, not in the display.
    store.apply({InkMutation::upsert(storeLine("a", {100, 100}, {110, 100}), 0)});
    EXPECT_EQ((*store.displayStrokes())[0]->samples[0].point, (Point{3, 4}));
    const auto change = store.endSelectionDrag({}, {});
    // It lands where its snapshot version was dropped.
    EXPECT_EQ(store.strokes()[0]->samples[0].point, (Point{3, 4}));
    EXPECT_EQ(change.undoIntent->action, InkUndoAction::moveInk);
    ASSERT_EQ(change.mutations.size(), 1u);
    EXPECT_EQ(change.undoIntent->undoMutations[0].asUpsert()->stroke->samples[0].point, (Point{100, 100}));
    EXPECT_EQ(store.selectedStrokeIDs(), QSet<QString>{"a"});

    // Zero offset: none, but the snapshot is cleared and counted.
    store.beginSelectionDrag();
    const auto before = store.presentationRevision();
    EXPECT_TRUE(store.endSelectionDrag({}, {}).isNone());
    EXPECT_EQ(store.presentationRevision(), before + 1);
    EXPECT_FALSE(store.isDragging());
}

TEST(InkStoreTests, DragCorrectionsAndExclusions) {
    InkStore store(InkStrokeList{storeLine("a", {0, 0}, {10, 0}), storeLine("b", {0, 20}, {10, 20}),
                                 storeLine("c", {0, 40}, {10, 40})},
                   {"a", "b"});
    store.beginSelectionDrag();
    store.moveSelection({10, 0});
    const auto change = store.endSelectionDrag({{"c", {0, 7}}}, {"b"});
    EXPECT_EQ(store.strokes()[0]->samples[0].point, (Point{10, 0}));
    EXPECT_EQ(store.strokes()[1]->samples[0].point, (Point{0, 20}));
    EXPECT_EQ(store.strokes()[2]->samples[0].point, (Point{0, 47}));
    EXPECT_EQ(change.mutations.size(), 2u);

    // Moving without a drag, with an empty selection or a zero vector does nothing.
    InkStore empty(InkStrokeList{storeLine("a", {0, 0}, {10, 0})});
    empty.moveSelection({1, 1});
    empty.beginSelectionDrag();
    empty.moveSelection({1, 1});
    EXPECT_EQ(empty.selectionDragOffsetWorld(), (Point{}));

    // Dropping strokes from a running drag; the last one cancels it.
    InkStore dragging(InkStrokeList{storeLine("a", {0, 0}, {10, 0}), storeLine("b", {0, 20}, {10, 20})},
                      {"a", "b"});
    dragging.beginSelectionDrag();
    dragging.moveSelection({2, 2});
    dragging.cancelSelectionDrag(QSet<QString>{"a"});
    EXPECT_EQ(dragging.selectionDragStrokeIDs(), QSet<QString>{"b"});
    EXPECT_EQ(dragging.selectedStrokeIDs(), QSet<QString>{"b"});
    dragging.cancelSelectionDrag(QSet<QString>{"b"});
    EXPECT_FALSE(dragging.isDragging());
}

TEST(InkStoreTests, EraseGestureUndoesAndCancelsOnlyItsOwnErasures) {
    const InkStrokeList initial{storeLine("a", {0, 0}, {10, 0}), storeLine("b", {0, 20}, {10, 20}),
                                storeLine("c", {0, 40}, {10, 40})};
    InkStore store(initial, {"a", "b"});
    store.beginErase();
    const auto first = store.eraseStep({5, 0}, 2);
    EXPECT_EQ(first.mutations, std::vector{InkMutation::deletion("a")});
    EXPECT_FALSE(first.undoIntent);
    EXPECT_TRUE(store.eraseStep({5, 0}, 2).isNone()); // already gone
    EXPECT_EQ(store.selectedStrokeIDs(), QSet<QString>{"b"});
    // Remote ink meanwhile: a new stroke and the deletion of another.
    store.apply(
        {InkMutation::upsert(storeLine("r", {50, 50}, {60, 50}), std::nullopt), InkMutation::deletion("c")});
    store.eraseStep({5, 20}, 2);
    const auto end = store.endErase();
    ASSERT_TRUE(end.undoIntent);
    EXPECT_TRUE(end.mutations.empty());
    // "c" left through apply, not through this eraser.
    EXPECT_EQ(end.undoIntent->undoMutations,
              (std::vector{InkMutation::upsert(initial[0], 0), InkMutation::upsert(initial[1], 1)}));
    EXPECT_EQ(end.undoIntent->redoMutations,
              (std::vector{InkMutation::deletion("a"), InkMutation::deletion("b")}));

    InkStore cancelled(initial);
    cancelled.beginErase();
    cancelled.eraseStep({5, 40}, 2);
    cancelled.apply({InkMutation::upsert(storeLine("r", {50, 50}, {60, 50}), std::nullopt)});
    const auto undone = cancelled.cancelErase();
    EXPECT_EQ(storeIDsOf(cancelled.strokes()), vorn::testing::idList({"a", "b", "c", "r"}));
    EXPECT_EQ(undone.mutations, std::vector{InkMutation::upsert(initial[2], 2)});
    EXPECT_FALSE(cancelled.isErasing());

    InkStore idle(initial);
    idle.beginErase();
    idle.eraseStep({500, 500}, 2);
    EXPECT_TRUE(idle.endErase().isNone());
    EXPECT_TRUE(idle.eraseStep({5, 0}, 2).isNone()); // no gesture
}

TEST(InkStoreTests, ReplaceRemovesAndAddsAsOneStep) {
    const InkStrokeList initial{storeLine("a", {0, 0}, {10, 0}), storeLine("b", {0, 20}, {10, 20}),
                                storeLine("c", {0, 40}, {10, 40})};
    InkStore store(initial, {"a"});
    EXPECT_TRUE(store.replace({}, {}).isNone());
    const auto change = store.replace({"a", "b"}, {});
    EXPECT_EQ(storeIDsOf(store.strokes()), vorn::testing::idList({"c"}));
    EXPECT_TRUE(store.selectedStrokeIDs().isEmpty());
    EXPECT_EQ(change.mutations.size(), 2u);
    store.apply(change.undoIntent->undoMutations);
    EXPECT_EQ(store.strokes(), initial);

    const auto nothing = store.replace({"nobody"}, {});
    EXPECT_FALSE(nothing.isNone());
    EXPECT_TRUE(nothing.mutations.empty());
    EXPECT_EQ(nothing.undoIntent->action, InkUndoAction::replaceInk);
}

TEST(InkStoreTests, LassoSelectsByTheSampleRules) {
    InkStore store(InkStrokeList{storeLine("in", {1, 1}, {2, 2}), storeLine("out", {50, 50}, {60, 60}),
                                 SharedInkStroke(InkStroke{"empty", {}, {}, 2, "pen", 0})});
    EXPECT_TRUE(store.selectStrokes({{0, 0}, {10, 0}}).isEmpty());
    EXPECT_EQ(store.selectStrokes({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), QSet<QString>{"in"});
    EXPECT_EQ(store.selectedStrokeIDs(), QSet<QString>{"in"});
}

TEST(InkStoreTests, SnapshotsShareStrokesAndTheList) {
    InkStore store(InkStrokeList{storeLine("a", {0, 0}, {10, 0})}, {"a"});
    const auto before = store.snapshot();
    store.beginSelectionDrag();
    store.beginErase();
    EXPECT_EQ(store.snapshot().get(), before.get());
    store.moveSelection({1, 0});
    store.commit(storeLine("b", {0, 5}, {1, 5}));
    // The first change copied the list of pointers, not the strokes.
    EXPECT_NE(store.snapshot().get(), before.get());
    EXPECT_EQ(store.strokes()[0].shared().get(), (*before)[0].shared().get());
    EXPECT_EQ(before->size(), 1u);
}

// ---- The store against a plain model ----

// The model keeps strokes as plain values and follows the store's rules in
// the simplest way, counting revisions as the rules state them.
struct Model {
    std::vector<InkStroke> strokes;
    QSet<QString> selected;
    std::uint64_t revision = 0;

    int find(const QString& id) const {
        for (std::size_t i = 0; i < strokes.size(); ++i)
            if (strokes[i].id == id)
                return int(i);
        return -1;
    }
    void upsert(const InkStroke& s, long long k) {
        if (const int j = find(s.id); j >= 0) {
            strokes.erase(strokes.begin() + j);
            ++revision;
            if (j < k)
                --k;
        }
        k = std::clamp<long long>(k, 0, (long long)strokes.size());
        strokes.insert(strokes.begin() + k, s);
        ++revision;
    }
    void apply(const std::vector<InkMutation>& mutations) {
        for (const auto& m : mutations) {
            if (const auto* d = m.asDelete()) {
                std::erase_if(strokes, [&](const InkStroke& s) { return s.id == d->id; });
                ++revision;
                selected.remove(d->id);
            } else {
                const auto* u = m.asUpsert();
                upsert(*u->stroke, u->orderIndex.value_or(int(strokes.size())));
            }
        }
    }
};

void expectSame(const InkStore& store, const Model& model, int step) {
    ASSERT_EQ(store.strokes().size(), model.strokes.size()) << "step " << step;
    for (std::size_t i = 0; i < model.strokes.size(); ++i)
        ASSERT_EQ(*store.strokes()[i], model.strokes[i]) << "step " << step << " index " << i;
    ASSERT_EQ(store.presentationRevision(), model.revision) << "step " << step;
    ASSERT_EQ(store.selectedStrokeIDs(), model.selected) << "step " << step;
}

TEST(InkStoreTests, RandomOperationsAgreeWithAPlainModel) {
    std::mt19937 rng(1402);
    std::uniform_real_distribution<double> coordinate(0, 200);
    std::uniform_int_distribution<int> pick(0, 999);
    int serial = 0;
    const auto randomStroke = [&](std::optional<QString> id = std::nullopt) {
        const Point a{coordinate(rng), coordinate(rng)};
        const Point b{a.x + coordinate(rng) / 10, a.y + coordinate(rng) / 10};
        return makeStroke(id.value_or(QString::number(serial++)),
                          vorn::testing::segmentPoints(a, b, 2 + pick(rng) % 6), 1 + pick(rng) % 6,
                          float(pick(rng)) / 999);
    };

    InkStore store;
    Model model;
    // Local steps since the last remote change: (strokes before, intent).
    std::vector<std::pair<std::vector<InkStroke>, InkUndoIntent>> undoable, redoable;
    const auto record = [&](const std::vector<InkStroke>& before, const InkStoreChange& change) {
        if (change.undoIntent) {
            undoable.emplace_back(before, *change.undoIntent);
            redoable.clear();
        }
    };

    for (int step = 0; step < 3000; ++step) {
        const std::vector<InkStroke> before = model.strokes;
        switch (pick(rng) % 9) {
        case 0: { // capture
            InkStroke s = randomStroke();
            store.beginCapture(s.id, s.color, s.width, s.toolType, s.createdAtMs);
            for (const auto& sample : s.samples)
                store.appendCaptureSample(sample);
            const auto change = store.commitCapture();
            model.upsert(s, (long long)model.strokes.size());
            record(before, change);
            break;
        }
        case 1: { // redraw an existing id
            if (model.strokes.empty())
                break;
            const InkStroke s = randomStroke(model.strokes[std::size_t(pick(rng)) % model.strokes.size()].id);
            const int i = model.find(s.id);
            record(before, store.commit(SharedInkStroke(s)));
            model.upsert(s, i);
            break;
        }
        case 2: { // an erase gesture of a few steps, ended or cancelled
            store.beginErase();
            std::vector<InkStroke> erasedHere;
            const int steps = 1 + pick(rng) % 4;
            for (int k = 0; k < steps; ++k) {
                const Point center{coordinate(rng), coordinate(rng)};
                const double radius = 1 + coordinate(rng) / 10;
                const auto expected = VectorEraser::erasingStrokes(model.strokes, center, radius);
                const auto change = store.eraseStep(center, radius);
                ASSERT_EQ(change.mutations.size(), std::size_t(expected.removedStrokeIDs.size())) << step;
                if (!expected.removedStrokeIDs.isEmpty()) {
                    for (const QString& id : expected.removedStrokeIDs)
                        model.selected.remove(id);
                    VectorEraser::removeErased(model.strokes, expected);
                    ++model.revision;
                }
            }
            if (pick(rng) % 3 == 0) {
                store.cancelErase();
                model.strokes = before;
                ++model.revision;
            } else {
                record(before, store.endErase());
            }
            break;
        }
        case 3: { // lasso then drag
            const Point c{coordinate(rng), coordinate(rng)};
            const double r = 10 + coordinate(rng) / 4;
            store.selectStrokes(
                {{c.x - r, c.y - r}, {c.x + r, c.y - r}, {c.x + r, c.y + r}, {c.x - r, c.y + r}});
            model.selected = store.selectedStrokeIDs();
            store.beginSelectionDrag();
            ++model.revision;
            const Point by{double(pick(rng) % 21 - 10), double(pick(rng) % 21 - 10)};
            store.moveSelection(by);
            const auto change = store.endSelectionDrag({}, {});
            ++model.revision;
            if (!model.selected.isEmpty() && (by.x != 0 || by.y != 0)) {
                for (auto& s : model.strokes)
                    if (model.selected.contains(s.id))
                        for (auto& sample : s.samples)
                            sample.point += by;
                ++model.revision;
            }
            record(before, change);
            break;
        }
        case 4: { // replace: delete a few strokes
            QSet<QString> removing;
            for (const auto& s : model.strokes)
                if (pick(rng) % 5 == 0)
                    removing.insert(s.id);
            const auto change = store.replace(removing, {});
            if (!removing.isEmpty()) {
                std::erase_if(model.strokes, [&](const InkStroke& s) { return removing.contains(s.id); });
                ++model.revision;
                model.selected.subtract(removing);
            }
            record(before, change);
            break;
        }
        case 5: { // undo
            if (undoable.empty())
                break;
            auto [expected, intent] = undoable.back();
            undoable.pop_back();
            store.apply(intent.undoMutations);
            model.apply(intent.undoMutations);
            ASSERT_EQ(model.strokes, expected) << "undo at step " << step;
            redoable.emplace_back(before, intent);
            break;
        }
        case 6: { // redo
            if (redoable.empty())
                break;
            auto [expected, intent] = redoable.back();
            redoable.pop_back();
            store.apply(intent.redoMutations);
            model.apply(intent.redoMutations);
            undoable.emplace_back(before, intent);
            break;
        }
        case 7: { // remote ink
            std::vector<InkMutation> remote;
            if (!model.strokes.empty() && pick(rng) % 2)
                remote.push_back(
                    InkMutation::deletion(model.strokes[std::size_t(pick(rng)) % model.strokes.size()].id));
            remote.push_back(
                InkMutation::upsert(SharedInkStroke(randomStroke()),
                                    pick(rng) % 2 ? std::optional<int>(pick(rng) % 10) : std::nullopt));
            store.apply(remote);
            model.apply(remote);
            undoable.clear();
            redoable.clear();
            break;
        }
        default: { // selection
            QSet<QString> chosen;
            for (const auto& s : model.strokes)
                if (pick(rng) % 4 == 0)
                    chosen.insert(s.id);
            chosen.insert("nobody");
            store.setSelection(chosen);
            chosen.remove("nobody");
            model.selected = chosen;
        }
        }
        expectSame(store, model, step);
    }
}

} // namespace

namespace {

// Pen-like samples along a path: uneven spacing, a slight tremor and
// drifting pressure, as a recorded stroke has them.
std::vector<StrokeGeometry::Sample> recorded(const std::function<Point(double)>& at, int count,
                                             std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    std::normal_distribution<double> tremor(0, 0.4);
    std::vector<StrokeGeometry::Sample> samples;
    double progress = 0;
    float pressure = 0.5f;
    std::int64_t t = 0;
    for (int i = 0; i < count; ++i) {
        progress = std::min(1.0, progress + (0.3 + 1.4 * unit(rng)) / count);
        const Point p = at(progress);
        pressure = std::clamp(pressure + float(unit(rng) - 0.5) * 0.1f, 0.1f, 1.0f);
        t += 4 + std::int64_t(unit(rng) * 8);
        samples.push_back({{p.x + tremor(rng), p.y + tremor(rng)}, pressure, t});
    }
    return samples;
}

TEST(InkStoreTests, RecordedLassoAndEraserPassesOverHandwriting) {
    // Three words of handwriting-like squiggles on one line, a fourth far below.
    InkStrokeList strokes;
    for (int word = 0; word < 4; ++word) {
        const Point origin{word < 3 ? word * 60.0 : 0.0, word < 3 ? 0.0 : 200.0};
        InkStroke s{QStringLiteral("word%1").arg(word),
                    recorded(
                        [&](double p) {
                            return Point{origin.x + 40 * p, origin.y + 8 * std::sin(p * 18)};
                        },
                        60, std::uint32_t(word + 1)),
                    {0, 0, 0, 1},
                    3,
                    "pen",
                    0};
        strokes.emplace_back(std::move(s));
    }
    InkStore store(strokes);

    // A hand-drawn loop around the first two words: a wobbly ellipse whose
    // end overshoots its start, as a lasso is drawn.
    std::vector<Point> lasso;
    for (const auto& s : recorded(
             [](double p) {
                 const double a = p * 2.15 * std::numbers::pi;
                 return Point{50 + 62 * std::cos(a) + 3 * std::sin(a * 5), 2 + 26 * std::sin(a)};
             },
             80, 11))
        lasso.push_back(s.point);
    EXPECT_EQ(store.selectStrokes(lasso), (QSet<QString>{"word0", "word1"}));

    // An eraser dragged across the line between the second and third word
    // at radius 6: one step per recorded sample.
    store.beginErase();
    QStringList erased;
    for (const auto& s : recorded([](double p) { return Point{115, -30 + 60 * p}; }, 40, 12))
        for (const auto& m : store.eraseStep(s.point, 6).mutations)
            erased.push_back(m.asDelete()->id);
    EXPECT_EQ(erased, QStringList{"word2"});
    const auto end = store.endErase();
    ASSERT_TRUE(end.undoIntent);
    store.apply(end.undoIntent->undoMutations);
    EXPECT_EQ(store.strokes(), strokes);
}

} // namespace
