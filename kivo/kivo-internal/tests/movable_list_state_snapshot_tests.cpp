#include "kivo-internal/state/movable_list_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <vector>

namespace kivo {
namespace {

using Unit = MovableListState::IndexUnit;
const ContainerIdx kSnapshotListIdx = ContainerIdx::from_index_and_type(4, ContainerType::MovableList);

std::vector<std::uint8_t> encode_movable_list(const MovableListState& s) {
    std::vector<std::uint8_t> out;
    s.encode_snapshot_body(out);
    return out;
}

std::expected<MovableListState, KivoError> decode_movable_list(std::span<const std::uint8_t> body) {
    auto value = MovableListState::decode_value(body);
    if (!value) {
        return std::unexpected(value.error());
    }
    return MovableListState::decode_snapshot_fast(kSnapshotListIdx, std::move(*value), {});
}

// Positions (ids, visibility, order), elements and live child containers.
std::string dump_movable_list(const MovableListState& s) {
    std::ostringstream os;
    s.inner.list.for_each([&](const ListItem& item) {
        os << item.id << (item.pointed_by ? " -> " : " hidden");
        if (item.pointed_by) {
            const auto& e = s.inner.elements.at(*item.pointed_by);
            os << *item.pointed_by << " value " << e.value << " set by " << e.value_id << " at " << e.pos;
        }
        os << "\n";
    });
    auto children = s.get_child_containers();
    std::sort(children.begin(), children.end(),
              [](const ContainerID& a, const ContainerID& b) { return a.to_string() < b.to_string(); });
    for (const auto& c : children) {
        os << c << "\n";
    }
    os << s.inner.elements.size() << " elements\n";
    return os.str();
}

void apply_local_list_op(MovableListState& s, ListOp op, PeerID peer, Counter counter, Lamport lamport) {
    ASSERT_TRUE(s.apply_local_op(
        RawOp{RawOpContent(std::move(op)), ID(peer, counter), lamport, kSnapshotListIdx}, Op{}));
}

TEST(MovableListSnapshot, EmptyStateBytes) {
    const MovableListState s(kSnapshotListIdx);
    const std::vector<std::uint8_t> expected{0x00, 0x00, 0x04, 0x03, 0x02, 0x01, 0x00, 0x02,
                                             0x00, 0x01, 0x02, 0x00, 0x01, 0x03, 0x00, 0x00,
                                             0x00, 0x02, 0x00, 0x00, 0x02, 0x00, 0x00};
    EXPECT_EQ(encode_movable_list(s), expected);
    auto back = decode_movable_list(expected);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->is_state_empty());
}

TEST(MovableListSnapshot, UneditedListStoresNoElementOrValueIds) {
    MovableListState s(kSnapshotListIdx);
    apply_local_list_op(s, ListOp(ListOp::Insert{ListSlice::from_values({"a", "b", "c"}), 0}), 9, 4, 20);
    const auto body = encode_movable_list(s);
    auto value = MovableListState::decode_value(body);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->value, KivoValue::list({"a", "b", "c"}));
    // Peer table: one peer.
    ASSERT_GE(value->rest.size(), 9u);
    EXPECT_EQ(value->rest[0], 1);
    EXPECT_EQ(value->rest[1], 9);
    // Both id tables are empty: the body ends with two empty tables.
    const std::vector<std::uint8_t> tail{0x02, 0x00, 0x00, 0x02, 0x00, 0x00};
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), body.end() - 6));
    auto back = decode_movable_list(body);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(dump_movable_list(*back), dump_movable_list(s));
}

TEST(MovableListSnapshot, MovedSetHiddenAndContainers) {
    MovableListState s(kSnapshotListIdx);
    s.inner.push_item(IdFull(1, 0, 0), std::nullopt); // hidden before the first visible one
    apply_local_list_op(s, ListOp(ListOp::Insert{ListSlice::from_values({"a", "b", "c"}), 1}), 2, 0, 5);
    const ContainerID child = ContainerID::new_normal(ID(7, 7), ContainerType::List);
    apply_local_list_op(s, ListOp(ListOp::Set{IdLp(2, 6), KivoValue(child)}), 3, 0, 10);
    // A move by diff leaves the old position hidden.
    MovableListInnerDelta d;
    d.list.insert(MovableListDeltaIds{MovableListDeltaValue(IdFull(4, 0, 11))});
    d.elements[IdLp(2, 5)] = ElementDelta{IdLp(4, 11), KivoValue(), false, std::nullopt};
    (void)s.apply_diff_and_convert(d, {{}, DiffMode::Import});
    EXPECT_EQ(s.get_value(), KivoValue::list({"a", child, "c"}));
    s.inner.push_item(IdFull(5, 0, 12), std::nullopt); // hidden at the end

    const auto body = encode_movable_list(s);
    auto back = decode_movable_list(body);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(dump_movable_list(*back), dump_movable_list(s));
    EXPECT_EQ(back->get_child_index(child), event::Index(event::Index::Seq{1}));
    EXPECT_EQ(encode_movable_list(*back), body);

    MovableListState hidden_only(kSnapshotListIdx);
    hidden_only.inner.push_item(IdFull(1, 0, 0), std::nullopt);
    auto h = decode_movable_list(encode_movable_list(hidden_only));
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(dump_movable_list(*h), dump_movable_list(hidden_only));
}

TEST(MovableListSnapshot, DecodeValueErrors) {
    for (const std::vector<std::uint8_t>& bad :
         {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{0x02, 0x01},
          std::vector<std::uint8_t>{0x80}}) {
        auto r = MovableListState::decode_value(bad);
        ASSERT_FALSE(r.has_value());
        ASSERT_NE(r.error().as<KivoError::DecodeError>(), nullptr);
        EXPECT_EQ(r.error().as<KivoError::DecodeError>()->text, "Decode list value failed");
    }
    // A value part that is not a list.
    auto r = MovableListState::decode_snapshot_fast(kSnapshotListIdx, DecodedValue{KivoValue(1), {}}, {});
    EXPECT_FALSE(r.has_value());
}

MovableListState random_state(std::mt19937& rng) {
    MovableListState s(kSnapshotListIdx);
    Counter counter = 0;
    Lamport lamport = 0;
    const int steps = 1 + int(rng() % 60);
    for (int step = 0; step < steps; ++step) {
        const std::size_t len = s.len();
        const unsigned kind = len == 0 ? 0 : rng() % 5;
        const PeerID peer = 1 + rng() % 3;
        if (kind <= 1) {
            const std::size_t u = rng() % (len + 1);
            std::vector<KivoValue> values{KivoValue(std::int64_t(step)), KivoValue("v")};
            const auto op_pos = *s.convert_index(u, Unit::User, Unit::Op);
            apply_local_list_op(s, ListOp(ListOp::Insert{ListSlice::from_values(values), op_pos}), peer,
                                counter, lamport);
            counter += 2;
            lamport += 2;
        } else if (kind == 2) {
            const std::size_t u = rng() % len;
            const auto op_pos = *s.convert_index(u, Unit::User, Unit::Op);
            apply_local_list_op(
                s, ListOp::new_del(*s.list_item_op_id_at(u, Unit::User), std::int64_t(op_pos), 1), peer,
                counter++, lamport++);
        } else if (kind == 3) {
            // A move by diff keeps the old position as a hidden one.
            const std::size_t u = rng() % len;
            const IdLp e = s.element_at(u, Unit::User)->first;
            MovableListInnerDelta d;
            d.list.retain(rng() % (s.inner.len(Unit::Op) + 1));
            d.list.insert(MovableListDeltaIds{MovableListDeltaValue(IdFull(peer, counter, lamport))});
            d.elements[e] = ElementDelta{IdLp(peer, lamport), KivoValue(), false, std::nullopt};
            (void)s.apply_diff_and_convert(d, {{}, DiffMode::Linear});
            ++counter;
            ++lamport;
        } else {
            const std::size_t u = rng() % len;
            const IdLp e = s.element_at(u, Unit::User)->first;
            const KivoValue v =
                rng() % 2 ? KivoValue(ContainerID::new_normal(ID(peer, counter), ContainerType::Map))
                          : KivoValue(std::int64_t(step));
            apply_local_list_op(s, ListOp(ListOp::Set{e, v}), peer, counter++, lamport++);
        }
    }
    return s;
}

TEST(MovableListSnapshot, RandomRoundTrips) {
    for (unsigned seed = 1; seed <= 25; ++seed) {
        std::mt19937 rng(seed);
        const MovableListState s = random_state(rng);
        const auto body = encode_movable_list(s);
        auto back = decode_movable_list(body);
        ASSERT_TRUE(back.has_value()) << "seed=" << seed << " " << back.error();
        EXPECT_EQ(dump_movable_list(*back), dump_movable_list(s)) << "seed=" << seed;
        EXPECT_EQ(encode_movable_list(*back), body) << "seed=" << seed;
    }
}

// Mutated bodies: an error or a consistent state, never a crash or a hang.
TEST(MovableListSnapshot, MutatedBodiesAreRefusedOrValid) {
    std::mt19937 rng(7);
    std::size_t refused = 0;
    for (unsigned round = 0; round < 300; ++round) {
        std::mt19937 state_rng(round % 9 + 1);
        auto body = encode_movable_list(random_state(state_rng));
        const unsigned edits = 1 + rng() % 3;
        for (unsigned e = 0; e < edits; ++e) {
            switch (rng() % 3) {
            case 0:
                body[rng() % body.size()] = std::uint8_t(rng());
                break;
            case 1:
                body.resize(rng() % body.size());
                break;
            default:
                body.insert(body.begin() + std::ptrdiff_t(rng() % (body.size() + 1)), std::uint8_t(rng()));
                break;
            }
            if (body.empty()) {
                body.push_back(0);
            }
        }
        auto back = decode_movable_list(body);
        if (!back) {
            ++refused;
            continue;
        }
        EXPECT_EQ(back->len(), back->inner.elements.size()) << "round=" << round;
        auto again = decode_movable_list(encode_movable_list(*back));
        ASSERT_TRUE(again.has_value()) << "round=" << round;
        EXPECT_EQ(dump_movable_list(*again), dump_movable_list(*back)) << "round=" << round;
    }
    EXPECT_GT(refused, 0u);
}

} // namespace
} // namespace kivo
