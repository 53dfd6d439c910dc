#include "kivo-internal/diff_calc/diff_calc.h"
#include "kivo-internal/diff_calc/diff_calc_support.h"

#include "kivo-common/internal_error.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kivo {
namespace {

struct NonEmpty final : InternalDiff {
    bool is_empty() const override { return false; }
};

struct Applied {
    ContainerIdx container;
    Counter counter;
    bool with_vv;
    bool operator==(const Applied&) const = default;
};

// Records what it is fed; its diff is non-empty when it got operations.
class Recorder final : public ContainerDiffCalculator {
public:
    Recorder(ContainerIdx idx, std::vector<Applied>* log, std::optional<ContainerID> child)
        : idx_(idx), log_(log), child_(std::move(child)) {}
    void start_tracking(const OpLog&, const VersionVector&, DiffCalcMode) override { ++starts; }
    void apply_change(const OpLog&, const RichOp& op, const VersionVector* vv) override {
        log_->push_back({idx_, op.op.counter, vv != nullptr});
        ++applied_;
    }
    std::pair<std::shared_ptr<const InternalDiff>, DiffCalcMode>
    calculate_diff(const OpLog&, const VersionVector&, const VersionVector&,
                   const RegisterNewContainer& on_new) override {
        if (child_) {
            on_new(*child_);
        }
        std::shared_ptr<const InternalDiff> diff;
        if (applied_ > 0) {
            diff = std::make_shared<NonEmpty>();
        }
        applied_ = 0;
        return {diff, DiffCalcMode::Checkout};
    }
    void finish_this_round() override {}
    int starts = 0;

private:
    ContainerIdx idx_;
    std::vector<Applied>* log_;
    std::optional<ContainerID> child_;
    int applied_ = 0;
};

struct Fixture {
    OpLog oplog;
    ContainerIdx map = oplog.arena().register_container(ContainerID::new_root("m", ContainerType::Map));
    ContainerIdx other = oplog.arena().register_container(ContainerID::new_root("o", ContainerType::Map));
    std::vector<Applied> log;
    std::optional<ContainerID> child;

    Fixture() {
        oplog.arena().set_parent(map, std::nullopt);
        oplog.arena().set_parent(other, std::nullopt);
    }

    Op set(Counter counter, ContainerIdx c) {
        return Op{counter, c, InnerContent{MapSet{InternalString("k"), KivoValue(std::int64_t(counter))}}};
    }
    void commit(PeerID peer, Counter counter, Frontiers deps, std::vector<Op> ops) {
        Change c;
        c.id = ID(peer, counter);
        c.lamport = oplog.dag().next_lamport_of_frontiers(deps);
        c.deps = std::move(deps);
        // Far apart in time, so the store keeps the changes apart.
        c.timestamp = std::int64_t(counter) * 10'000;
        for (Op& op : ops) {
            c.ops.push(std::move(op));
        }
        oplog.insert_new_change(std::move(c), false);
    }
    DiffCalculator calculator(bool persist) {
        return DiffCalculator(persist, [this](ContainerIdx idx) {
            return std::make_unique<Recorder>(idx, &log, idx == map ? child : std::nullopt);
        });
    }
};

TEST(DiffCalculator, EqualVersionsGiveNothing) {
    Fixture f;
    f.commit(1, 0, Frontiers(), {f.set(0, f.map)});
    auto calc = f.calculator(true);
    auto [diffs, mode] = calc.calc_diff_internal(f.oplog, f.oplog.vv(), f.oplog.frontiers(), f.oplog.vv(),
                                                 f.oplog.frontiers());
    EXPECT_TRUE(diffs.empty());
    EXPECT_EQ(mode, DiffCalcMode::Linear);
    EXPECT_TRUE(f.log.empty());
}

TEST(DiffCalculator, OneChainReplaysEveryOpOnceInOrder) {
    Fixture f;
    f.commit(1, 0, Frontiers(), {f.set(0, f.map), f.set(1, f.map), f.set(2, f.other)});
    f.commit(1, 3, Frontiers(ID(1, 2)), {f.set(3, f.map)});
    auto calc = f.calculator(false);
    auto [diffs, mode] =
        calc.calc_diff_internal(f.oplog, VersionVector{}, Frontiers(), f.oplog.vv(), f.oplog.frontiers());
    EXPECT_EQ(mode, DiffCalcMode::Linear);
    // Only the first op of a container in a change gets the version vector.
    EXPECT_EQ(f.log, (std::vector<Applied>{
                         {f.map, 0, true}, {f.map, 1, false}, {f.other, 2, true}, {f.map, 3, true}}));
    EXPECT_EQ(diffs.size(), 2u);
    for (const ContainerDiffResult& d : diffs) {
        EXPECT_EQ(d.depth, 1u);
        EXPECT_FALSE(d.bring_back);
    }
    // A once-mode calculator serves one call.
    EXPECT_THROW((void)calc.calc_diff_internal(f.oplog, VersionVector{}, Frontiers(), f.oplog.vv(),
                                               f.oplog.frontiers()),
                 InternalError);
}

TEST(DiffCalculator, WindowBetweenVersionsAndFilter) {
    Fixture f;
    f.commit(1, 0, Frontiers(), {f.set(0, f.map)});
    f.commit(2, 0, Frontiers(ID(1, 0)), {f.set(0, f.other)});
    f.commit(1, 1, Frontiers(ID(1, 0)), {f.set(1, f.map)});
    auto calc = f.calculator(true);
    const VersionVector before{{1, 1}};
    auto [diffs, mode] =
        calc.calc_diff_internal(f.oplog, before, Frontiers(ID(1, 0)), f.oplog.vv(), f.oplog.frontiers());
    EXPECT_EQ(f.log.size(), 2u); // only what lies after the shared ancestor
    EXPECT_EQ(mode, DiffCalcMode::Import);
    f.log.clear();
    auto filtered = calc.calc_diff_internal(f.oplog, before, Frontiers(ID(1, 0)), f.oplog.vv(),
                                            f.oplog.frontiers(), [](ContainerIdx) { return false; });
    EXPECT_TRUE(filtered.first.empty());
    EXPECT_TRUE(f.log.empty());
}

TEST(DiffCalculator, CreatedChildIsBroughtBack) {
    Fixture f;
    f.child = ContainerID::new_normal(ID(1, 0), ContainerType::List);
    f.commit(1, 0, Frontiers(), {f.set(0, f.map)});
    auto calc = f.calculator(true);
    auto [diffs, mode] =
        calc.calc_diff_internal(f.oplog, VersionVector{}, Frontiers(), f.oplog.vv(), f.oplog.frontiers());
    ASSERT_EQ(diffs.size(), 2u);
    auto child =
        std::find_if(diffs.begin(), diffs.end(), [](const ContainerDiffResult& d) { return d.bring_back; });
    ASSERT_NE(child, diffs.end());
    EXPECT_EQ(child->diff, nullptr);
    EXPECT_EQ(child->depth, 2u);
    EXPECT_EQ(child->idx, f.oplog.arena().register_container(*f.child));
}

TEST(DiffCalculator, RegisterNewContainerDepth) {
    SharedArena arena;
    BringBack bb;
    const ContainerID id = ContainerID::new_normal(ID(1, 0), ContainerType::Map);
    (void)register_new_container(bb, std::uint16_t(65535), arena, id);
    EXPECT_EQ(bb.depths.at(id), std::nullopt);
    (void)register_new_container(bb, std::uint16_t(3), arena, id);
    EXPECT_EQ(bb.depths.at(id), 4u);
    (void)register_new_container(bb, std::nullopt, arena, id);
    EXPECT_EQ(bb.depths.at(id), std::nullopt);
    EXPECT_EQ(bb.ids.size(), 1u);
}

TEST(DiffCalcSupport, CalculatorKindByTypeCode) {
    const std::vector<std::pair<ContainerType, CalculatorKind>> rows = {
        {ContainerType::Map, CalculatorKind::Map},
        {ContainerType::List, CalculatorKind::List},
        {ContainerType::Text, CalculatorKind::RichText},
        {ContainerType::Tree, CalculatorKind::Tree},
        {ContainerType::MovableList, CalculatorKind::MovableList},
        {ContainerType::Counter, CalculatorKind::Counter},
        {ContainerType::Unknown(3), CalculatorKind::Unknown},
    };
    for (const auto& [type, kind] : rows) {
        EXPECT_EQ(calculator_kind_for(ContainerIdx::from_index_and_type(7, type)), kind);
    }
    EXPECT_EQ(calculator_kind_for(ContainerIdx::from_raw(9u << 27)), CalculatorKind::Unknown);
    // Every code past the known kinds, the unknown-container codes from 16
    // up included, whatever the position bits hold.
    for (std::uint32_t code = 6; code < 32; ++code) {
        EXPECT_EQ(calculator_kind_for(ContainerIdx::from_raw(code << 27)), CalculatorKind::Unknown) << code;
        EXPECT_EQ(calculator_kind_for(ContainerIdx::from_raw((code << 27) | 0x7FFFFFFu)),
                  CalculatorKind::Unknown)
            << code;
    }
    EXPECT_EQ(calculator_kind_for(ContainerIdx::from_raw(0x7FFFFFFu)), CalculatorKind::Map);
}

TEST(DiffCalcSupport, MapHistoryEntryOrder) {
    const ContainerIdx c = ContainerIdx::from_index_and_type(1, ContainerType::Map);
    const MapHistoryCacheEntry a{c, 2, 5, 9, 100};
    const MapHistoryCacheEntry b{c, 2, 5, 3, 1};
    const MapHistoryCacheEntry later{c, 2, 6, 1, 0};
    EXPECT_LT(b, a); // equal Lamport times: by peer
    EXPECT_LT(a, later);
    EXPECT_EQ(a, (MapHistoryCacheEntry{c, 2, 5, 9, 7})); // the value takes no part
    EXPECT_LT((MapHistoryCacheEntry{c, 1, 9, 9, 0}), a);
    // Every field compares unsigned, the container first.
    EXPECT_LT(a, (MapHistoryCacheEntry{c, 2, 5, ~PeerID(0), 0}));
    EXPECT_LT(later, (MapHistoryCacheEntry{ContainerIdx::from_raw(0x80000000u), 0, 0, 0, 0}));
    EXPECT_LT((MapHistoryCacheEntry{c, 0x7FFFFFFFu, 9, 9, 0}),
              (MapHistoryCacheEntry{c, 0x80000000u, 0, 0, 0}));
}

} // namespace
} // namespace kivo
