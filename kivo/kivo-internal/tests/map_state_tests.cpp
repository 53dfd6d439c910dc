#include "kivo-internal/state/map_state.h"

#include "kivo-internal/shared_arena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace kivo {
namespace {

const ContainerIdx kMapIdx = ContainerIdx::from_raw(0);

RawOp set_op(std::string_view key, std::optional<KivoValue> value, PeerID peer, Lamport lamport) {
    return RawOp{RawOpContent(MapSet{InternalString(key), std::move(value)}), ID(peer, 0), lamport, kMapIdx};
}

ContainerID map_child(Counter c) {
    return ContainerID::new_normal(ID(3, c), ContainerType::List);
}

MapInternalDiff one_update(std::string_view key, std::optional<MapValue> v) {
    MapInternalDiff d;
    d.updated.emplace(InternalString(key), std::move(v));
    return d;
}

DiffApplyContext ctx(DiffMode mode, const SharedArena* arena = nullptr) {
    return DiffApplyContext{DocRef{arena, {}}, mode};
}

TEST(MapState, DeletedKeyKeepsItsStamp) {
    MapState s(kMapIdx);
    (void)s.apply_local_op(set_op("a", KivoValue(std::int64_t(1)), 1, 1), Op{});
    (void)s.apply_local_op(set_op("a", std::nullopt, 2, 2), Op{});
    EXPECT_EQ(s.get("a"), std::nullopt);
    EXPECT_EQ(s.get_last_edit_peer("a"), 2u);
    EXPECT_EQ(s.get_last_edit_peer("b"), std::nullopt);
    EXPECT_EQ(s.get_value(), KivoValue(KivoMapValue(KivoMapValue::Map{})));
    EXPECT_FALSE(s.is_state_empty());
    EXPECT_EQ(s.size(), 0u);
    Diff d = s.to_diff(DocRef{});
    const auto& m = std::get<ResolvedMapDelta>(d.v);
    ASSERT_EQ(m.updated.size(), 1u);
    EXPECT_FALSE(m.updated.at(InternalString("a")).value.has_value());
    EXPECT_EQ(m.updated.at(InternalString("a")).idlp, IdLp(2, 2));
}

TEST(MapState, ImportSettlesByLamportThenPeerInAnyOrder) {
    const MapValue a{KivoValue(std::int64_t(1)), IdLp(5, 10)};
    const MapValue b{KivoValue(std::int64_t(2)), IdLp(9, 10)};
    const MapValue older{KivoValue(std::int64_t(3)), IdLp(99, 9)};
    std::vector<MapValue> updates = {a, b, older};
    std::sort(updates.begin(), updates.end(),
              [](const MapValue& x, const MapValue& y) { return x.idlp < y.idlp; });
    do {
        for (DiffMode mode : {DiffMode::Import, DiffMode::ImportGreaterUpdates}) {
            MapState s(kMapIdx);
            for (const MapValue& u : updates) {
                const bool loses = s.entries().contains(InternalString("k")) &&
                                   s.entries().at(InternalString("k")).idlp > u.idlp;
                Diff d = s.apply_diff_and_convert(one_update("k", u), ctx(mode));
                EXPECT_EQ(std::get<ResolvedMapDelta>(d.v).updated.empty(), loses);
            }
            EXPECT_EQ(s.get("k"), KivoValue(std::int64_t(2)));
        }
    } while (std::next_permutation(updates.begin(), updates.end(),
                                   [](const MapValue& x, const MapValue& y) { return x.idlp < y.idlp; }));
    // Checkout and Linear take updates as they come.
    for (DiffMode mode : {DiffMode::Checkout, DiffMode::Linear}) {
        MapState s(kMapIdx);
        s.apply_diff(one_update("k", b), ctx(mode));
        s.apply_diff(one_update("k", older), ctx(mode));
        EXPECT_EQ(s.get("k"), KivoValue(std::int64_t(3)));
    }
}

TEST(MapState, EqualUpdateIsReappliedAndChildStays) {
    SharedArena arena;
    MapState s(kMapIdx);
    const MapValue v{KivoValue(map_child(1)), IdLp(4, 4)};
    (void)s.apply_diff_and_convert(one_update("c", v), ctx(DiffMode::Import, &arena));
    Diff again = s.apply_diff_and_convert(one_update("c", v), ctx(DiffMode::Import, &arena));
    const auto& m = std::get<ResolvedMapDelta>(again.v);
    ASSERT_EQ(m.updated.size(), 1u);
    // Without a document the child stays its container value.
    EXPECT_EQ(m.updated.at(InternalString("c")).value, ValueOrHandler(KivoValue(map_child(1))));
    EXPECT_TRUE(s.contains_child(map_child(1)));
    ASSERT_TRUE(s.get_child_index(map_child(1)).has_value());
    EXPECT_EQ(s.get_child_index(map_child(1))->as_key()->key, InternalString("c"));

    // A number replaces the container under import: it leaves the index.
    s.apply_diff(one_update("c", MapValue{KivoValue(1.5), IdLp(4, 5)}), ctx(DiffMode::Import, &arena));
    EXPECT_FALSE(s.contains_child(map_child(1)));
    EXPECT_EQ(s.get_child_index(map_child(1)), std::nullopt);
}

TEST(MapState, LocalSetReportsReplacedContainer) {
    MapState s(kMapIdx);
    auto r = s.apply_local_op(set_op("x", KivoValue(map_child(1)), 1, 1), Op{});
    EXPECT_TRUE(r->deleted_containers.empty());
    (void)s.apply_local_op(set_op("y", KivoValue(map_child(2)), 1, 2), Op{});
    EXPECT_EQ(s.get_child_containers(), (std::vector<ContainerID>{map_child(1), map_child(2)}));
    r = s.apply_local_op(set_op("x", KivoValue(std::int64_t(0)), 1, 3), Op{});
    EXPECT_EQ(r->deleted_containers, std::vector<ContainerID>{map_child(1)});
    r = s.apply_local_op(set_op("y", std::nullopt, 1, 4), Op{});
    EXPECT_EQ(r->deleted_containers, std::vector<ContainerID>{map_child(2)});
    EXPECT_TRUE(s.get_child_containers().empty());
    // A local set always wins, even with a smaller Lamport.
    (void)s.apply_local_op(set_op("x", KivoValue(std::int64_t(7)), 1, 0), Op{});
    EXPECT_EQ(s.get("x"), KivoValue(std::int64_t(7)));
}

TEST(MapState, CheckoutNoEntryRemovesTheKey) {
    MapState s(kMapIdx);
    (void)s.apply_local_op(set_op("gone", KivoValue(map_child(3)), 8, 1), Op{});
    (void)s.apply_local_op(set_op("kept", KivoValue(true), 8, 2), Op{});
    Diff d = s.apply_diff_and_convert(one_update("gone", std::nullopt), ctx(DiffMode::Checkout));
    const auto& e = std::get<ResolvedMapDelta>(d.v).updated.at(InternalString("gone"));
    EXPECT_FALSE(e.value.has_value());
    EXPECT_EQ(e.idlp, IdLp(0, 4294967295u));
    EXPECT_EQ(s.get_last_edit_peer("gone"), std::nullopt);
    EXPECT_FALSE(s.contains_child(map_child(3)));
    EXPECT_EQ(s.size(), 1u);
    std::vector<std::uint8_t> body;
    s.encode_snapshot_body(body);
    EXPECT_EQ(std::search(body.begin(), body.end(), std::begin("gone"), std::end("gone") - 1), body.end());
}

std::expected<MapState, KivoError> decode_map_state(std::span<const std::uint8_t> body) {
    auto v = MapState::decode_value(body);
    if (!v) {
        return std::unexpected(v.error());
    }
    return MapState::decode_snapshot_fast(kMapIdx, std::move(*v), StateDecodeContext{});
}

TEST(MapState, SnapshotRoundTripAndKeyOrder) {
    MapState s(kMapIdx);
    (void)s.apply_local_op(set_op("ab", KivoValue(std::int64_t(1)), 7, 3), Op{});
    (void)s.apply_local_op(set_op("a", KivoValue(map_child(2)), 9, 4), Op{});
    (void)s.apply_local_op(set_op("b", std::nullopt, 7, 5), Op{});
    (void)s.apply_local_op(set_op("\xC3\xA9", KivoValue("x"), 1, 4294967295u), Op{});
    (void)s.apply_local_op(set_op("", std::nullopt, 0xFFFFFFFFFFFFFFFFull, 0), Op{});
    std::vector<std::string> order;
    for (const auto& [k, v] : s.entries()) {
        order.push_back(k.to_string());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"", "a", "ab", "b", "\xC3\xA9"}));
    std::vector<std::uint8_t> body;
    s.encode_snapshot_body(body);
    auto back = decode_map_state(body);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->entries(), s.entries());
    EXPECT_EQ(back->size(), s.size());
    EXPECT_TRUE(back->contains_child(map_child(2)));
    std::vector<std::uint8_t> again;
    back->encode_snapshot_body(again);
    EXPECT_EQ(again.size(), body.size());
    // The part after the value is in key order, so it is byte-exact.
    const auto rest = MapState::decode_value(body)->rest;
    const auto rest2 = MapState::decode_value(again)->rest;
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), rest2.begin(), rest2.end()));
    // deleted keys "" and "b"; peers in first-met order: max, 9, 7, 1.
    const std::vector<std::uint8_t> head = {2, 0, 1, 'b', 4};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), rest.begin()));
}

// A map body as peers read it: the value part is the pair count and the pairs,
// with no value-kind byte before it.
TEST(MapState, SnapshotBodyBytes) {
    using B = std::vector<std::uint8_t>;
    MapState empty(kMapIdx);
    B body;
    empty.encode_snapshot_body(body);
    EXPECT_EQ(body, (B{0x00, 0x00, 0x00}));

    // "a" = 5 by peer 9 at Lamport 4; "b" deleted by peer 7 at Lamport 5.
    MapState s(kMapIdx);
    (void)s.apply_local_op(set_op("a", KivoValue(std::int64_t(5)), 9, 4), Op{});
    (void)s.apply_local_op(set_op("b", std::nullopt, 7, 5), Op{});
    const B bytes = {
        0x01, 0x01, 'a',  0x03, 0x0A,             // value part: one pair
        0x01, 0x01, 'b',                          // deleted keys
        0x02, 0x09, 0,    0,    0,    0, 0, 0, 0, // peer table: 9, then 7
        0x07, 0,    0,    0,    0,    0, 0, 0,    //
        0x00, 0x04, 0x01, 0x05,                   // stamps in key order
    };
    body.clear();
    s.encode_snapshot_body(body);
    EXPECT_EQ(body, bytes);
    auto back = decode_map_state(bytes);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(back->entries(), s.entries());
    auto e = decode_map_state(B{0x00, 0x00, 0x00});
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(e->is_state_empty());
}

TEST(MapState, DecodeValueReadsTheCountFirst) {
    using B = std::vector<std::uint8_t>;
    const B empty = {0x00, 0xAA, 0xBB};
    auto v = MapState::decode_value(empty);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->value, KivoValue(KivoMapValue()));
    EXPECT_EQ(B(v->rest.begin(), v->rest.end()), (B{0xAA, 0xBB}));
    const B one = {0x01, 0x01, 'k', 0x03, 0x0A, 0x07};
    v = MapState::decode_value(one);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->value, KivoValue::map({{"k", KivoValue(std::int64_t(5))}}));
    EXPECT_EQ(B(v->rest.begin(), v->rest.end()), (B{0x07}));
    const B bad[] = {
        {},
        {0x06, 0x00},             // a value-kind byte before the count
        {0x01, 0x01, 'k'},        // a key with no value after it
        {0x01, 0x01, 0xFF, 0x00}, // a key that is not UTF-8
        {0x01, 0x05},             // a key longer than the bytes left
    };
    for (const B& bytes : bad) {
        auto r = MapState::decode_value(bytes);
        ASSERT_FALSE(r.has_value()) << testing::PrintToString(bytes);
        EXPECT_EQ(r.error().to_string(),
                  KivoError(KivoError::DecodeError{"Decode map value failed"}).to_string());
    }
}

TEST(MapState, DecodeErrorsAndFuzz) {
    // A count of five with one key and no value.
    const std::vector<std::uint8_t> short_value = {5, 1, 'a'};
    EXPECT_EQ(MapState::decode_value(short_value).error().to_string(),
              KivoError(KivoError::DecodeError{"Decode map value failed"}).to_string());
    std::vector<std::uint8_t> bad_deleted = {0, 3, 1};
    EXPECT_EQ(decode_map_state(bad_deleted).error().to_string(),
              KivoError(KivoError::DecodeError{"Decode map keys_with_none_value failed"}).to_string());

    MapState s(kMapIdx);
    for (int i = 0; i < 12; ++i) {
        (void)s.apply_local_op(set_op(std::string(1 + i % 3, char('a' + i)),
                                      i % 4 == 0 ? std::nullopt : std::optional(KivoValue(std::int64_t(i))),
                                      PeerID(1 + i % 3), Lamport(i)),
                               Op{});
    }
    std::vector<std::uint8_t> body;
    s.encode_snapshot_body(body);
    for (std::size_t n = 0; n < body.size(); ++n) {
        EXPECT_FALSE(decode_map_state(std::span(body).first(n)).has_value()) << n;
    }
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        std::vector<std::uint8_t> m = body;
        for (int k = 0; k < 1 + int(rng() % 3); ++k) {
            m[rng() % m.size()] = static_cast<std::uint8_t>(rng());
        }
        auto r = decode_map_state(m);
        if (r) {
            EXPECT_LE(r->size(), r->entries().size());
        }
    }
}

// Random local sets and deletes against a std::map model.
TEST(MapState, RandomOpsMatchModel) {
    std::mt19937 rng(3);
    MapState s(kMapIdx);
    std::map<std::string, std::optional<std::int64_t>> model;
    for (int i = 0; i < 500; ++i) {
        const std::string key(1, char('a' + rng() % 6));
        std::optional<KivoValue> v;
        if (rng() % 3 != 0) {
            v = KivoValue(std::int64_t(i));
            model[key] = i;
        } else {
            model[key] = std::nullopt;
        }
        (void)s.apply_local_op(set_op(key, v, 1, Lamport(i)), Op{});
        if (rng() % 10 == 0) {
            s.remove(InternalString(key));
            model.erase(key);
        }
    }
    std::size_t present = 0;
    for (const auto& [k, v] : model) {
        present += v ? 1 : 0;
        EXPECT_EQ(s.get(k), v ? std::optional(KivoValue(*v)) : std::nullopt);
    }
    EXPECT_EQ(s.size(), present);
    EXPECT_EQ(s.entries().size(), model.size());
    MapState f = s.fork(Configure{});
    (void)f.apply_local_op(set_op("zz", KivoValue(true), 1, 1000), Op{});
    EXPECT_FALSE(s.get("zz").has_value());
}

} // namespace
} // namespace kivo
