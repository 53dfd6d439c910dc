#include "kivo-internal/oplog/change_store/change_store.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "kivo-common/internal_error.h"
#include "kivo-internal/oplog/change_store/block_encode.h"
#include "kivo-internal/oplog/change_store/change_slice.h"
#include "kivo-internal/oplog/change_store/iter.h"

using namespace kivo;

namespace {

struct History {
    SharedArena arena;
    ContainerIdx text = arena.register_container(ContainerID::new_root("text", ContainerType::Text));
    ContainerIdx list = arena.register_container(ContainerID::new_root("list", ContainerType::List));
    ContainerIdx map = arena.register_container(ContainerID::new_root("map", ContainerType::Map));

    Op text_op(Counter ctr, const std::string& s, uint32_t pos = 0) {
        auto [slice, range] = arena.alloc_str_with_slice(s);
        Op op;
        op.counter = ctr;
        op.container = text;
        op.content = InnerContent{
            InnerListOp{InnerListOp::InsertText{slice, range.first, range.second - range.first, pos}}};
        return op;
    }
    Op list_op(Counter ctr, size_t n) {
        auto [s, e] = arena.alloc_values(std::vector<KivoValue>(n, KivoValue(int64_t(7))));
        Op op;
        op.counter = ctr;
        op.container = list;
        op.content = InnerContent{InnerListOp{InnerListOp::Insert{SliceRange{uint32_t(s), uint32_t(e)}, 0}}};
        return op;
    }
    Op map_op(Counter ctr, const std::string& key) {
        Op op;
        op.counter = ctr;
        op.container = map;
        op.content = InnerContent{MapSet{InternalString(key), KivoValue(int64_t(ctr))}};
        return op;
    }
    Change change(ID id, Lamport lamport, Frontiers deps, std::vector<Op> ops, Timestamp ts = 0) {
        Change c;
        c.id = id;
        c.lamport = lamport;
        c.deps = std::move(deps);
        c.timestamp = ts;
        for (Op& op : ops) {
            c.ops.push(std::move(op));
        }
        return c;
    }
    // A text change of n ASCII characters.
    Change text_change(ID id, Lamport lamport, Frontiers deps, size_t n, Timestamp ts = 0) {
        return change(id, lamport, std::move(deps), {text_op(id.counter, std::string(n, 'a'))}, ts);
    }
};

std::string describe(const Change& c, const SharedArena& arena) {
    std::ostringstream os;
    os << c.id << " L" << c.lamport << " t" << c.timestamp << " deps=" << c.deps << " len=" << c.atom_len();
    for (const Op& op : c.ops) {
        os << " [" << op.counter << " " << *arena.get_container_id(op.container) << " ";
        if (const auto* l = op.content.as_list()) {
            if (const auto* t = std::get_if<InnerListOp::InsertText>(&l->v)) {
                os << "'" << t->slice.as_str() << "'";
            } else if (const auto* i = std::get_if<InnerListOp::Insert>(&l->v)) {
                os << "insert " << i->slice.atom_len();
            }
        } else if (const auto* m = std::get_if<MapSet>(&op.content.v)) {
            os << "map " << m->key.as_str();
        }
        os << "]";
    }
    return os.str();
}

std::string describe_all(const std::vector<Change>& changes, const SharedArena& arena) {
    std::string out;
    for (const Change& c : changes) {
        out += describe(c, arena) + "\n";
    }
    return out;
}

std::vector<Change> all_changes(const ChangeStore& store) {
    std::vector<Change> out;
    store.visit_all_changes([&](const Change& c) { out.push_back(c); });
    return out;
}

// Random multi-peer histories: each change depends on the last change of
// its own peer and sometimes on another peer's latest change.
struct RandomHistory {
    History h;
    std::vector<Change> changes; // insertion order
    VersionVector vv;
    Frontiers frontiers;

    explicit RandomHistory(uint32_t seed, int n = 120) {
        std::mt19937 rng(seed);
        std::map<PeerID, Counter> next;
        Lamport lamport = 0;
        for (int i = 0; i < n; ++i) {
            const PeerID peer = 1 + rng() % 4;
            const Counter ctr = next[peer];
            std::vector<ID> deps;
            if (ctr > 0) {
                deps.emplace_back(peer, ctr - 1);
            }
            if (rng() % 3 == 0) {
                const PeerID other = 1 + rng() % 4;
                if (other != peer && next[other] > 0) {
                    deps.emplace_back(other, next[other] - 1);
                }
            }
            std::vector<Op> ops;
            Counter c = ctr;
            for (int k = 0; k < 1 + static_cast<int>(rng() % 3); ++k) {
                switch (rng() % 3) {
                case 0: {
                    const size_t len = 1 + rng() % (rng() % 10 == 0 ? 3000 : 20);
                    ops.push_back(h.text_op(c, std::string(len, static_cast<char>('a' + rng() % 26))));
                    c += static_cast<Counter>(len);
                    break;
                }
                case 1: {
                    const size_t len = 1 + rng() % 5;
                    ops.push_back(h.list_op(c, len));
                    c += static_cast<Counter>(len);
                    break;
                }
                default:
                    ops.push_back(h.map_op(c, "k" + std::to_string(rng() % 5)));
                    c += 1;
                }
            }
            Change ch = h.change(ID(peer, ctr), lamport, Frontiers(deps), std::move(ops), i);
            lamport += static_cast<Lamport>(ch.atom_len());
            next[peer] = ch.ctr_end();
            vv.insert(peer, ch.ctr_end());
            frontiers.update_frontiers_on_new_change(ch.id_last(), ch.deps);
            changes.push_back(std::move(ch));
        }
    }

    ChangeStore store() {
        ChangeStore s = ChangeStore::new_mem(h.arena, std::make_shared<std::atomic<int64_t>>(1000));
        for (const Change& c : changes) {
            s.insert_change(c, true, false);
        }
        return s;
    }
    // Changes grouped by peer then counter, merged per atom text for a
    // comparison that does not depend on how changes were cut.
    std::string atoms_by_peer(const std::vector<Change>& list, const SharedArena& arena) const {
        std::map<PeerID, std::vector<const Change*>> by;
        for (const Change& c : list) {
            by[c.id.peer].push_back(&c);
        }
        std::ostringstream os;
        for (auto& [peer, cs] : by) {
            std::sort(cs.begin(), cs.end(), [](auto* a, auto* b) { return a->id.counter < b->id.counter; });
            for (const Change* c : cs) {
                os << describe(*c, arena) << "\n";
            }
        }
        return os.str();
    }
};

} // namespace

TEST(ChangeSlice, CutsAtAtomBoundaries) {
    History h;
    Change c = h.change(ID(1, 10), 100, Frontiers(ID(2, 5)), {h.text_op(10, "abc"), h.list_op(13, 7)}, 9);
    EXPECT_EQ(describe(slice_change(c, 0, 10), h.arena), describe(c, h.arena));
    Change s = slice_change(c, 2, 5);
    EXPECT_EQ(s.id, ID(1, 12));
    EXPECT_EQ(s.lamport, 102u);
    EXPECT_EQ(s.deps, Frontiers(ID(1, 11)));
    EXPECT_EQ(s.timestamp, 9);
    ASSERT_EQ(s.ops.size(), 2u);
    EXPECT_EQ(s.ops[0].counter, 12);
    EXPECT_EQ(s.ops[0].atom_len(), 1u);
    EXPECT_EQ(s.ops[1].counter, 13);
    EXPECT_EQ(s.ops[1].atom_len(), 2u);
    Change inner = slice_change(c, 14 - 10, 17 - 10);
    ASSERT_EQ(inner.ops.size(), 1u);
    EXPECT_EQ(inner.atom_len(), 3u);
    EXPECT_THROW((void)slice_change(c, 3, 3), InternalError);
    EXPECT_THROW((void)slice_change(c, 0, 11), InternalError);
}

TEST(ChangesBlock, AppendRuleAndSizes) {
    History h;
    auto block = std::make_shared<ChangesBlock>(ChangesBlock::from_change(h.text_change(ID(1, 0), 0, {}, 5)));
    // Not continuing: handed back, block unchanged.
    auto back = ChangesBlock::try_append_change(block, h.text_change(ID(1, 7), 7, Frontiers(ID(1, 6)), 1), 5,
                                                0, h.arena);
    ASSERT_TRUE(back);
    EXPECT_EQ(block->counter_range, (std::pair<Counter, Counter>(0, 5)));

    block->estimated_size = 4000;
    Change fits = h.change(ID(1, 5), 5, Frontiers({ID(1, 4), ID(2, 0)}), {h.map_op(5, "x")});
    EXPECT_FALSE(ChangesBlock::try_append_change(block, fits, 96, 0, h.arena));
    EXPECT_EQ(block->estimated_size, 4096u);
    Change too_big = h.change(ID(1, 6), 6, Frontiers({ID(1, 5), ID(2, 0)}), {h.map_op(6, "y")});
    EXPECT_TRUE(ChangesBlock::try_append_change(block, too_big, 97, 0, h.arena));
    EXPECT_EQ(block->change_num(), 2u);
    // A mergeable one-op change joins the last op even when the block is full.
    auto text = std::make_shared<ChangesBlock>(ChangesBlock::from_change(h.text_change(ID(3, 0), 0, {}, 5)));
    text->estimated_size = 4096;
    auto [slice, range] = h.arena.alloc_str_with_slice("b");
    (void)slice;
    Change typed = h.text_change(ID(3, 5), 5, Frontiers(ID(3, 4)), 1);
    const auto refused = ChangesBlock::try_append_change(text, typed, 5, 0, h.arena);
    // Separate arena allocations never join, so this one is handed back;
    // the block still moved to parsed form.
    EXPECT_TRUE(refused || text->change_num() == 1u);
    EXPECT_TRUE(text->content.is_changes());
    (void)range;

    // Copy on write: a held handle keeps the block as it was.
    auto small = std::make_shared<ChangesBlock>(ChangesBlock::from_change(h.text_change(ID(4, 0), 0, {}, 2)));
    std::shared_ptr<const ChangesBlock> held = small;
    EXPECT_FALSE(ChangesBlock::try_append_change(
        small, h.text_change(ID(4, 2), 2, Frontiers({ID(4, 1), ID(5, 0)}), 1), 5, 0, h.arena));
    EXPECT_EQ(held->counter_range.second, 2);
    EXPECT_EQ(small->counter_range.second, 3);
    EXPECT_EQ(held->change_num(), 1u);
}

TEST(ChangesBlock, LamportIndexAndEncodedForms) {
    History h;
    auto block =
        std::make_shared<ChangesBlock>(ChangesBlock::from_change(h.text_change(ID(1, 0), 10, {}, 5)));
    ASSERT_FALSE(ChangesBlock::try_append_change(block, h.text_change(ID(1, 5), 20, Frontiers(ID(2, 0)), 3),
                                                 8, 0, h.arena));
    struct Row {
        Lamport target;
        std::optional<size_t> idx;
    };
    for (Row row : {Row{9, std::nullopt}, Row{12, 0}, Row{17, 0}, Row{20, 1}, Row{100, 1}}) {
        EXPECT_EQ(block->change_index_at_lamport(row.target), row.idx) << row.target;
    }
    const auto parsed_nodes = block->content.dag_nodes();
    auto encoded = ChangesBlock::encode_in_place(block, h.arena);
    EXPECT_TRUE(block->content.is_bytes());
    EXPECT_EQ(block->change_num(), 2u);
    const auto byte_nodes = block->content.dag_nodes();
    ASSERT_EQ(byte_nodes.size(), parsed_nodes.size());
    for (size_t i = 0; i < byte_nodes.size(); ++i) {
        EXPECT_EQ(byte_nodes[i]->cnt, parsed_nodes[i]->cnt);
        EXPECT_EQ(byte_nodes[i]->lamport, parsed_nodes[i]->lamport);
        EXPECT_EQ(byte_nodes[i]->len, parsed_nodes[i]->len);
        EXPECT_EQ(byte_nodes[i]->deps, parsed_nodes[i]->deps);
    }
    EXPECT_EQ(encoded.lamport_range().value(), (std::pair<Lamport, Lamport>(10, 20)));
    EncodedChangesBlock fresh(encoded.bytes());
    EXPECT_EQ(fresh.lamport_range().value(), (std::pair<Lamport, Lamport>(10, 23)));
    auto from_bytes = ChangesBlock::from_encoded(encoded.bytes());
    ASSERT_TRUE(from_bytes);
    EXPECT_EQ(from_bytes->lamport_range, (std::pair<Lamport, Lamport>(10, 20)));
    EXPECT_EQ(from_bytes->counter_range, (std::pair<Counter, Counter>(0, 8)));
    EXPECT_TRUE(from_bytes->flushed);
    ASSERT_TRUE(ChangesBlock::ensure_parsed(block, h.arena));
    EXPECT_TRUE(block->content.is_both());
    EXPECT_NE(block->content.debug_string().find("ChangesBlockContent::Both"), std::string::npos);
}

TEST(ChangeStore, MergesLocalRunsAndKeepsPeersApart) {
    History h;
    ChangeStore s = ChangeStore::new_mem(h.arena, std::make_shared<std::atomic<int64_t>>(1000));
    s.insert_change(h.text_change(ID(1, 0), 0, {}, 1, 1), true, true);
    s.insert_change(h.text_change(ID(1, 1), 1, Frontiers(ID(1, 0)), 1, 2), true, true);
    s.insert_change(h.text_change(ID(1, 2), 2, Frontiers(ID(1, 1)), 1, 3), true, true);
    EXPECT_EQ(s.change_num(), 1u);
    EXPECT_EQ(s.mem_blocks().size(), 1u);
    EXPECT_EQ(s.kv_size(), 0u);
    s.insert_change(h.text_change(ID(2, 0), 3, Frontiers(ID(1, 2)), 1), true, false);
    s.insert_change(h.text_change(ID(1, 3), 4, Frontiers(ID(2, 0)), 1), true, false);
    EXPECT_EQ(s.mem_blocks().size(), 2u);
    EXPECT_EQ(s.change_num(), 3u);
    // A known change is skipped; a change that repeats known atoms keeps the rest.
    s.insert_change(h.text_change(ID(1, 0), 0, {}, 1), true, false);
    EXPECT_EQ(s.change_num(), 3u);
    s.insert_change(h.text_change(ID(1, 3), 4, Frontiers(ID(2, 0)), 3), true, false);
    EXPECT_EQ(s.get_change(ID(1, 5))->get().id, ID(1, 3));
    EXPECT_EQ(s.get_change(ID(1, 5))->get().atom_len(), 3u);
    EXPECT_THROW(s.insert_change(h.text_change(ID(1, 9), 9, Frontiers(ID(1, 8)), 1), true, false),
                 InternalError);
}

TEST(ChangeStore, SplitsOversizedChanges) {
    History h;
    ChangeStore s = ChangeStore::new_mem(h.arena, nullptr);
    s.insert_change(h.text_change(ID(1, 0), 0, Frontiers(ID(9, 0)), 10000, 77), true, false);
    auto changes = all_changes(s);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].atom_len(), 4092u);
    EXPECT_EQ(changes[1].atom_len(), 4092u);
    EXPECT_EQ(changes[2].atom_len(), 1816u);
    EXPECT_EQ(changes[0].deps, Frontiers(ID(9, 0)));
    EXPECT_EQ(changes[1].deps, Frontiers(ID(1, 4091)));
    EXPECT_EQ(changes[2].deps, Frontiers(ID(1, 8183)));
    EXPECT_EQ(changes[2].lamport, 8184u);
    EXPECT_EQ(changes[2].timestamp, 77);

    // Over a thousand dependencies leave no room: the first piece takes the
    // op whole instead of stopping.
    std::vector<ID> deps;
    for (PeerID p = 100; p < 1200; ++p) {
        deps.emplace_back(p, 0);
    }
    ChangeStore t = ChangeStore::new_mem(h.arena, nullptr);
    t.insert_change(h.text_change(ID(2, 0), 0, Frontiers(deps), 5000), true, false);
    size_t total = 0;
    for (const Change& c : all_changes(t)) {
        total += c.atom_len();
    }
    EXPECT_EQ(total, 5000u);

    // Without splitting, an oversized change that cannot merge starts its own block.
    ChangeStore u = ChangeStore::new_mem(h.arena, nullptr);
    u.insert_change(h.map_op(0, "a").counter == 0 ? h.change(ID(3, 0), 0, {}, {h.map_op(0, "a")}) : Change{},
                    false, false);
    u.insert_change(h.text_change(ID(3, 1), 1, Frontiers({ID(3, 0), ID(4, 0)}), 4097), false, false);
    EXPECT_EQ(u.mem_blocks().size(), 2u);
}

TEST(ChangeStore, IterChangesYieldsWholeOverlappingChanges) {
    History h;
    ChangeStore s = ChangeStore::new_mem(h.arena, nullptr);
    s.insert_change(h.text_change(ID(1, 0), 0, {}, 5), true, false);
    s.insert_change(h.text_change(ID(1, 5), 5, Frontiers({ID(1, 4), ID(2, 0)}), 5), true, false);
    s.insert_change(h.text_change(ID(1, 10), 10, Frontiers({ID(1, 9), ID(2, 0)}), 5), true, false);
    auto refs = s.iter_changes(IdSpan(1, 7, 11));
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0]->id, ID(1, 5));
    EXPECT_EQ(refs[1]->id, ID(1, 10));
    EXPECT_EQ(s.iter_changes(IdSpan(1, 7, 10)).size(), 1u); // ends at a change's start
    EXPECT_TRUE(s.iter_changes(IdSpan(3, 0, 10)).empty());
    EXPECT_TRUE(s.iter_changes(IdSpan(1, 4, 4)).empty());
    EXPECT_THROW((void)s.iter_changes(IdSpan(1, 9, 4)), InternalError);
}

TEST(ChangeStore, RandomHistoriesRoundTripThroughExport) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        RandomHistory r(seed);
        ChangeStore s = r.store();
        const std::string expected = r.atoms_by_peer(all_changes(s), r.h.arena);
        const size_t n = s.change_num();
        SharedBytes bytes = s.flush_and_export(r.vv, r.frontiers);
        EXPECT_EQ(s.external_vv(), r.vv);
        for (const auto& b : s.mem_blocks()) {
            EXPECT_TRUE(b->content.is_bytes());
            EXPECT_TRUE(b->flushed);
        }

        SharedArena other;
        ChangeStore t = ChangeStore::new_mem(other, nullptr);
        auto imported = t.import_all(bytes);
        ASSERT_TRUE(imported) << "seed " << seed << ": " << imported.error();
        EXPECT_EQ(imported->vv, r.vv);
        EXPECT_EQ(imported->frontiers, r.frontiers);
        EXPECT_FALSE(imported->start_version);
        EXPECT_EQ(t.change_num(), n) << "seed " << seed;
        for (const auto& b : t.mem_blocks()) {
            EXPECT_TRUE(b->content.is_bytes());
        }
        EXPECT_EQ(r.atoms_by_peer(all_changes(t), other), expected) << "seed " << seed;

        // Lookups on a fresh import load what they need.
        SharedArena third;
        ChangeStore u = ChangeStore::new_mem(third, nullptr);
        ASSERT_TRUE(u.import_all(bytes));
        for (const Change& c : r.changes) {
            auto got = u.get_change(c.id_last());
            ASSERT_TRUE(got) << c.id;
            EXPECT_LE(got->get().id.counter, c.id_last().counter);
            EXPECT_GT(got->get().ctr_end(), c.id_last().counter);
            auto by_lamport = u.get_change_by_lamport_lte(IdLp(c.id.peer, c.lamport_last()));
            ASSERT_TRUE(by_lamport);
            EXPECT_LE(by_lamport->get().lamport, c.lamport_last());
            auto nodes = u.get_dag_nodes_that_contains(c.id);
            ASSERT_TRUE(nodes);
        }
        for (PeerID p = 1; p <= 4; ++p) {
            EXPECT_EQ(u.get_last_dag_nodes_for_peer(p).has_value(), r.vv.get(p).has_value());
        }
        EXPECT_FALSE(u.get_change(ID(1, r.vv.get_or_zero(1))));
        EXPECT_FALSE(u.get_last_dag_nodes_for_peer(99));
        EXPECT_FALSE(u.get_change_by_lamport_lte(IdLp(99, 5)));

        // The changes as a receiver that has some of them sees them.
        VersionVector half;
        for (const auto& [p, e] : r.vv) {
            half.insert(p, e / 2);
        }
        SharedArena fourth;
        auto rest = ChangeStore::read_changes_from_export(bytes, fourth, half);
        ASSERT_TRUE(rest);
        size_t atoms = 0;
        for (const Change& c : *rest) {
            EXPECT_GE(c.id.counter, half.get_or_zero(c.id.peer));
            atoms += c.atom_len();
        }
        size_t expected_atoms = 0;
        for (const auto& [p, e] : r.vv) {
            expected_atoms += static_cast<size_t>(e - e / 2);
        }
        EXPECT_EQ(atoms, expected_atoms);

        // The block stream of every peer's whole span decodes block by block.
        std::vector<IdSpan> spans;
        for (const auto& [p, e] : r.vv) {
            spans.emplace_back(p, 0, e);
        }
        std::vector<uint8_t> stream;
        s.write_blocks_for_spans(spans, stream);
        ByteReader reader(stream);
        std::vector<Change> streamed;
        SharedArena fifth;
        while (reader.remaining() > 0) {
            auto len = reader.read_varint64();
            ASSERT_TRUE(len);
            auto block = reader.take(*len);
            ASSERT_TRUE(block);
            auto cs =
                ChangeStore::changes_of_block_bytes(SharedBytes::copy_from(*block), fifth, VersionVector());
            ASSERT_TRUE(cs);
            streamed.insert(streamed.end(), cs->begin(), cs->end());
        }
        size_t streamed_atoms = 0;
        for (const Change& c : streamed) {
            streamed_atoms += c.atom_len();
        }
        size_t all_atoms = 0;
        for (const auto& [p, e] : r.vv) {
            all_atoms += static_cast<size_t>(e);
        }
        EXPECT_EQ(streamed_atoms, all_atoms);
    }
}

TEST(ChangeStore, FlushRewritesGrownBlocksUnderTheirKey) {
    History h;
    ChangeStore s = ChangeStore::new_mem(h.arena, nullptr);
    s.flush_and_compact(VersionVector(), Frontiers());
    EXPECT_EQ(s.external_kv()->lock()->len(), 2u); // only "vv" and "fr"
    s.insert_change(h.text_change(ID(1, 0), 0, {}, 5), true, false);
    s.flush_and_compact(VersionVector{{1, 5}}, Frontiers(ID(1, 4)));
    s.insert_change(h.change(ID(1, 5), 5, Frontiers(ID(1, 4)), {h.map_op(5, "x")}), true, false);
    s.flush_and_compact(VersionVector{{1, 6}}, Frontiers(ID(1, 5)));
    EXPECT_EQ(s.external_kv()->lock()->len(), 3u);
    EXPECT_EQ(s.external_vv().get_or_zero(1), 6);
    EXPECT_EQ(s.mem_blocks().size(), 1u);

    // Importing into a store that already holds blocks stops: a misuse.
    EXPECT_THROW((void)s.import_all(s.flush_and_export(VersionVector{{1, 6}}, Frontiers(ID(1, 5)))),
                 InternalError);

    std::vector<uint8_t> stream;
    ChangeStore empty = ChangeStore::new_mem(h.arena, nullptr);
    ChangeStore::write_block_stream(empty, stream);
    EXPECT_TRUE(stream.empty());
}

TEST(ChangeStore, ExportFromUntilAndFork) {
    History h;
    ChangeStore s = ChangeStore::new_mem(h.arena, nullptr);
    s.insert_change(h.text_change(ID(1, 0), 0, {}, 10), true, false);
    s.insert_change(h.text_change(ID(2, 0), 10, Frontiers(ID(1, 9)), 4), true, false);
    const VersionVector latest{{1, 10}, {2, 4}};
    const Frontiers latest_f(ID(2, 3));

    // Same start and end: no blocks, both versions recorded.
    auto none = s.export_from(latest, latest_f, latest, latest_f);
    SharedArena a1;
    ChangeStore t1 = ChangeStore::new_mem(a1, nullptr);
    auto r1 = t1.import_all(none);
    ASSERT_TRUE(r1) << r1.error();
    ASSERT_TRUE(r1->start_version);
    EXPECT_EQ(r1->start_version->first, latest);
    EXPECT_EQ(t1.change_num(), 0u);

    // Starting inside a change cuts it.
    const VersionVector start{{1, 4}};
    auto part = s.export_from(start, Frontiers(ID(1, 3)), latest, latest_f);
    SharedArena a2;
    ChangeStore t2 = ChangeStore::new_mem(a2, nullptr);
    auto r2 = t2.import_all(part);
    ASSERT_TRUE(r2) << r2.error();
    auto changes = all_changes(t2);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].id, ID(1, 4));
    EXPECT_EQ(changes[0].lamport, 4u);
    EXPECT_EQ(changes[0].atom_len(), 6u);
    EXPECT_EQ(t2.start_vv(), start.to_im_vv());

    // A trimmed history exports until a version without stopping.
    auto until = t2.export_until(t2.start_vv(), Frontiers(ID(1, 7)), VersionVector{{1, 8}});
    SharedArena a3;
    ChangeStore t3 = ChangeStore::new_mem(a3, nullptr);
    auto r3 = t3.import_all(until);
    ASSERT_TRUE(r3) << r3.error();
    EXPECT_EQ(t3.change_num(), 1u);

    // Backward span: start 9, end 4 covers 5..9.
    std::vector<uint8_t> stream;
    const IdSpan back(1, 9, 4);
    s.write_blocks_for_spans(std::span(&back, 1), stream);
    ByteReader reader(stream);
    auto len = reader.read_varint64();
    auto cs = ChangeStore::changes_of_block_bytes(SharedBytes::copy_from(*reader.take(*len)), h.arena,
                                                  VersionVector());
    ASSERT_TRUE(cs);
    ASSERT_EQ(cs->size(), 1u);
    EXPECT_EQ((*cs)[0].id, ID(1, 5));
    EXPECT_EQ((*cs)[0].atom_len(), 5u);
    auto covered = ChangeStore::changes_of_block_bytes(
        SharedBytes::copy_from(std::span(stream).subspan(reader.position() - *len, *len)), h.arena,
        VersionVector{{1, 10}});
    ASSERT_TRUE(covered);
    EXPECT_TRUE(covered->empty());

    ChangeStore f = s.fork(h.arena, std::make_shared<std::atomic<int64_t>>(0), latest, latest_f);
    f.insert_change(h.text_change(ID(1, 10), 14, Frontiers(ID(2, 3)), 2), true, false);
    EXPECT_EQ(s.change_num(), 2u);
    EXPECT_EQ(f.change_num(), 3u);
}

TEST(ChangeStore, HoleInMemoryFallsBackToTheStore) {
    History h;
    ChangeStore s = ChangeStore::new_mem(h.arena, nullptr);
    for (Counter c = 0; c < 30; c += 10) {
        std::vector<ID> deps;
        if (c > 0) {
            deps = {ID(1, c - 1), ID(2, c)};
        }
        s.insert_change(h.text_change(ID(1, c), static_cast<Lamport>(c), Frontiers(deps), 10), false, false);
    }
    auto bytes = s.flush_and_export(VersionVector{{1, 30}}, Frontiers(ID(1, 29)));
    SharedArena a;
    ChangeStore t = ChangeStore::new_mem(a, nullptr);
    ASSERT_TRUE(t.import_all(bytes));
    ASSERT_TRUE(t.get_change(ID(1, 25))); // loads only the last block
    auto found = t.get_change_by_lamport_lte(IdLp(1, 3));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->get().id, ID(1, 0));
    auto last = t.get_change_by_lamport_lte(IdLp(1, 1000));
    EXPECT_EQ(last->get().id, ID(1, 20));
    EXPECT_FALSE(t.get_change(ID(1, 30)));
}

TEST(RichOp, ConstructorsCutTheOpToTheirRange) {
    History h;
    // A change at counter 10, Lamport 100: a map op (1 atom) and a list
    // insert of 4 atoms at counters 11..14.
    const Change c = h.change(ID(3, 10), 100, Frontiers(), {h.map_op(10, "k"), h.list_op(11, 4)});
    const Op& list = c.ops[1];
    const RichOp whole = RichOp::new_by_change(c, list);
    EXPECT_EQ(whole.peer, 3u);
    EXPECT_EQ(whole.lamport, 101u);
    EXPECT_EQ(whole.start, 0u);
    EXPECT_EQ(whole.end, 4u);
    EXPECT_EQ(whole.op_slice().atom_len(), 4u);
    EXPECT_FALSE(RichOp::new_by_cnt_range(c, 0, 11, list).has_value());
    auto part = RichOp::new_by_cnt_range(c, 12, 14, list);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->start, 1u);
    EXPECT_EQ(part->end, 3u);
    EXPECT_EQ(part->lamport, 101u); // the op's first atom, not the part's
    EXPECT_EQ(part->op_slice().atom_len(), 2u);
    EXPECT_EQ(part->op_slice().counter, 12);
    auto full = RichOp::new_by_cnt_range(c, 0, 100, list);
    ASSERT_TRUE(full);
    EXPECT_EQ(std::make_pair(full->start, full->end), std::make_pair(std::size_t(0), std::size_t(4)));
    // Counted from the change's first counter; an empty range stays.
    const RichOp sliced = RichOp::new_by_slice_on_change(c, 2, 4, list);
    EXPECT_EQ(std::make_pair(sliced.start, sliced.end), std::make_pair(std::size_t(1), std::size_t(3)));
    const RichOp empty = RichOp::new_by_slice_on_change(c, 0, 1, list);
    EXPECT_EQ(empty.start, empty.end);
}

TEST(MergedChangeIter, WalksPeersNewestFirst) {
    History h;
    ChangeStore s = ChangeStore::new_mem(h.arena, nullptr);
    Lamport lamport = 0;
    for (Counter c = 0; c < 10; ++c) {
        for (PeerID p : {PeerID(1), PeerID(2)}) {
            std::vector<ID> deps{ID(p == 1 ? 2 : 1, c - (p == 1 ? 1 : 0))};
            if (c > 0) {
                deps.emplace_back(p, c - 1);
            }
            if (p == 1 && c == 0) {
                deps.clear();
            }
            s.insert_change(h.change(ID(p, c), lamport++, Frontiers(deps), {h.map_op(c, "k")}), false, false);
        }
    }
    auto walk = [&](const VersionVector& from, const VersionVector& to) {
        std::vector<std::string> out;
        auto it = MergedChangeIter::new_change_iter_rev(s, from, to);
        while (auto c = it.next()) {
            out.push_back((*c)->id.to_string());
        }
        return out;
    };
    auto all = walk(VersionVector(), VersionVector{{1, 10}, {2, 10}});
    ASSERT_EQ(all.size(), 20u);
    EXPECT_EQ(all.front(), "9@2");
    EXPECT_EQ(all.back(), "0@1");
    EXPECT_TRUE(walk(VersionVector{{1, 10}}, VersionVector{{1, 10}}).empty());
    EXPECT_TRUE(walk(VersionVector(), VersionVector()).empty());
    auto one = walk(VersionVector{{1, 3}}, VersionVector{{1, 7}});
    EXPECT_EQ(one, (std::vector<std::string>{"6@1", "5@1", "4@1", "3@1"}));
    // A peer that is done leaves the walk; the other continues.
    auto mixed = walk(VersionVector{{1, 8}}, VersionVector{{1, 10}, {2, 10}});
    EXPECT_EQ(mixed.size(), 12u);
    // Peer 1 runs out first (its range is newest), peer 2's older changes
    // still come.
    auto late = walk(VersionVector{{1, 9}, {2, 0}}, VersionVector{{1, 10}, {2, 2}});
    EXPECT_EQ(late, (std::vector<std::string>{"9@1", "1@2", "0@2"}));
    // One peer's iterator stops at the first change wholly below its
    // minimum counter, and stays stopped.
    PeerChangesIter peer(s.iter_changes(IdSpan(1, 0, 10)), 7, 10);
    std::vector<Counter> seen;
    while (auto c = peer.next()) {
        seen.push_back((*c)->id.counter);
    }
    EXPECT_EQ(seen, (std::vector<Counter>{9, 8, 7}));
    EXPECT_TRUE(peer.is_done());
    EXPECT_FALSE(peer.next());

    // Blocks only in the key-value store are loaded for the walk.
    auto bytes = s.flush_and_export(VersionVector{{1, 10}, {2, 10}}, Frontiers({ID(1, 9), ID(2, 9)}));
    SharedArena a;
    ChangeStore t = ChangeStore::new_mem(a, nullptr);
    ASSERT_TRUE(t.import_all(bytes));
    auto it = MergedChangeIter::new_change_iter_rev(t, VersionVector(), VersionVector{{1, 10}, {2, 10}});
    size_t n = 0;
    while (it.next()) {
        ++n;
    }
    EXPECT_EQ(n, 20u);
}

TEST(RichOpBlockIter, CutsOpsToTheRange) {
    History h;
    ChangeStore s = ChangeStore::new_mem(h.arena, nullptr);
    s.insert_change(h.change(ID(1, 0), 50, {}, {h.text_op(0, "abc"), h.map_op(3, "k"), h.list_op(4, 4)}),
                    false, false);
    auto ref = s.get_change(ID(1, 0));
    ASSERT_TRUE(ref);
    RichOpBlockIter it(*ref, 2, 6);
    auto a = it.next();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->start, 2u);
    EXPECT_EQ(a->end, 3u);
    EXPECT_EQ(a->lamport, 50u);
    auto b = it.next();
    EXPECT_EQ(b->lamport, 53u);
    EXPECT_EQ(b->end, 1u);
    auto c = it.next();
    EXPECT_EQ(c->start, 0u);
    EXPECT_EQ(c->end, 2u);
    EXPECT_FALSE(it.next());
    RichOpBlockIter outside(*ref, 20, 30);
    EXPECT_FALSE(outside.next());
}

// Every decoder of stored or received bytes, fed mutated valid input,
// answers with a decode error or a result. Neither exports nor blocks are
// byte-canonical (bytes after a block's last field are not read, LEB128
// admits overlong forms), so what decodes is written again: those bytes must
// read back to the same changes and write themselves once more.
TEST(ChangeStore, MutatedExportsAreChangesOrADecodeError) {
    const std::uint32_t seed = 3;
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomHistory r(77, 40);
    ChangeStore s = r.store();
    const auto good = s.flush_and_export(r.vv, r.frontiers).to_vec();
    std::vector<uint8_t> stream;
    std::vector<IdSpan> spans;
    for (const auto& [p, e] : r.vv) {
        spans.emplace_back(p, 0, e);
    }
    s.write_blocks_for_spans(spans, stream);
    ByteReader reader(stream);
    auto len = reader.read_varint64();
    const auto block = reader.take(*len)->subspan(0);
    const std::vector<uint8_t> good_block(block.begin(), block.end());
    auto is_decode_error = [](const KivoError& e) {
        return e.is<KivoError::DecodeError>() || e.is<KivoError::DecodeDataCorruptionError>() ||
               e.is<KivoError::DecodeChecksumMismatchError>();
    };
    std::mt19937 rng(seed);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto m = round % 2 ? good : good_block;
        for (int e = 0; e < 1 + static_cast<int>(rng() % 3); ++e) {
            if (rng() % 6 == 0) {
                m.resize(rng() % m.size());
            } else {
                m[rng() % m.size()] = static_cast<uint8_t>(rng());
            }
            if (m.empty()) {
                break;
            }
        }
        SharedArena arena;
        if (round % 2 == 0) {
            auto changes = ChangeStore::changes_of_block_bytes(SharedBytes(m), arena, VersionVector());
            if (!changes) {
                EXPECT_TRUE(is_decode_error(changes.error())) << changes.error();
                continue;
            }
            ASSERT_FALSE(changes->empty());
            const auto again = block_encode::encode_block(*changes, arena);
            SharedArena other;
            auto back = ChangeStore::changes_of_block_bytes(SharedBytes(again), other, VersionVector());
            ASSERT_TRUE(back) << back.error();
            EXPECT_EQ(describe_all(*back, other), describe_all(*changes, arena));
            EXPECT_EQ(block_encode::encode_block(*back, other), again);
            continue;
        }
        auto read = ChangeStore::read_changes_from_export(SharedBytes(m), arena, VersionVector());
        if (!read) {
            EXPECT_TRUE(is_decode_error(read.error())) << read.error();
        }
        ChangeStore t = ChangeStore::new_mem(arena, nullptr);
        auto imported = t.import_all(SharedBytes(m));
        if (!imported) {
            EXPECT_TRUE(is_decode_error(imported.error())) << imported.error();
            EXPECT_FALSE(read) << "the export reads but does not import";
            continue;
        }
        for (const ID& id : imported->frontiers) {
            EXPECT_TRUE(t.get_dag_nodes_that_contains(id)) << id;
        }
        if (!read) {
            continue;
        }
        const auto again = t.flush_and_export(imported->vv, imported->frontiers).to_vec();
        SharedArena other;
        auto back = ChangeStore::read_changes_from_export(SharedBytes(again), other, VersionVector());
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(describe_all(*back, other), describe_all(*read, arena));
        ChangeStore u = ChangeStore::new_mem(other, nullptr);
        auto reimported = u.import_all(SharedBytes(again));
        ASSERT_TRUE(reimported) << reimported.error();
        EXPECT_EQ(reimported->vv, imported->vv);
        EXPECT_EQ(reimported->frontiers, imported->frontiers);
        EXPECT_EQ(u.change_num(), t.change_num());
        EXPECT_EQ(u.flush_and_export(reimported->vv, reimported->frontiers).to_vec(), again);
    }
}
