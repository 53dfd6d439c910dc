#include "kivo-internal/state/container_store.h"

#include <gtest/gtest.h>

#include <bit>

namespace kivo {
namespace {

RawOp map_set(ContainerIdx idx, std::string_view key, KivoValue value, PeerID peer, Lamport lamport) {
    return RawOp{RawOpContent(MapSet{InternalString(key), std::move(value)}), ID(peer, 0), lamport, idx};
}

struct StoreFixture {
    SharedArena arena;
    Configure conf = Configure::default_config();
    SharedPeer peer = std::make_shared<std::atomic<PeerID>>(7);
    ContainerStore store{arena, conf, peer};

    ContainerIdx root(std::string_view name, ContainerType type) {
        return arena.register_container(ContainerID::new_root(name, type));
    }
};

// A store with a root map {"a": 1, "b": "x"} and a root counter at 2.5.
SharedBytes exported_store(StoreFixture& f) {
    const ContainerIdx m = f.root("m", ContainerType::Map);
    State* s = *f.store.get_or_create_mut(m);
    EXPECT_TRUE(s->apply_local_op(map_set(m, "a", KivoValue(std::int64_t(1)), 1, 0), Op{}).has_value());
    EXPECT_TRUE(s->apply_local_op(map_set(m, "b", KivoValue("x"), 1, 1), Op{}).has_value());
    const ContainerIdx c = f.root("c", ContainerType::Counter);
    State* cs = *f.store.get_or_create_mut(c);
    cs->as_mut<CounterState>()->value = 2.5;
    return f.store.encode();
}

TEST(ContainerStore, UntouchedStoredFormsExportByteForByteAndValuesNeedNoState) {
    StoreFixture a;
    const SharedBytes bytes = exported_store(a);

    StoreFixture b;
    auto fr = b.store.decode(bytes);
    ASSERT_TRUE(fr.has_value()) << fr.error().to_string();
    EXPECT_FALSE(fr->has_value()); // no "fr" entry was written
    const ContainerIdx m = b.arena.register_container(ContainerID::new_root("m", ContainerType::Map));
    auto v = b.store.get_value(m);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(**v, KivoValue::map({{"a", KivoValue(std::int64_t(1))}, {"b", KivoValue("x")}}));
    ContainerWrapper* w = b.store.get_wrapper(m);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->has_state());
    EXPECT_TRUE(w->has_bytes());
    EXPECT_EQ(b.store.encode().span().size(), bytes.span().size());
    EXPECT_TRUE(std::ranges::equal(b.store.encode().span(), bytes.span()));

    // The first change builds the state and drops bytes and value.
    ASSERT_TRUE(b.store.get_or_create_mut(m).has_value());
    EXPECT_TRUE(w->has_state());
    EXPECT_FALSE(w->has_bytes());
    EXPECT_FALSE(w->has_value());
    EXPECT_FALSE(w->flushed());
}

TEST(ContainerStore, CounterStoredFormEndsInItsLittleEndianDouble) {
    StoreFixture f;
    (void)exported_store(f);
    const ContainerIdx c = f.arena.register_container(ContainerID::new_root("c", ContainerType::Counter));
    ContainerWrapper* w = f.store.get_wrapper(c);
    ASSERT_NE(w, nullptr);
    const SharedBytes form = w->encode();
    ASSERT_GE(form.size(), 8u);
    // kind 5, depth 1, no parent, then the double.
    EXPECT_EQ(form[0], 5);
    EXPECT_EQ(form[1], 1);
    EXPECT_EQ(form[2], 0);
    ASSERT_EQ(form.size(), 11u);
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(2.5);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(form[3 + std::size_t(i)], std::uint8_t(bits >> (8 * i)));
    }
}

TEST(ContainerStore, FrontiersEntryIsReturnedAndRemoved) {
    StoreFixture a;
    (void)exported_store(a);
    Frontiers fr(ID(5, 3));
    KvWrapper kv = a.store.get_kv().clone();
    const std::array<std::uint8_t, 2> key = {'f', 'r'};
    kv.set(key, SharedBytes(fr.encode()));
    StoreFixture b;
    auto r = b.store.decode(kv.export_bytes());
    ASSERT_TRUE(r.has_value());
    ASSERT_TRUE(r->has_value());
    EXPECT_EQ(**r, fr);
    EXPECT_FALSE(b.store.get_kv().get(key).has_value());

    KvWrapper bad = a.store.get_kv().clone();
    bad.set(key, SharedBytes(std::vector<std::uint8_t>{0x05}));
    StoreFixture c;
    auto e = c.store.decode(bad.export_bytes());
    ASSERT_FALSE(e.has_value());
    EXPECT_EQ(e.error().to_string(), "Decode error: (Decode Frontiers error)");
}

TEST(ContainerStore, DamagedStoredFormsAreRefusedAtImportAndLeaveTheStoreEmpty) {
    StoreFixture a;
    (void)exported_store(a);
    const std::vector<std::uint8_t> mkey = ContainerID::new_root("m", ContainerType::Map).to_bytes();
    const SharedBytes good = *a.store.get_kv().get(mkey);
    std::vector<std::vector<std::uint8_t>> damaged;
    damaged.push_back({});                                                              // nothing at all
    damaged.push_back({0});                                                             // no depth
    damaged.push_back({0, 1, 7});                                                       // bad parent flag
    damaged.push_back({0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}); // long depth
    damaged.push_back({2, 1, 0, 0xff}); // text kind under a map key
    for (std::size_t cut = 3; cut + 1 < good.size(); ++cut) {
        damaged.emplace_back(good.begin(), good.begin() + std::ptrdiff_t(cut)); // cut value or state
    }
    for (const auto& bytes : damaged) {
        KvWrapper kv = a.store.get_kv().clone();
        if (bytes.empty()) {
            kv.set(mkey, SharedBytes(std::vector<std::uint8_t>{0xff, 0xff}));
        } else {
            kv.set(mkey, SharedBytes(bytes));
        }
        StoreFixture b;
        auto r = b.store.decode(kv.export_bytes());
        ASSERT_FALSE(r.has_value()) << "accepted a damaged form of " << bytes.size() << " bytes";
        EXPECT_TRUE(std::holds_alternative<KivoError::DecodeError>(r.error().variant()))
            << r.error().to_string();
        EXPECT_TRUE(b.store.get_kv().is_empty());
        EXPECT_TRUE(b.store.can_import_snapshot());
    }
}

TEST(ContainerStore, EmptyDeletedRootIsNotFlushedButOtherRootsAre) {
    StoreFixture f;
    const ContainerID gone = ContainerID::new_root("gone", ContainerType::List);
    const ContainerID kept = ContainerID::new_root("kept", ContainerType::List);
    f.store.ensure_container(gone);
    f.store.ensure_container(kept);
    f.conf.add_deleted_root(gone);
    f.store.flush();
    EXPECT_FALSE(f.store.get_kv().get(gone.to_bytes()).has_value());
    EXPECT_TRUE(f.store.get_kv().get(kept.to_bytes()).has_value());
    EXPECT_FALSE(f.store.get_wrapper(f.arena.register_container(gone))->flushed());
}

TEST(ContainerStore, LazyDecodeFindsContainersInTheStoreOnly) {
    StoreFixture a;
    const SharedBytes bytes = exported_store(a);
    StoreFixture b;
    ASSERT_TRUE(b.store.decode(bytes).has_value());
    const ContainerID m = ContainerID::new_root("m", ContainerType::Map);
    EXPECT_FALSE(b.arena.id_to_idx(m).has_value());
    EXPECT_TRUE(b.store.contains_id(m));
    EXPECT_TRUE(b.arena.id_to_idx(m).has_value());
    b.store.load_all();
    EXPECT_EQ(b.store.inner().loaded_len(), 2u);
    EXPECT_FALSE(b.store.contains_id(ContainerID::new_root("nowhere", ContainerType::Map)));
    EXPECT_FALSE(b.store.can_import_snapshot());
}

TEST(ContainerStore, DecodeTwoLoadsEverythingWithParentsAndDepths) {
    StoreFixture a;
    const ContainerIdx m = a.root("m", ContainerType::Map);
    const ContainerID child = ContainerID::new_normal(ID(1, 4), ContainerType::Text);
    State* s = *a.store.get_or_create_mut(m);
    ASSERT_TRUE(s->apply_local_op(map_set(m, "t", KivoValue(child), 1, 0), Op{}).has_value());
    const ContainerIdx t = a.arena.register_container(child);
    a.arena.set_parent(t, m);
    (void)a.store.get_or_create_mut(t);
    const SharedBytes bytes = a.store.encode();

    StoreFixture b;
    ASSERT_TRUE(b.store.decode_two(bytes, SharedBytes()).has_value());
    EXPECT_TRUE(b.store.inner().all_loaded());
    const auto tidx = b.arena.id_to_idx(child);
    ASSERT_TRUE(tidx.has_value());
    EXPECT_EQ(b.arena.get_depth(*tidx), std::optional<std::uint16_t>(2));
    EXPECT_EQ(b.arena.get_container_id(*b.arena.get_parent(*tidx)),
              ContainerID::new_root("m", ContainerType::Map));
}

} // namespace
} // namespace kivo
