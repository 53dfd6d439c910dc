// The object API's byte forms (version vectors, frontiers, cursors,
// awareness) against hand-written bytes and mutated input, position keys,
// diff batches, awareness, child-container inserts, marks and sequence
// handles at their edges.

#include "ffi_test_support.h"

#include "kivo-ffi/awareness.h"
#include "kivo-ffi/fractional_index.h"

#include <limits>
#include <random>
#include <thread>

namespace kivo::ffi::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes objects_concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

std::string objects_error_name(const Result<void>& r) {
    return r ? std::string("accepted") : r.error().name;
}

kivo::VersionVector objects_vv(std::initializer_list<std::pair<PeerID, Counter>> entries) {
    kivo::VersionVector vv;
    for (auto [peer, counter] : entries) {
        vv.insert(peer, counter);
    }
    return vv;
}

TEST(FfiByteForms, EncodingsAreTheDocumentedBytes) {
    constexpr PeerID kMaxPeer = std::numeric_limits<PeerID>::max();
    const Bytes max_peer = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
    struct Row {
        const char* name;
        Bytes encoded;
        Bytes expected;
    };
    const std::vector<Row> rows = {
        {"empty version vector", VersionVector::make()->encode(), {0x00}},
        {"{1:5}", VersionVector::make(objects_vv({{1, 5}}))->encode(), {0x01, 0x01, 0x0A}},
        {"{300:70}", VersionVector::make(objects_vv({{300, 70}}))->encode(), {0x01, 0xAC, 0x02, 0x8C, 0x01}},
        {"largest peer, counter -1", VersionVector::make(objects_vv({{kMaxPeer, -1}}))->encode(),
         objects_concat({{0x01}, max_peer, {0x01}})},
        {"largest counter",
         VersionVector::make(objects_vv({{1, std::numeric_limits<Counter>::max()}}))->encode(),
         {0x01, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0x0F}},
        {"empty frontiers", Frontiers::make()->encode(), {0x00}},
        {"frontiers {5@0}", Frontiers::from_id(ID(5, 0))->encode(), {0x01, 0x05, 0x00}},
        {"frontiers 3@2, 7@1",
         Frontiers::from_ids({ID(2, 3), ID(1, 7)})->encode(),
         {0x02, 0x01, 0x0E, 0x02, 0x06}},
        {"frontiers 7@1, 3@2",
         Frontiers::from_ids({ID(1, 7), ID(2, 3)})->encode(),
         {0x02, 0x01, 0x0E, 0x02, 0x06}},
        {"cursor at the end of the root list items",
         Cursor::new_(std::nullopt, ContainerID::root("items", ContainerType::List), Side::Right, 3)
             ->encode(),
         {0x00, 0x00, 0x05, 'i', 't', 'e', 'm', 's', 0x02, 0x02, 0x03}},
        {"cursor on 2@1 of the root text t",
         Cursor::new_(ID(1, 2), ContainerID::root("t", ContainerType::Text), Side::Left, 5)->encode(),
         {0x01, 0x01, 0x04, 0x00, 0x01, 't', 0x00, 0x00, 0x05}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.encoded, row.expected) << row.name;
    }
}

TEST(FfiByteForms, DecodingFollowsTheRulesOfBothForms) {
    const auto vv = ok(VersionVector::decode(Bytes{0x01, 0x01, 0x0A, 0x07}));
    EXPECT_EQ(vv->to_hashmap(), (std::unordered_map<PeerID, Counter>{{1, 5}}));

    const Bytes twice = {0x02, 0x01, 0x0A, 0x01, 0x14};
    EXPECT_EQ(ok(VersionVector::decode(twice))->to_hashmap(), (std::unordered_map<PeerID, Counter>{{1, 10}}));
    EXPECT_TRUE(ok(Frontiers::decode(twice))->eq(*Frontiers::from_id(ID(1, 10))));
    // One layout: the bytes of a version vector read as frontiers.
    const auto as_frontiers = ok(Frontiers::decode(VersionVector::make(objects_vv({{300, 70}}))->encode()));
    EXPECT_TRUE(as_frontiers->eq(*Frontiers::from_id(ID(300, 70))));

    const std::vector<std::pair<const char*, Bytes>> bad = {
        {"nothing", {}},
        {"counter missing", {0x01, 0x01}},
        {"fifth counter byte 10", {0x01, 0x01, 0x80, 0x80, 0x80, 0x80, 0x10}},
        {"tenth peer byte 02", {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00}},
        {"count past the end", {0x03, 0x01, 0x02}},
    };
    for (const auto& [name, bytes] : bad) {
        SCOPED_TRACE(name);
        auto v = VersionVector::decode(bytes);
        ASSERT_FALSE(v.has_value());
        EXPECT_EQ(v.error().name, "DecodeVersionVectorError");
        EXPECT_EQ(v.error().message, "Decode error: Version vector error. Please provide correct version.");
        auto f = Frontiers::decode(bytes);
        ASSERT_FALSE(f.has_value());
        EXPECT_EQ(f.error().name, "DecodeError");
        EXPECT_EQ(f.error().message, "Decode error: (Decode Frontiers error)");
    }

    const auto cursor = Cursor::new_(
        ID(7, -3), ContainerID(ContainerID::Normal{1, 2, ContainerType::Unknown(9)}), Side::Middle, 40000);
    const auto back = ok(Cursor::decode(cursor->encode()));
    EXPECT_EQ(back->encode(), cursor->encode());
    EXPECT_EQ(back->id(), std::optional<ID>(ID(7, -3)));
    EXPECT_EQ(back->container(), cursor->container());
    EXPECT_EQ(back->origin_pos(), 40000u);
    Bytes cut =
        Cursor::new_(std::nullopt, ContainerID::root("items", ContainerType::List), Side::Right, 3)->encode();
    cut.pop_back();
    for (const Bytes& b : {Bytes{0x02, 0x00, 0x00}, cut, Bytes{}}) {
        auto r = Cursor::decode(b);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().name, "DecodeError");
    }
}

// Each decoder on mutated valid bytes: a value that encodes again to bytes
// that read back the same, or its named error; never a crash.
TEST(FfiByteForms, MutatedBytesDecodeOrGiveTheNamedError) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto awareness_source = Awareness::new_(11, 30000);
    ok(awareness_source->set_local_state(KivoValue(
        KivoValue::Map{{"name", KivoValue("ann")}, {"pos", KivoValue(KivoValue::List{KivoValue(3)})}})));
    const std::vector<Bytes> seeds = {
        VersionVector::make(objects_vv({{1, 5}, {300, 70}, {std::numeric_limits<PeerID>::max(), 9}}))
            ->encode(),
        Frontiers::from_ids({ID(2, 3), ID(1, 7), ID(9, 0)})->encode(),
        Cursor::new_(ID(1, 2), ContainerID::root("list", ContainerType::MovableList), Side::Left, 9)
            ->encode(),
        ok(awareness_source->encode_all()),
    };
    const auto mutate = [&](Bytes b) {
        const int edits = 1 + static_cast<int>(rng() % 3);
        for (int e = 0; e < edits; ++e) {
            switch (rng() % 4) {
            case 0:
                if (!b.empty()) {
                    b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
                }
                break;
            case 1:
                if (!b.empty()) {
                    b.resize(rng() % b.size());
                }
                break;
            case 2:
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(rng() % (b.size() + 1)),
                         static_cast<std::uint8_t>(rng()));
                break;
            default:
                if (!b.empty()) {
                    b[rng() % b.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
                }
                break;
            }
        }
        return b;
    };
    auto receiver = Awareness::new_(12, 30000);
    for (int round = 0; round < 400; ++round) {
        const Bytes b = mutate(seeds[static_cast<std::size_t>(round) % seeds.size()]);
        if (auto vv = VersionVector::decode(b)) {
            EXPECT_TRUE(ok(VersionVector::decode((*vv)->encode()))->eq(**vv));
        } else {
            EXPECT_EQ(vv.error().name, "DecodeVersionVectorError");
        }
        if (auto f = Frontiers::decode(b)) {
            EXPECT_TRUE(ok(Frontiers::decode((*f)->encode()))->eq(**f));
        } else {
            EXPECT_EQ(f.error().name, "DecodeError");
        }
        if (auto c = Cursor::decode(b)) {
            EXPECT_EQ(ok(Cursor::decode((*c)->encode()))->encode(), (*c)->encode());
        } else {
            EXPECT_EQ(c.error().name, "DecodeError");
        }
        const auto before = ok(receiver->get_all_states());
        if (auto applied = receiver->apply(b); !applied) {
            EXPECT_EQ(applied.error().name, "DecodeError");
            EXPECT_EQ(ok(receiver->get_all_states()), before);
        }
    }
}

TEST(FfiFractionalIndex, BytesAndHexText) {
    EXPECT_EQ(FractionalIndex::from_bytes({0x01, 0xAB})->to_string(), "01AB");
    const std::vector<std::pair<const char*, Bytes>> texts = {
        {"01ab", {0x01, 0xAB}}, {"01ABF", {0x01, 0xAB}}, {"", {}}, {"7", {}}, {"+F0A", {0x0F, 0x0A}},
    };
    for (const auto& [text, bytes] : texts) {
        SCOPED_TRACE(text);
        const auto index = ok(FractionalIndex::from_hex_string(text));
        EXPECT_EQ(index->bytes(), bytes);
        EXPECT_EQ(FractionalIndex::from_bytes(bytes)->to_string(), index->to_string());
    }
    EXPECT_EQ(FractionalIndex::from_bytes({})->to_string(), "");
    for (const char* bad : {"zz", "0g", "+g", "\xC3\xA9"}) {
        auto r = FractionalIndex::from_hex_string(bad);
        ASSERT_FALSE(r.has_value()) << bad;
        EXPECT_EQ(r.error().name, "ArgErr");
    }
}

Diff objects_text_insert(const std::string& s) {
    return Diff{Diff::Text{TextDelta{TextDelta::Insert{s, std::nullopt}}}};
}

TEST(FfiDiffBatch, TheFirstDiffOfAContainerStaysInItsPlace) {
    auto batch = DiffBatch::new_();
    EXPECT_TRUE(batch->get_diff().empty());
    const ContainerID a = ContainerID::root("a", ContainerType::Text);
    const ContainerID b =
        ContainerID(ContainerID::Normal{std::numeric_limits<PeerID>::max(), -4, ContainerType::Text});
    const ContainerID c = ContainerID::root("c", ContainerType::Text);
    EXPECT_EQ(ok(batch->push(a, objects_text_insert("d1"))), std::nullopt);
    const auto refused = ok(batch->push(a, objects_text_insert("d2")));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(std::get<Diff::Text>(refused->v), std::get<Diff::Text>(objects_text_insert("d2").v));
    EXPECT_EQ(ok(batch->push(b, objects_text_insert("b"))), std::nullopt);
    EXPECT_EQ(ok(batch->push(c, objects_text_insert("c"))), std::nullopt);
    // A tree item whose position is not hexadecimal leaves the batch as it was.
    Diff bad_tree{
        Diff::Tree{TreeDiffItem{TreeID(1, 0), {TreeExternalDiff::Create{TreeParentId::root(), 0, "zz"}}}}};
    EXPECT_FALSE(batch->push(ContainerID::root("tree", ContainerType::Tree), bad_tree).has_value());

    const auto listed = batch->get_diff();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].cid, a);
    EXPECT_EQ(listed[1].cid, b);
    EXPECT_EQ(listed[2].cid, c);
    EXPECT_EQ(std::get<Diff::Text>(listed[0].diff.v), std::get<Diff::Text>(objects_text_insert("d1").v));

    // What a document was handed does not follow later pushes.
    const kivo::facade::DiffBatch handed = batch->to_facade();
    EXPECT_EQ(ok(batch->push(ContainerID::root("d", ContainerType::Text), objects_text_insert("d"))),
              std::nullopt);
    EXPECT_EQ(handed.order.size(), 3u);
    EXPECT_EQ(batch->get_diff().size(), 4u);
}

TEST(FfiDiffBatch, SharedBetweenThreads) {
    auto batch = DiffBatch::new_();
    auto awareness = Awareness::new_(1, 30000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            auto sender = Awareness::new_(static_cast<PeerID>(100 + t), 30000);
            for (int i = 0; i < 50; ++i) {
                const std::string name = "c" + std::to_string(t) + "-" + std::to_string(i);
                EXPECT_EQ(
                    ok(batch->push(ContainerID::root(name, ContainerType::Text), objects_text_insert("x"))),
                    std::nullopt);
                // Every thread also pushes one shared container: exactly one wins.
                (void)ok(
                    batch->push(ContainerID::root("shared", ContainerType::Text), objects_text_insert("s")));
                (void)batch->get_diff();
                ok(sender->set_local_state(KivoValue(i)));
                (void)ok(awareness->apply(ok(sender->encode_all())));
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(batch->get_diff().size(), 201u);
    const auto states = ok(awareness->get_all_states());
    ASSERT_EQ(states.size(), 4u);
    for (const auto& [peer, info] : states) {
        EXPECT_EQ(info.counter, 50) << peer;
        EXPECT_EQ(info.state, KivoValue(49));
    }
}

TEST(FfiDiffBatch, EngineDiffsConvertWithOwnedParts) {
    namespace f = kivo::facade;
    f::MapDelta removed;
    removed.updated.emplace("gone", std::nullopt);
    EXPECT_EQ(Diff::from(f::Diff{removed}).v.index(), 2u);
    const auto map = std::get<MapDelta>(Diff::from(f::Diff{removed}).v);
    ASSERT_EQ(map.updated.count("gone"), 1u);
    EXPECT_EQ(map.updated.at("gone"), nullptr);

    const auto retain = [](std::optional<kivo::KivoMapValue::Map> attrs) {
        return TextDelta::from(kivo::TextDelta{kivo::TextDelta::Retain{3, std::move(attrs)}});
    };
    EXPECT_EQ(std::get<TextDelta::Retain>(retain(std::nullopt).v).attributes, std::nullopt);
    EXPECT_EQ(std::get<TextDelta::Retain>(retain(kivo::KivoMapValue::Map{}).v).attributes,
              std::optional<KivoValue::Map>(KivoValue::Map{}));

    kivo::TreeDiff tree;
    kivo::TreeDiffItem create;
    create.target = TreeID(1, 2);
    create.action = kivo::TreeDiffItem::Action::Create;
    create.index = (std::size_t{1} << 32) + 5;
    create.position = {0x80, 0x1F};
    tree.items.push_back(create);
    const auto converted = std::get<Diff::Tree>(Diff::from(f::Diff{f::TreeDiffHold(std::move(tree))}).v);
    ASSERT_EQ(converted.size(), 1u);
    const auto& made = std::get<TreeExternalDiff::Create>(converted[0].action.v);
    EXPECT_EQ(made.fractional_index, "801F");
    EXPECT_EQ(made.index, 5u);
}

struct ObjectsStepClock : kivo::WallClock {
    std::int64_t now = 5'000'000;
    std::int64_t now_ms() const override { return now; }
};

TEST(FfiAwareness, StatesCountersAndPrecedence) {
    auto fresh = Awareness::new_(1, 30000);
    EXPECT_EQ(fresh->peer(), 1u);
    EXPECT_EQ(ok(fresh->get_local_state()), std::nullopt);
    EXPECT_TRUE(ok(fresh->get_all_states()).empty());
    EXPECT_EQ(ok(fresh->encode_all()), Bytes{0x00});
    EXPECT_EQ(ok(fresh->encode({})), Bytes{0x00});

    auto a = Awareness::new_(1, 30000);
    auto b = Awareness::new_(2, 30000);
    ok(a->set_local_state(KivoValue("first")));
    const Bytes older = ok(a->encode_all());
    EXPECT_EQ(ok(b->apply(older)), (AwarenessPeerUpdate{{}, {1}}));
    ok(a->set_local_state(KivoValue("second")));
    EXPECT_EQ(ok(a->get_local_state()), std::optional<KivoValue>(KivoValue("second")));
    EXPECT_EQ(ok(a->get_all_states()).at(1).counter, 2);
    EXPECT_EQ(ok(b->apply(ok(a->encode_all()))), (AwarenessPeerUpdate{{1}, {}}));
    EXPECT_EQ(ok(b->apply(older)), (AwarenessPeerUpdate{}));
    EXPECT_EQ(ok(b->get_all_states()).at(1).state, KivoValue("second"));

    // Bytes naming B itself never replace B's own entry, whatever the counter.
    ok(b->set_local_state(KivoValue("mine")));
    auto impostor = Awareness::new_(2, 30000);
    for (int i = 0; i < 5; ++i) {
        ok(impostor->set_local_state(KivoValue("forged")));
    }
    EXPECT_EQ(ok(b->apply(ok(impostor->encode_all()))), (AwarenessPeerUpdate{}));
    EXPECT_EQ(ok(b->get_local_state()), std::optional<KivoValue>(KivoValue("mine")));

    auto bad = b->apply(Bytes{0x01, 0x05});
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().name, "DecodeError");
    EXPECT_EQ(ok(b->get_all_states()).size(), 2u);
}

TEST(FfiAwareness, OutdatedAfterMoreThanTheTimeout) {
    auto clock = std::make_shared<ObjectsStepClock>();
    Awareness store(kivo::Awareness(1, 30000, clock));
    auto peer_a = Awareness::new_(10, 30000);
    auto peer_b = Awareness::new_(20, 30000);
    ok(peer_a->set_local_state(KivoValue(1)));
    ok(peer_b->set_local_state(KivoValue(2)));
    ok(store.apply(ok(peer_a->encode_all())));
    clock->now += 1;
    ok(store.apply(ok(peer_b->encode_all())));
    clock->now += 30000; // peer 10 is 30001 ms old, peer 20 exactly 30000
    const std::vector<PeerID> both = {10, 20, 20};
    EXPECT_EQ(ok(store.encode(both)), ok(peer_b->encode(std::vector<PeerID>{20, 20})));
    EXPECT_EQ(ok(store.get_all_states()).size(), 2u);
    EXPECT_EQ(ok(store.remove_outdated()), std::vector<PeerID>{10});
    EXPECT_EQ(ok(store.get_all_states()).count(20), 1u);
}

TEST(FfiPeerId, ChangingThePeerAnnouncesTheNextId) {
    auto doc = new_doc(1);
    ok(ok(doc->get_text("t"))->insert(0, "abc"));
    ok(doc->commit());
    std::vector<ID> seen;
    auto sub = doc->facade().subscribe_peer_id_change([&](const ID& id) {
        seen.push_back(id);
        return true;
    });
    ok(doc->set_peer_id(7));
    ok(doc->set_peer_id(1));
    EXPECT_EQ(seen, (std::vector<ID>{ID(7, 0), ID(1, 3)}));
}

TEST(FfiMapChildren, InsertsGetOrCreateAndRefusals) {
    auto doc = new_doc(1);
    auto root = ok(doc->get_map("root"));
    ok(root->insert("text", KivoValue("was a value")));
    auto list = ok(root->insert_list_container("text", KivoList()));
    EXPECT_EQ(ok(root->get("text"))->container_type(), std::optional<ContainerType>(ContainerType::List));

    auto items = ok(root->get_or_create_list_container("items", KivoList()));
    const auto ops = ok(doc->get_pending_txn_len());
    KivoList unused;
    auto again = ok(root->get_or_create_list_container("items", unused));
    EXPECT_EQ(again->id(), items->id());
    EXPECT_EQ(ok(doc->get_pending_txn_len()), ops);
    EXPECT_EQ(ok(unused.get_attached()), nullptr);

    ok(root->insert("null", KivoValue()));
    EXPECT_TRUE(ok(root->get_or_create_list_container("null", KivoList()))->is_attached());
    auto as_map = root->get_or_create_list_container("text", KivoList());
    (void)ok(root->insert_map_container("map", KivoMap()));
    auto found_map = root->get_or_create_list_container("map", KivoList());
    ASSERT_FALSE(found_map.has_value());
    EXPECT_EQ(found_map.error().name, "ArgErr");
    EXPECT_EQ(found_map.error().message, "Invalid argument (Expected value type List but found Map)");
    ok(root->insert("five", KivoValue(5)));
    auto found_value = root->get_or_create_list_container("five", KivoList());
    ASSERT_FALSE(found_value.has_value());
    EXPECT_NE(found_value.error().message.find("Expected value type List but found Value("),
              std::string::npos);
    EXPECT_TRUE(as_map.has_value()); // "text" holds a list: found, not refused

    // A detached child that no attached container can take: refused before
    // the map entry is recorded, so the key keeps what it held.
    auto holds_id = KivoList::new_();
    ok(holds_id->push(KivoValue(ContainerID::root("elsewhere", ContainerType::Map))));
    const auto pending = ok(doc->get_pending_txn_len());
    const auto value_before = ok(root->get_value());
    auto refused = root->insert_list_container("five", *holds_id);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().name, "ArgErr");
    EXPECT_EQ(ok(doc->get_pending_txn_len()), pending);
    EXPECT_EQ(ok(root->get_value()), value_before);
    EXPECT_EQ(ok(holds_id->get_attached()), nullptr);
    auto nested = KivoMap::new_();
    (void)ok(nested->insert_list_container("deep", *holds_id));
    EXPECT_FALSE(root->get_or_create_map_container("absent", *nested).has_value());
    EXPECT_EQ(ok(root->get("absent")), nullptr);
    EXPECT_EQ(ok(doc->get_pending_txn_len()), pending);
    // A detached text styled with a key the document's style table lacks.
    auto bare = new_doc(2);
    ok(bare->config_text_style(*StyleConfigMap::new_()));
    auto bare_root = ok(bare->get_map("root"));
    auto styled = KivoText::new_();
    ok(styled->insert(0, "abc"));
    ok(styled->mark(0, 2, "bold", KivoValue(true)));
    auto unstyled = bare_root->insert_text_container("t", *styled);
    ASSERT_FALSE(unstyled.has_value());
    EXPECT_EQ(unstyled.error().name, "StyleConfigMissing");
    EXPECT_EQ(ok(bare->get_pending_txn_len()), 0u);
    EXPECT_EQ(ok(bare_root->get("t")), nullptr);
    auto seq_parent = ok(doc->get_list("seq"));
    EXPECT_FALSE(seq_parent->insert_container(0, *holds_id).has_value());
    EXPECT_EQ(ok(seq_parent->len()), 0u);
    (void)list;
}

TEST(FfiMarks, RangesUnitsAndStyles) {
    auto doc = new_doc(1);
    auto text = ok(doc->get_text("t"));
    ok(text->insert(0, "hello"));
    struct Row {
        std::uint32_t from, to;
        PosType unit;
        const char* error; // nullptr: accepted
        const char* message;
    };
    const std::vector<Row> rows = {
        {2, 2, PosType::Unicode, "ArgErr", "Invalid argument (Start must be less than end)"},
        {3, 2, PosType::Unicode, "ArgErr", "Invalid argument (Start must be less than end)"},
        {0, 6, PosType::Unicode, "OutOfBound", nullptr},
        {0, 5, PosType::Unicode, nullptr, nullptr},
    };
    const auto mark_in = [](const KivoText& t, std::uint32_t from, std::uint32_t to, PosType unit,
                            std::string_view key, const KivoValue& v) {
        switch (unit) {
        case PosType::Bytes:
            return t.mark_utf8(from, to, key, v);
        case PosType::Utf16:
            return t.mark_utf16(from, to, key, v);
        default:
            return t.mark(from, to, key, v);
        }
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.from) + ".." + std::to_string(row.to));
        auto r = mark_in(*text, row.from, row.to, row.unit, "bold", KivoValue(true));
        if (row.error == nullptr) {
            EXPECT_TRUE(r.has_value());
            continue;
        }
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().name, row.error);
        if (row.message != nullptr) {
            EXPECT_EQ(r.error().message, row.message);
        }
    }
    auto past = text->mark(0, 6, "bold", KivoValue(true));
    ASSERT_FALSE(past.has_value());
    EXPECT_NE(past.error().message.find("The given pos is 6, but the length is 5"), std::string::npos);

    // One letter and one character outside the BMP: 2 code points, 3 UTF-16
    // units, 5 UTF-8 bytes.
    auto wide = ok(doc->get_text("wide"));
    ok(wide->insert(0, "a\xF0\x9F\x98\x80"));
    EXPECT_TRUE(mark_in(*wide, 0, 3, PosType::Utf16, "bold", KivoValue(true)).has_value());
    EXPECT_TRUE(mark_in(*wide, 0, 5, PosType::Bytes, "bold", KivoValue(true)).has_value());
    auto by_code_point = mark_in(*wide, 0, 3, PosType::Unicode, "bold", KivoValue(true));
    ASSERT_FALSE(by_code_point.has_value());
    EXPECT_NE(by_code_point.error().message.find("The given pos is 3, but the length is 2"),
              std::string::npos);

    // The same mark twice records once; removing a style nobody carries
    // records nothing.
    ok(doc->commit());
    auto plain = ok(doc->get_text("plain"));
    ok(plain->insert(0, "abcdef"));
    const auto after_insert = ok(doc->get_pending_txn_len());
    ok(plain->mark(1, 4, "bold", KivoValue(true)));
    const auto after_mark = ok(doc->get_pending_txn_len());
    EXPECT_GT(after_mark, after_insert);
    ok(plain->mark(1, 4, "bold", KivoValue(true)));
    ok(plain->mark(0, 6, "italic", KivoValue()));
    EXPECT_EQ(ok(doc->get_pending_txn_len()), after_mark);

    auto unknown = plain->mark(0, 1, "no-such-style", KivoValue(1));
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().name, "StyleConfigMissing");
    EXPECT_EQ(ok(doc->get_pending_txn_len()), after_mark);

    // A document that cannot be edited refuses before the range is looked at.
    ok(doc->commit());
    ok(doc->checkout(*Frontiers::make()));
    auto refused = plain->mark(3, 2, "bold", KivoValue(true));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().name, "AutoCommitNotStarted");
    ok(doc->checkout_to_latest());
}

TEST(FfiSequences, ListAndMovableListEdges) {
    auto detached = KivoList::new_();
    EXPECT_EQ(detached->id(),
              ContainerID(ContainerID::Normal{std::numeric_limits<PeerID>::max(), 0, ContainerType::List}));
    EXPECT_EQ(ok(detached->doc()), nullptr);
    EXPECT_EQ(ok(detached->get_cursor(0, Side::Left)), nullptr);
    EXPECT_EQ(ok(detached->get_id_at(0)), std::nullopt);
    ok(detached->push(KivoValue(ContainerID::root("x", ContainerType::Map))));

    auto doc = new_doc(1);
    auto list = ok(doc->get_list("l"));
    auto empty_cursor = ok(list->get_cursor(0, Side::Middle));
    ASSERT_NE(empty_cursor, nullptr);
    EXPECT_EQ(empty_cursor->id(), std::nullopt);
    EXPECT_EQ(empty_cursor->side(), Side::Left);
    EXPECT_EQ(empty_cursor->origin_pos(), 0u);
    EXPECT_EQ(ok(list->pop()), std::nullopt);
    for (int i = 0; i < 3; ++i) {
        ok(list->push(KivoValue(i)));
    }
    ok(list->insert(3, KivoValue(3)));
    auto past = list->insert(5, KivoValue(9));
    ASSERT_FALSE(past.has_value());
    EXPECT_EQ(past.error().name, "OutOfBound");
    ok(list->delete_(3, 1));
    EXPECT_EQ(ok(list->len()), 3u);
    const auto end_cursor = ok(list->get_cursor(5, Side::Middle));
    ASSERT_NE(end_cursor, nullptr);
    EXPECT_EQ(end_cursor->id(), std::nullopt);
    EXPECT_EQ(end_cursor->side(), Side::Right);
    EXPECT_EQ(end_cursor->origin_pos(), 3u);
    EXPECT_EQ(ok(list->get(3)), nullptr);
    EXPECT_EQ(ok(list->get_id_at(3)), std::nullopt);
    ok(list->delete_(1, 0));
    auto too_long = list->delete_(2, 2);
    ASSERT_FALSE(too_long.has_value());
    EXPECT_EQ(too_long.error().name, "OutOfBound");
    auto container_value = list->insert(0, KivoValue(ContainerID::root("x", ContainerType::Map)));
    ASSERT_FALSE(container_value.has_value());
    EXPECT_EQ(container_value.error().message,
              "Invalid argument (Cannot insert a KivoValue::Container directly. To create child container, "
              "use insert_container)");
    EXPECT_EQ(ok(list->len()), 3u);

    auto child = KivoMap::new_();
    auto attached_child = ok(list->insert_container(0, *child));
    EXPECT_EQ(std::get<ContainerID::Normal>(attached_child->id().v).container_type, ContainerType::Map);
    EXPECT_EQ(ok(child->get_attached())->id(), attached_child->id());
    auto detached_parent = KivoList::new_();
    auto still_detached = ok(detached_parent->insert_container(0, *KivoMap::new_()));
    EXPECT_FALSE(still_detached->is_attached());
    EXPECT_TRUE(ok(detached_parent->get(0))->is_container());

    auto moving = ok(doc->get_movable_list("m"));
    ok(moving->push(KivoValue("a")));
    ok(moving->set(0, KivoValue(ContainerID::root("x", ContainerType::Map))));
    EXPECT_EQ(objects_error_name(moving->set(1, KivoValue(1))), "OutOfBound");
    EXPECT_EQ(objects_error_name(moving->mov(0, 1)), "OutOfBound");
    auto detached_moving = KivoMovableList::new_();
    EXPECT_EQ(objects_error_name(detached_moving->set(0, KivoValue(1))), "OutOfBound");

    auto counter = KivoCounter::new_();
    ok(counter->increment(2.5));
    ok(counter->decrement(1));
    EXPECT_EQ(ok(counter->get()), 1.5);
}

// to_texts is to_vec's strings packed into one buffer: the same texts at the
// same positions, whatever else the list holds.
TEST(FfiSequences, ListTextsAreTheStringElementsOfToVec) {
    auto doc = new_doc(1);
    auto expect_same_as_to_vec = [](const KivoList& list, const char* name) {
        SCOPED_TRACE(name);
        const std::vector<KivoValue> values = ok(list.to_vec());
        const ListTexts texts = ok(list.to_texts());
        EXPECT_EQ(texts.len, values.size());
        std::vector<std::pair<std::uint32_t, std::string>> expected;
        for (std::size_t k = 0; k < values.size(); ++k) {
            if (const auto* text = values[k].as<std::string>()) {
                expected.emplace_back(static_cast<std::uint32_t>(k), *text);
            }
        }
        std::vector<std::pair<std::uint32_t, std::string>> got;
        ASSERT_EQ(texts.positions.size(), texts.size());
        for (std::size_t k = 0; k < texts.size(); ++k) {
            got.emplace_back(texts.positions[k], std::string(texts.text(k)));
        }
        EXPECT_EQ(got, expected);
    };

    expect_same_as_to_vec(*ok(doc->get_list("never-written")), "empty");

    auto mixed = ok(doc->get_list("mixed"));
    ok(mixed->push(KivoValue("")));
    ok(mixed->push(KivoValue("a")));
    ok(mixed->push(KivoValue(5)));
    ok(mixed->push(KivoValue("\xC3\xA9t\xC3\xA9 \xF0\x9F\x96\x8A")));
    ok(mixed->insert_container(2, *KivoMap::new_()));
    ok(mixed->push(KivoValue(true)));
    ok(mixed->push(KivoValue(std::string(1000, 'x'))));
    ok(mixed->delete_(1, 1));
    expect_same_as_to_vec(*mixed, "mixed kinds, a deletion");
    EXPECT_EQ(ok(mixed->to_texts()).size(), 3u);

    auto detached = KivoList::new_();
    ok(detached->push(KivoValue("only")));
    ok(detached->push(KivoValue(2.5)));
    expect_same_as_to_vec(*detached, "detached");
}

TEST(FfiValueOrContainer, QueriesAnswerOnlyForWhatIsHeld) {
    auto doc = new_doc(1);
    auto root = ok(doc->get_map("root"));
    auto child = ok(root->insert_map_container("m", KivoMap()));
    const auto held = ok(root->get("m"));
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->is_container());
    EXPECT_EQ(held->as_value(), std::nullopt);
    EXPECT_EQ(held->container_type(), std::optional<ContainerType>(ContainerType::Map));
    EXPECT_EQ(held->as_list(), nullptr);
    ASSERT_NE(held->as_map(), nullptr);
    EXPECT_EQ(std::optional<ContainerID>(held->as_map()->id()), held->container_id());

    ValueOrContainer null_value{KivoValue()};
    EXPECT_TRUE(null_value.is_value());
    EXPECT_EQ(null_value.as_value(), std::optional<KivoValue>(KivoValue()));
    EXPECT_EQ(null_value.container_type(), std::nullopt);
    EXPECT_EQ(null_value.as_map(), nullptr);
    EXPECT_EQ(null_value.as_counter(), nullptr);
    EXPECT_EQ(null_value.as_unknown(), nullptr);
    (void)child;
}

} // namespace
} // namespace kivo::ffi::test
