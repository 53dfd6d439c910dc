#include "InkTestSupport.h"
#include "VornCore/Ink/InkSyncContract.h"
#include "VornCore/JSON/JSONCoder.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace vorn;
using vorn::testing::makeStroke;
using Contract = InkSyncContract;

InkStroke contractStroke(const QString& id, std::int64_t createdAtMs = 1, double width = 2) {
    InkStroke s = makeStroke(id, {{0, 0}, {5, 5}}, width, 0.5f);
    s.createdAtMs = createdAtMs;
    return s;
}

Contract::Operation contractUpsert(const InkStroke& s, std::optional<int> at = std::nullopt) {
    return Contract::Upsert{SharedInkStroke(s), at};
}

Contract::Operation contractDeletion(const QString& id, std::int64_t at) {
    return Contract::Delete{id, at};
}

const JSONEncoder encoder({}, JSONDateStrategy::iso8601);
const JSONDecoder decoder(JSONDateStrategy::iso8601);

TEST(InkSyncContractTests, UpsertPlacesByIndexAndRevivesTombstones) {
    Contract c = Contract::fromSnapshot({contractStroke("a"), contractStroke("b")});
    c.apply(contractUpsert(contractStroke("n")));
    EXPECT_EQ(c.strokeOrder, vorn::testing::idList({"a", "b", "n"}));
    c.apply(contractUpsert(contractStroke("z"), 0));
    EXPECT_EQ(c.strokeOrder, vorn::testing::idList({"z", "a", "b", "n"}));
    c.apply(contractUpsert(contractStroke("y"), 99));
    c.apply(contractUpsert(contractStroke("x"), -3));
    EXPECT_EQ(c.strokeOrder, vorn::testing::idList({"x", "z", "a", "b", "n", "y"}));
    // An existing stroke is removed first, then inserted into the shorter list.
    c.apply(contractUpsert(contractStroke("n"), 1));
    EXPECT_EQ(c.strokeOrder, vorn::testing::idList({"x", "n", "z", "a", "b", "y"}));
    // Without an index an existing stroke moves to the end.
    c.apply(contractUpsert(contractStroke("x")));
    EXPECT_EQ(c.strokeOrder.back(), "x");

    c.apply(contractDeletion("a", 50));
    EXPECT_TRUE(c.tombstones.contains("a"));
    EXPECT_FALSE(c.strokes.contains("a"));
    c.apply(contractUpsert(contractStroke("a")));
    EXPECT_FALSE(c.tombstones.contains("a"));
    EXPECT_EQ(c.strokeOrder.back(), "a");
}

TEST(InkSyncContractTests, DeleteAndDiscard) {
    Contract c;
    c.apply(contractDeletion("ghost", 10));
    EXPECT_EQ(c.tombstones.at("ghost"), (Contract::Tombstone{"ghost", 10}));
    // A second delete replaces the time, even with an earlier one.
    c.apply(contractDeletion("ghost", 4));
    EXPECT_EQ(c.tombstones.at("ghost").deletedAtMs, 4);
    c.discardUnpublishedStroke("ghost");
    EXPECT_EQ(c, Contract{});
    c.discardUnpublishedStroke("unknown");
    EXPECT_EQ(c, Contract{});

    c.apply(contractUpsert(contractStroke("s")));
    c.discardUnpublishedStroke("s");
    EXPECT_EQ(c, Contract{});
}

TEST(InkSyncContractTests, BuildingFromPartsNormalisesTheOrder) {
    std::map<QString, Contract::StrokeRecord> records;
    for (const char* id : {"a", "b", "c", "d"})
        records.emplace(id, Contract::StrokeRecord::from(contractStroke(id)));
    const Contract c(records, vorn::testing::idList({"b", "a", "b", "x"}), {{"d", {"d", 1}}});
    EXPECT_EQ(c.strokeOrder, vorn::testing::idList({"b", "a", "c"}));
    EXPECT_EQ(c.inkStrokes().size(), 3u);
    EXPECT_TRUE(c.strokes.contains("d")); // kept, never listed
}

TEST(InkSyncContractTests, SnapshotsAddAndReplaceButNeverDelete) {
    InkStroke first = contractStroke("a", 1, 2), second = contractStroke("a", 1, 9);
    Contract c = Contract::fromSnapshot({first, contractStroke("b"), second});
    EXPECT_EQ(c.strokeOrder, vorn::testing::idList({"a", "b"}));
    EXPECT_EQ(c.strokes.at("a").width, 2);

    c.apply(contractUpsert(contractStroke("old")));
    c.apply(contractDeletion("gone", 3));
    c.applySnapshot({contractStroke("b"), contractStroke("gone"), contractStroke("new")});
    EXPECT_EQ(c.strokeOrder, vorn::testing::idList({"b", "gone", "new", "a", "old"}));
    EXPECT_FALSE(c.tombstones.contains("gone"));
}

TEST(InkSyncContractTests, SampleTimesRunAsANonDecreasingMaximumFromZero) {
    InkStroke s = makeStroke("t", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
    const std::optional<std::int64_t> times[] = {std::nullopt, 5, 3, std::nullopt, 9};
    for (std::size_t i = 0; i < 5; ++i)
        s.samples[i].tMs = times[i];
    s.samples[1].azimuth = 0.5;
    const auto record = Contract::StrokeRecord::from(s);
    std::vector<std::int64_t> stored;
    for (const auto& r : record.samples)
        stored.push_back(r.tMs);
    EXPECT_EQ(stored, (std::vector<std::int64_t>{0, 5, 5, 5, 9}));

    s.samples[0].tMs = -4;
    EXPECT_EQ(Contract::StrokeRecord::from(s).samples[0].tMs, 0);

    // Back to a stroke: everything but the times survives.
    const InkStroke back = record.inkStroke();
    EXPECT_EQ(back.id, s.id);
    EXPECT_EQ(back.width, s.width);
    EXPECT_EQ(back.toolType, s.toolType);
    EXPECT_EQ(back.samples[1].azimuth, 0.5);
    EXPECT_EQ(back.samples[3].tMs, 5);
}

TEST(InkSyncContractTests, MergeRules) {
    // A larger createdAtMs wins.
    Contract local = Contract::fromSnapshot({contractStroke("a", 1)});
    local.merge(Contract::fromSnapshot({contractStroke("a", 2, 7)}));
    EXPECT_EQ(local.strokes.at("a").width, 7);

    // A tombstone wins whatever the times.
    Contract alive = Contract::fromSnapshot({contractStroke("a", 1'000'000)});
    Contract dead;
    dead.apply(contractDeletion("a", 5));
    alive.merge(dead);
    EXPECT_TRUE(alive.strokes.empty());
    EXPECT_TRUE(alive.strokeOrder.empty());
    EXPECT_EQ(alive.tombstones.at("a").deletedAtMs, 5);

    // Equal createdAtMs: the same record whichever side merges.
    Contract x = Contract::fromSnapshot({contractStroke("a", 1, 3)}),
             y = Contract::fromSnapshot({contractStroke("a", 1, 4)});
    Contract xy = x, yx = y;
    xy.merge(y);
    yx.merge(x);
    EXPECT_EQ(xy, yx);

    // Order by the smaller position on either side, then by identifier.
    Contract l = Contract::fromSnapshot({contractStroke("a"), contractStroke("b"), contractStroke("c")});
    l.merge(Contract::fromSnapshot({contractStroke("x"), contractStroke("a")}));
    EXPECT_EQ(l.strokeOrder, vorn::testing::idList({"a", "x", "b", "c"}));

    // Later deletion time wins; so does the remote's identifier text on a tie.
    Contract t1, t2;
    t1.apply(contractDeletion("a", 5));
    t2.apply(contractDeletion("a", 9));
    t1.merge(t2);
    EXPECT_EQ(t1.tombstones.at("a").deletedAtMs, 9);

    Contract self = l;
    self.merge(l);
    EXPECT_EQ(self, l);
}

// Random pairs of contracts built from one pool of strokes: merging is
// commutative (both sides end equal) and idempotent.
TEST(InkSyncContractTests, MergeIsCommutativeAndIdempotentOnRandomPairs) {
    std::mt19937 rng(21);
    const auto randomContract = [&](std::uniform_int_distribution<int>& pick) {
        Contract c;
        const int steps = pick(rng) % 12;
        for (int i = 0; i < steps; ++i) {
            const QString id = QString::number(pick(rng) % 8);
            switch (pick(rng) % 4) {
            case 0:
            case 1:
                c.apply(contractUpsert(contractStroke(id, pick(rng) % 3, 1 + pick(rng) % 3),
                                       pick(rng) % 2 ? std::optional<int>(pick(rng) % 5) : std::nullopt));
                break;
            case 2:
                c.apply(contractDeletion(id, pick(rng) % 4));
                break;
            default:
                c.applySnapshot({contractStroke(id, pick(rng) % 3, 1 + pick(rng) % 3)});
            }
        }
        return c;
    };
    std::uniform_int_distribution<int> pick(0, 1000);
    for (int round = 0; round < 500; ++round) {
        const Contract a = randomContract(pick), b = randomContract(pick);
        Contract ab = a, ba = b;
        ab.merge(b);
        ba.merge(a);
        ASSERT_EQ(ab.strokes, ba.strokes) << "round " << round;
        ASSERT_EQ(ab.tombstones, ba.tombstones) << "round " << round;
        ASSERT_EQ(ab.strokeOrder, ba.strokeOrder) << "round " << round;
        // Merging with itself, or with an equal copy, changes nothing.
        Contract self = ab;
        self.merge(ab);
        ASSERT_EQ(self, ab) << "round " << round;
        self.merge(ba);
        ASSERT_EQ(self, ab) << "round " << round;
        // Records and deletions absorb a repeated merge; the order is a
        // rank of positions and may shift when merged with b once more.
        Contract again = ab;
        again.merge(b);
        ASSERT_EQ(again.strokes, ab.strokes) << "round " << round;
        ASSERT_EQ(again.tombstones, ab.tombstones) << "round " << round;
        // Invariants hold after a merge.
        std::set<QString> listed(ab.strokeOrder.begin(), ab.strokeOrder.end());
        ASSERT_EQ(listed.size(), ab.strokeOrder.size());
        for (const auto& [id, record] : ab.strokes)
            ASSERT_TRUE(listed.contains(id) && !ab.tombstones.contains(id));
    }
}

TEST(InkSyncContractTests, JSONRoundTripAndReading) {
    InkStroke s = contractStroke("a");
    s.samples[0].azimuth = 1.25;
    Contract c = Contract::fromSnapshot({s, contractStroke("b")});
    c.apply(contractDeletion("z", 77));
    const auto bytes = encoder.encode(c);
    ASSERT_TRUE(bytes);
    EXPECT_NE(bytes->find("\"tombstones\":{\"z\":{\"deletedAtMs\":77,\"strokeID\":\"z\"}}"),
              std::string::npos);
    EXPECT_EQ(bytes->find("altitude"), std::string::npos);
    const auto back = decoder.decode<Contract>(*bytes);
    ASSERT_TRUE(back) << back.error().debugDescription;
    EXPECT_EQ(*back, c);

    // An order naming an unknown identifier loses it; unknown keys are ignored.
    const auto loose =
        decoder.decode<Contract>(R"({"strokes":{},"strokeOrder":["nobody"],"tombstones":{},"extra":1})");
    ASSERT_TRUE(loose);
    EXPECT_TRUE(loose->strokeOrder.empty());

    struct Bad {
        const char* json;
        JSONError::Kind kind;
    } bad[] = {
        {R"({"strokes":{},"strokeOrder":[]})", JSONError::Kind::keyNotFound},
        {R"({"strokes":[],"strokeOrder":[],"tombstones":{}})", JSONError::Kind::typeMismatch},
        {R"({"strokes":{"a":{"id":"a"}},"strokeOrder":[],"tombstones":{}})", JSONError::Kind::keyNotFound},
        {R"({"strokes":{},"strokeOrder":[],"tombstones":{"a":{"strokeID":"a","deletedAtMs":"x"}}})",
         JSONError::Kind::typeMismatch},
        {R"(not json)", JSONError::Kind::dataCorrupted},
    };
    for (const auto& b : bad) {
        const auto result = decoder.decode<Contract>(b.json);
        ASSERT_FALSE(result) << b.json;
        EXPECT_EQ(result.error().kind, b.kind) << b.json;
    }
    // A non-finite number cannot be written.
    Contract nan = Contract::fromSnapshot({contractStroke("n", 1, std::nan(""))});
    EXPECT_FALSE(encoder.encode(nan));
    EXPECT_EQ(canonicalJSON(nan.strokes.at("n")), "");
}

} // namespace
