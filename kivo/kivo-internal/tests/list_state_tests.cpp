#include "kivo-internal/state/list_state.h"

#include "kivo-internal/shared_arena.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace kivo {
namespace {

const ContainerIdx kListIdx = ContainerIdx::from_raw(1u << 27);

RawOp list_insert_op(std::size_t pos, std::vector<KivoValue> values, ID id, Lamport lamport) {
    return RawOp{RawOpContent(ListOp(ListOp::Insert{ListSlice::from_values(std::move(values)), pos})), id,
                 lamport, kListIdx};
}

RawOp delete_op(std::int64_t pos, std::int64_t len, ID id) {
    return RawOp{RawOpContent(ListOp::new_del(ID(1, 0), pos, len)), id, 0, kListIdx};
}

KivoValue num(std::int64_t n) {
    return KivoValue(n);
}

ContainerID list_child(Counter c) {
    return ContainerID::new_normal(ID(3, c), ContainerType::Map);
}

std::vector<KivoValue> nums(std::initializer_list<std::int64_t> ns) {
    std::vector<KivoValue> out;
    for (auto n : ns) {
        out.push_back(num(n));
    }
    return out;
}

TEST(ListState, InsertBatchAdvancesCounterAndLamport) {
    ListState s(kListIdx);
    ASSERT_TRUE(s.apply_local_op(list_insert_op(0, nums({1, 2, 3}), ID(7, 10), 20), Op{}).has_value());
    auto elems = s.iter_with_id();
    ASSERT_EQ(elems.size(), 3u);
    EXPECT_EQ(elems[0].id, IdFull(7, 10, 20));
    EXPECT_EQ(elems[1].id, IdFull(7, 11, 21));
    EXPECT_EQ(elems[2].id, IdFull(7, 12, 22));
    EXPECT_EQ(s.get_index_of_id(ID(7, 11)), 1u);
    EXPECT_EQ(s.get_index_of_id(ID(7, 13)), std::nullopt);
    EXPECT_EQ(s.get_id_at(2), IdFull(7, 12, 22));
    EXPECT_EQ(s.get(3), std::nullopt);
}

TEST(ListState, DeleteSpansBothDirections) {
    const struct {
        std::int64_t pos, len;
        std::vector<std::int64_t> left;
    } cases[] = {
        {5, -2, {0, 1, 2, 3, 6, 7}},    {5, 2, {0, 1, 2, 3, 4, 7}},
        {5, -1, {0, 1, 2, 3, 4, 6, 7}}, {0, 8, {}},
        {7, 1, {0, 1, 2, 3, 4, 5, 6}},  {7, -8, {}},
    };
    for (const auto& c : cases) {
        ListState s(kListIdx);
        (void)s.apply_local_op(list_insert_op(0, nums({0, 1, 2, 3, 4, 5, 6, 7}), ID(1, 0), 0), Op{});
        ASSERT_TRUE(s.apply_local_op(delete_op(c.pos, c.len, ID(1, 8)), Op{}).has_value());
        std::vector<KivoValue> want;
        for (auto n : c.left) {
            want.push_back(num(n));
        }
        EXPECT_EQ(s.iter(), want) << c.pos << " " << c.len;
    }
}

TEST(ListState, ChildContainersFollowTheirElements) {
    ListState s(kListIdx);
    (void)s.apply_local_op(
        list_insert_op(0, {num(1), KivoValue(list_child(1)), num(2), KivoValue(list_child(2))}, ID(1, 0), 0),
        Op{});
    EXPECT_TRUE(s.contains_child(list_child(1)));
    EXPECT_EQ(s.get_child_container_index(list_child(2)), 3u);
    ASSERT_TRUE(s.get_child_index(list_child(1)).has_value());
    EXPECT_EQ(s.get_child_index(list_child(1))->as_seq()->pos, 1u);
    EXPECT_EQ(s.get_child_containers(), (std::vector<ContainerID>{list_child(1), list_child(2)}));
    s.insert(0, num(9), IdFull(2, 0, 9));
    EXPECT_EQ(s.get_child_container_index(list_child(2)), 4u);

    auto r = s.apply_local_op(delete_op(1, 3, ID(1, 4)), Op{});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->deleted_containers, std::vector<ContainerID>{list_child(1)});
    EXPECT_FALSE(s.contains_child(list_child(1)));
    EXPECT_EQ(s.get_child_container_index(list_child(1)), std::nullopt);
    EXPECT_EQ(s.get_child_container_index(list_child(2)), 1u);
    r = s.apply_local_op(delete_op(1, 1, ID(1, 7)), Op{});
    EXPECT_EQ(r->deleted_containers, std::vector<ContainerID>{list_child(2)});
    EXPECT_TRUE(s.get_child_containers().empty());
}

TEST(ListState, DiffInsertsComeInGroupsOfEight) {
    SharedArena arena;
    std::vector<KivoValue> values;
    for (int i = 0; i < 20; ++i) {
        values.push_back(num(i));
    }
    values[5] = KivoValue(list_child(5));
    const auto [start, end] = arena.alloc_values(values);
    ListState s(kListIdx);
    s.push(num(100), IdFull(9, 0, 0));
    ListInternalDiff diff;
    diff.delta.retain(1);
    diff.delta.push(delta::DeltaItem<SliceWithId, delta::NoAttr>::insert(
        SliceWithId{SliceRange{std::uint32_t(start), std::uint32_t(end)}, IdFull(4, 0, 3), std::nullopt}));
    DiffApplyContext ctx{DocRef{&arena, {}}, DiffMode::Import};
    Diff event = s.apply_diff_and_convert(diff, ctx);
    const auto& list = std::get<ListDiff>(event.v);
    ASSERT_EQ(list.items.size(), 4u);
    EXPECT_EQ(list.items[0], (ListDiffItem{ListDiffItem::Retain{1}}));
    std::vector<std::size_t> sizes;
    for (std::size_t i = 1; i < 4; ++i) {
        sizes.push_back(std::get<ListDiffItem::Replace>(list.items[i].v).values.size());
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{8, 8, 4}));
    const auto& first = std::get<ListDiffItem::Replace>(list.items[1].v).values;
    // Without a document a child container stays its container value.
    EXPECT_EQ(first[5], ValueOrHandler(KivoValue(list_child(5))));
    EXPECT_EQ(s.len(), 21u);
    EXPECT_EQ(s.get_id_at(20), IdFull(4, 19, 22));
    EXPECT_TRUE(s.contains_child(list_child(5)));

    // A delete after a retain; apply_diff leaves the same value.
    ListState twin = s.fork(Configure{});
    ListInternalDiff del;
    del.delta.retain(2);
    del.delta.push(delta::DeltaItem<SliceWithId, delta::NoAttr>::del(10));
    Diff d2 = s.apply_diff_and_convert(del, ctx);
    twin.apply_diff(del, ctx);
    EXPECT_EQ(s.get_value(), twin.get_value());
    EXPECT_EQ(std::get<ListDiff>(d2.v), ListDiff().retain(2).replace({}, 10));
    EXPECT_FALSE(s.contains_child(list_child(5)));
    EXPECT_EQ(s.len(), 11u);

    // to_diff gives the whole list in groups of eight.
    Diff whole = s.to_diff(DocRef{&arena, {}});
    const auto& w = std::get<ListDiff>(whole.v);
    ASSERT_EQ(w.items.size(), 2u);
    EXPECT_EQ(std::get<ListDiffItem::Replace>(w.items[0].v).values.size(), 8u);
    EXPECT_EQ(std::get<ListDiffItem::Replace>(w.items[1].v).values.size(), 3u);
}

TEST(ListState, EmptinessAndForkIndependence) {
    ListState s(kListIdx);
    EXPECT_TRUE(s.is_state_empty());
    s.push(KivoValue(list_child(1)), IdFull(1, 0, 0));
    EXPECT_FALSE(s.is_state_empty());
    ListState f = s.fork(Configure{});
    f.push(num(2), IdFull(1, 1, 1));
    (void)s.delete_at(0);
    EXPECT_TRUE(s.is_state_empty());
    EXPECT_FALSE(s.contains_child(list_child(1)));
    EXPECT_TRUE(f.contains_child(list_child(1)));
    EXPECT_EQ(f.get_value(), KivoValue(std::vector<KivoValue>{KivoValue(list_child(1)), num(2)}));
}

// Random edits against a vector model: values, ids and child positions.
TEST(ListState, RandomEditsMatchVectorModel) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
        std::mt19937 rng(seed);
        ListState s(kListIdx);
        std::vector<ListStateElem> model;
        Counter counter = 0;
        for (int step = 0; step < 400; ++step) {
            const bool insert = model.empty() || rng() % 3 != 0;
            if (insert) {
                const std::size_t pos = rng() % (model.size() + 1);
                const std::size_t n = 1 + rng() % 5;
                std::vector<KivoValue> values;
                for (std::size_t k = 0; k < n; ++k) {
                    values.push_back(rng() % 5 == 0 ? KivoValue(list_child(counter + Counter(k)))
                                                    : num(counter + k));
                }
                const PeerID peer = 1 + rng() % 3;
                (void)s.apply_local_op(list_insert_op(pos, values, ID(peer, counter), Lamport(counter + 5)),
                                       Op{});
                for (std::size_t k = 0; k < n; ++k) {
                    model.insert(model.begin() + std::ptrdiff_t(pos + k),
                                 ListStateElem{values[k],
                                               IdFull(peer, counter + Counter(k), Lamport(counter + 5 + k))});
                }
                counter += Counter(n);
            } else {
                const std::size_t start = rng() % model.size();
                const std::size_t n = 1 + rng() % std::min<std::size_t>(6, model.size() - start);
                const bool backward = rng() % 2 == 0;
                auto r =
                    backward
                        ? s.apply_local_op(delete_op(std::int64_t(start + n - 1), -std::int64_t(n), ID(1, 0)),
                                           Op{})
                        : s.apply_local_op(delete_op(std::int64_t(start), std::int64_t(n), ID(1, 0)), Op{});
                std::vector<ContainerID> want;
                for (std::size_t k = start; k < start + n; ++k) {
                    if (const ContainerID* id = model[k].value.as_container()) {
                        want.push_back(*id);
                    }
                }
                EXPECT_EQ(r->deleted_containers, want) << "seed=" << seed;
                model.erase(model.begin() + std::ptrdiff_t(start), model.begin() + std::ptrdiff_t(start + n));
            }
        }
        ASSERT_EQ(s.iter_with_id(), model) << "seed=" << seed;
        for (std::size_t i = 0; i < model.size(); ++i) {
            if (const ContainerID* id = model[i].value.as_container()) {
                EXPECT_EQ(s.get_child_container_index(*id), i) << "seed=" << seed;
            }
        }
    }
}

std::vector<std::uint8_t> encode_list_state(ListState& s) {
    std::vector<std::uint8_t> out;
    s.encode_snapshot_body(out);
    return out;
}

std::expected<ListState, KivoError> decode_list_state(std::span<const std::uint8_t> body) {
    auto v = ListState::decode_value(body);
    if (!v) {
        return std::unexpected(v.error());
    }
    return ListState::decode_snapshot_fast(kListIdx, std::move(*v), StateDecodeContext{});
}

TEST(ListState, SnapshotRoundTripKeepsIds) {
    ListState s(kListIdx);
    s.insert_batch(0, nums({1, 2, 3}), IdFull(0xFFFFFFFFFFFFFFFEull, 0, 7));
    const std::vector<KivoValue> mixed = {KivoValue(list_child(4)), num(5)};
    s.insert_batch(1, mixed, IdFull(2, 100, 3));
    s.insert_batch(5, nums({6}), IdFull(3, 2147483647, 0));
    s.insert_batch(0, nums({0}), IdFull(2, -3, 4294967295u));
    const auto body = encode_list_state(s);
    auto back = decode_list_state(body);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->iter_with_id(), s.iter_with_id());
    EXPECT_EQ(back->get_child_container_index(list_child(4)), 2u);
    EXPECT_EQ(encode_list_state(*back), body);
    // The peer table lists peers in order of first appearance.
    auto v = ListState::decode_value(body);
    ASSERT_TRUE(v.has_value());
    ASSERT_GE(v->rest.size(), 25u);
    EXPECT_EQ(v->rest[0], 3);
    EXPECT_EQ(v->rest[1], 2); // peer 2 comes first (the element at 0)

    ListState empty(kListIdx);
    auto e = decode_list_state(encode_list_state(empty));
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(e->is_state_empty());
}

// A list body as peers read it: the value part is the element count and the
// values, with no value-kind byte before it.
TEST(ListState, SnapshotBodyBytes) {
    using B = std::vector<std::uint8_t>;
    const B peer7 = {0x01, 0x07, 0, 0, 0, 0, 0, 0, 0};
    const auto join = [](std::initializer_list<B> parts) {
        B out;
        for (const B& p : parts) {
            out.insert(out.end(), p.begin(), p.end());
        }
        return out;
    };
    const struct {
        const char* name;
        std::vector<KivoValue> values;
        B bytes;
    } rows[] = {
        {"empty", {}, {0x00, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00}},
        // 5 at (peer 7, counter 10, Lamport 20): one literal per column.
        {"one",
         {num(5)},
         join({{0x01, 0x03, 0x0A},
               peer7,
               {0x01, 0x03, 0x02, 0x01, 0x00, 0x02, 0x01, 0x14, 0x02, 0x01, 0x14}})},
        // "a", true at (7, 10, 20), (7, 11, 21).
        {"two",
         {KivoValue("a"), KivoValue(true)},
         join({{0x02, 0x04, 0x01, 'a', 0x01, 0x01},
               peer7,
               {0x01, 0x03, 0x02, 0x04, 0x00, 0x03, 0x03, 0x14, 0x02, 0x03, 0x03, 0x14, 0x00}})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ListState s(kListIdx);
        s.insert_batch(0, row.values, IdFull(7, 10, 20));
        EXPECT_EQ(encode_list_state(s), row.bytes);
        auto back = decode_list_state(row.bytes);
        ASSERT_TRUE(back.has_value()) << back.error();
        EXPECT_EQ(back->iter_with_id(), s.iter_with_id());
    }
}

TEST(ListState, DecodeValueReadsTheCountFirst) {
    using B = std::vector<std::uint8_t>;
    const struct {
        B bytes;
        std::vector<KivoValue> values;
        B rest;
    } good[] = {
        {{0x00, 0xAA, 0xBB}, {}, {0xAA, 0xBB}},
        {{0x02, 0x03, 0x0A, 0x01, 0x01, 0xFF}, {num(5), KivoValue(true)}, {0xFF}},
        {{0x01, 0x05, 0x00}, {KivoValue(std::vector<KivoValue>{})}, {}},
    };
    for (const auto& row : good) {
        auto v = ListState::decode_value(row.bytes);
        ASSERT_TRUE(v.has_value()) << v.error();
        EXPECT_EQ(v->value, KivoValue(row.values));
        EXPECT_EQ(B(v->rest.begin(), v->rest.end()), row.rest);
    }
    const B bad[] = {
        {},
        {0x05, 0x00},       // a value-kind byte before the count
        {0x01},             // a count with no value after it
        {0x01, 0x09},       // an unknown value code
        {0x02, 0x03, 0x0A}, // fewer values than the count
        {0x80},             // the count's varint is cut short
    };
    for (const B& bytes : bad) {
        auto v = ListState::decode_value(bytes);
        ASSERT_FALSE(v.has_value()) << testing::PrintToString(bytes);
        EXPECT_EQ(v.error().to_string(),
                  KivoError(KivoError::DecodeError{"Decode list value failed"}).to_string());
    }
}

TEST(ListState, DecodeRejectsBadBodies) {
    // A count of four with one value after it.
    const std::vector<std::uint8_t> not_a_list = {4, 1, 1};
    auto v = ListState::decode_value(not_a_list);
    ASSERT_FALSE(v.has_value());
    EXPECT_EQ(v.error().to_string(),
              KivoError(KivoError::DecodeError{"Decode list value failed"}).to_string());

    ListState s(kListIdx);
    s.insert_batch(0, nums({1, 2, 3, 4}), IdFull(5, 0, 0));
    s.insert_batch(2, nums({7, 8}), IdFull(6, 0, 0));
    const auto body = encode_list_state(s);
    // Cut bodies.
    for (std::size_t n = 0; n < body.size(); ++n) {
        auto r = decode_list_state(std::span(body).first(n));
        if (r) {
            // Only a cut that still yields a whole table may decode.
            EXPECT_LE(r->len(), s.len());
        }
    }
    // Fewer values than id rows, and more.
    const auto rest = ListState::decode_value(body)->rest;
    for (std::size_t n : {5u, 7u, 0u}) {
        std::vector<std::uint8_t> other = {static_cast<std::uint8_t>(n)};
        for (std::size_t i = 0; i < n; ++i) {
            num(1).serialize(other);
        }
        other.insert(other.end(), rest.begin(), rest.end());
        EXPECT_FALSE(decode_list_state(other).has_value()) << n;
    }
    // Mutations: no crash, an error or a valid state.
    std::mt19937 rng(42);
    for (int i = 0; i < 3000; ++i) {
        std::vector<std::uint8_t> m = body;
        const int edits = 1 + int(rng() % 3);
        for (int k = 0; k < edits; ++k) {
            m[rng() % m.size()] = static_cast<std::uint8_t>(rng());
        }
        auto r = decode_list_state(m);
        if (r) {
            EXPECT_EQ(r->iter().size(), r->len());
        }
    }
}

} // namespace
} // namespace kivo
