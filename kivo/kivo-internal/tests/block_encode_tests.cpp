#include "kivo-internal/oplog/change_store/block_encode.h"

#include "kivo-internal/shared_arena.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

using namespace kivo;

namespace {

using Bytes = std::vector<std::uint8_t>;

// One change's ops as comparable text: decoding stores text and values in
// another arena, so slices are compared by content.
std::string describe_block_change(const Change& c, const SharedArena& arena) {
    std::ostringstream os;
    // An empty message reads back as none.
    os << c.id << " L" << c.lamport << " t" << c.timestamp
       << " msg=" << (c.commit_msg && !c.commit_msg->empty() ? *c.commit_msg : "<none>") << " deps=";
    for (const ID& d : c.deps.ids()) {
        os << d << ",";
    }
    for (const Op& op : c.ops.elements()) {
        os << "\n  " << op.counter << " " << *arena.get_container_id(op.container) << " ";
        if (const auto* l = op.content.as_list()) {
            std::visit(
                [&](const auto& v) {
                    using L = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<L, InnerListOp::InsertText>) {
                        os << "text@" << v.pos << " '" << v.slice.as_str() << "' u" << v.unicode_len;
                    } else if constexpr (std::is_same_v<L, InnerListOp::Insert>) {
                        os << "insert@" << v.pos << " "
                           << KivoValue(arena.get_values(v.slice.start, v.slice.end));
                    } else if constexpr (std::is_same_v<L, InnerListOp::Delete>) {
                        os << "del " << v.span.id_start << " " << v.span.span.pos << " "
                           << v.span.span.signed_len;
                    } else if constexpr (std::is_same_v<L, InnerListOp::Move>) {
                        os << "move " << v.from << "->" << v.to << " " << v.elem_id;
                    } else if constexpr (std::is_same_v<L, InnerListOp::Set>) {
                        os << "set " << v.elem_id << " " << v.value;
                    } else if constexpr (std::is_same_v<L, InnerListOp::StyleStart>) {
                        os << "style " << v.start << ".." << v.end << " " << v.key.as_str() << "=" << v.value
                           << " " << int(v.info);
                    } else {
                        os << "style-end";
                    }
                },
                l->v);
        } else if (const auto* m = std::get_if<MapSet>(&op.content.v)) {
            os << "map " << m->key.as_str() << "="
               << (m->value ? (std::ostringstream() << *m->value).str() : "<del>");
        } else if (const auto* t = std::get_if<std::shared_ptr<const TreeOp>>(&op.content.v)) {
            os << "tree " << int((*t)->kind) << " " << (*t)->target << " "
               << ((*t)->parent ? (std::ostringstream() << *(*t)->parent).str() : "root") << " "
               << (*t)->position.size();
        } else {
            const auto& f = std::get<FutureInnerContent>(op.content.v);
            if (const auto* c = std::get_if<FutureInnerContent::Counter>(&f.v)) {
                os << "counter " << c->value;
            } else {
                const auto& u = std::get<FutureInnerContent::Unknown>(f.v);
                os << "unknown " << u.prop << " " << *u.value;
            }
        }
    }
    return os.str();
}

std::string describe_block_changes(const std::vector<Change>& changes, const SharedArena& arena) {
    std::string out;
    for (const Change& c : changes) {
        out += describe_block_change(c, arena) + "\n";
    }
    return out;
}

// Builds a run of changes of one peer over a fixed set of containers.
class BlockHistory {
public:
    explicit BlockHistory(std::uint64_t seed) : rng_(seed) {
        containers_ = {
            ContainerID::new_root("text", ContainerType::Text),
            ContainerID::new_root("map", ContainerType::Map),
            ContainerID::new_root("list", ContainerType::List),
            ContainerID::new_root("mlist", ContainerType::MovableList),
            ContainerID::new_root("a rather long tree name", ContainerType::Tree),
            ContainerID::new_root("counter", ContainerType::Counter),
            ContainerID::new_normal(ID(77, 3), ContainerType::Text),
            ContainerID::new_root("future", ContainerType::Unknown(7)),
        };
    }

    std::vector<Change> changes(PeerID peer, Counter start, Lamport lamport, std::size_t count) {
        std::vector<Change> out;
        Counter ctr = start;
        for (std::size_t i = 0; i < count; ++i) {
            Change c;
            c.id = ID(peer, ctr);
            c.lamport = lamport;
            c.timestamp = 1'700'000'000 + std::int64_t(i) * std::int64_t(rng_() % 100);
            if (rng_() % 3 == 0) {
                c.commit_msg =
                    std::make_shared<const std::string>(rng_() % 4 == 0 ? "" : "msg ✓ " + std::to_string(i));
            }
            std::vector<ID> deps;
            if (ctr > 0 && rng_() % 4 != 0) {
                deps.emplace_back(peer, ctr - 1);
            }
            for (std::size_t d = 0, nd = rng_() % 3; d < nd; ++d) {
                deps.emplace_back(1000 + rng_() % 5, Counter(rng_() % 50));
            }
            std::sort(deps.begin(), deps.end());
            deps.erase(std::unique(deps.begin(), deps.end()), deps.end());
            c.deps = Frontiers(std::move(deps));
            for (std::size_t k = 0, nops = rng_() % 5; k < nops; ++k) {
                Op op = random_op(peer, ctr);
                ctr += Counter(op.atom_len());
                c.ops.push(std::move(op));
            }
            lamport += Lamport(c.atom_len()) + Lamport(rng_() % 3);
            out.push_back(std::move(c));
        }
        return out;
    }

    SharedArena arena;

private:
    Op random_op(PeerID peer, Counter ctr) {
        const std::size_t which = rng_() % containers_.size();
        const ContainerID& cid = containers_[which];
        Op op;
        op.counter = ctr;
        op.container = arena.register_container(cid);
        const std::int64_t pos = std::int64_t(rng_() % 10);
        switch (cid.container_type().kind()) {
        case ContainerType::Kind::Text:
            switch (rng_() % 4) {
            case 0: {
                static const char* texts[] = {"a", "héllo", "日本", "xyz"};
                auto [slice, range] = arena.alloc_str_with_slice(texts[rng_() % 4]);
                op.content = InnerContent{InnerListOp{InnerListOp::InsertText{
                    slice, range.first, range.second - range.first, std::uint32_t(pos)}}};
                break;
            }
            case 1:
                op.content = InnerContent{InnerListOp::new_del(ID(peer ^ (rng_() % 2), Counter(rng_() % 30)),
                                                               pos, rng_() % 2 ? 3 : -2)};
                break;
            case 2:
                op.content = InnerContent{InnerListOp{InnerListOp::StyleStart{
                    std::uint32_t(pos), std::uint32_t(pos + 4), "bold", KivoValue(true), 3}}};
                break;
            default:
                op.content = InnerContent{InnerListOp{InnerListOp::StyleEnd{}}};
                break;
            }
            break;
        case ContainerType::Kind::Map:
            if (rng_() % 3 == 0) {
                op.content = InnerContent{MapSet{"gone", std::nullopt}};
            } else {
                KivoValue v = rng_() % 2
                                  ? KivoValue::map({{"z", KivoValue::list({"s", nullptr, 1.5})}})
                                  : KivoValue(ContainerID::new_normal(ID(peer, ctr), ContainerType::List));
                op.content = InnerContent{MapSet{rng_() % 2 ? "key" : "another key", v}};
            }
            break;
        case ContainerType::Kind::List:
        case ContainerType::Kind::MovableList: {
            const bool movable = cid.container_type() == ContainerType::MovableList;
            const std::size_t r = rng_() % (movable ? 4 : 2);
            if (r == 0) {
                std::vector<KivoValue> values{
                    KivoValue(std::int64_t(rng_() % 1000) - 500), KivoValue("x"),
                    KivoValue(ContainerID::new_normal(ID(peer, ctr + 2), ContainerType::Map)),
                    KivoValue::binary({1, 2, 3})};
                values.resize(1 + rng_() % 4);
                auto [s, e] = arena.alloc_values(values);
                op.content = InnerContent{InnerListOp{
                    InnerListOp::Insert{SliceRange{std::uint32_t(s), std::uint32_t(e)}, std::size_t(pos)}}};
            } else if (r == 1) {
                op.content = InnerContent{InnerListOp::new_del(ID(peer, Counter(rng_() % 30)), pos, 1)};
            } else if (r == 2) {
                op.content = InnerContent{InnerListOp{
                    InnerListOp::Move{std::uint32_t(pos), IdLp(peer + 1, 9), std::uint32_t(pos + 1)}}};
            } else {
                op.content = InnerContent{InnerListOp{InnerListOp::Set{IdLp(55, 4), KivoValue("set")}}};
            }
            break;
        }
        case ContainerType::Kind::Tree: {
            TreeOp t;
            const std::size_t r = rng_() % 3;
            t.kind = r == 0 ? TreeOp::Kind::Create : r == 1 ? TreeOp::Kind::Move : TreeOp::Kind::Delete;
            t.target = r == 0 ? TreeID(peer, ctr) : TreeID(peer + 3, Counter(rng_() % 9));
            if (t.kind != TreeOp::Kind::Delete) {
                if (rng_() % 2) {
                    t.parent = TreeID(peer, Counter(rng_() % 5));
                }
                t.position = {std::uint8_t(0x80), std::uint8_t(rng_() % 4)};
                t.position.resize(1 + rng_() % 3, 0x7F);
            }
            op.content = InnerContent{std::make_shared<const TreeOp>(std::move(t))};
            break;
        }
        case ContainerType::Kind::Counter:
            op.content =
                InnerContent{FutureInnerContent{FutureInnerContent::Counter{double(rng_() % 100) / 4}}};
            break;
        case ContainerType::Kind::Unknown:
            op.content = InnerContent{FutureInnerContent{FutureInnerContent::Unknown{
                std::int32_t(rng_() % 7), std::make_shared<const KivoValue>(KivoValue::list({1, "u"}))}}};
            break;
        }
        return op;
    }

    std::mt19937_64 rng_;
    std::vector<ContainerID> containers_;
};

TEST(BlockEncode, RandomHistoriesRoundTrip) {
    const std::uint64_t seed = 0xB10C;
    for (int round = 0; round < 150; ++round) {
        BlockHistory h(seed + round);
        const PeerID peer = 1 + PeerID(round % 3) * 0x0123456789ABull;
        auto changes =
            h.changes(peer, Counter(round % 4 == 0 ? 0 : round * 7), Lamport(round), 1 + round % 9);
        const Bytes bytes = block_encode::encode_block(changes, h.arena);

        SharedArena other;
        auto decoded = block_encode::decode_block(bytes, other);
        ASSERT_TRUE(decoded) << "seed " << seed + round << ": " << decoded.error();
        EXPECT_EQ(describe_block_changes(*decoded, other), describe_block_changes(changes, h.arena))
            << "seed " << seed + round;

        // With a decoded head supplied, the same changes.
        auto head = block_encode::decode_block_head(bytes);
        ASSERT_TRUE(head);
        SharedArena third;
        auto again = block_encode::decode_block(bytes, third, &*head);
        ASSERT_TRUE(again);
        EXPECT_EQ(describe_block_changes(*again, third), describe_block_changes(changes, h.arena));

        auto ranges = block_encode::read_block_ranges(bytes);
        ASSERT_TRUE(ranges);
        EXPECT_EQ(ranges->counter_start, changes.front().id.counter);
        EXPECT_EQ(ranges->counter_end, changes.back().ctr_end());
        EXPECT_EQ(ranges->lamport_start, changes.front().lamport);
        EXPECT_EQ(ranges->lamport_end, changes.back().lamport_end());
        EXPECT_EQ(head->peer, peer);
        EXPECT_EQ(head->peers[0], peer);
    }
}

Change simple_change(SharedArena& arena, ID id, Lamport lamport, std::vector<std::uint32_t> lens) {
    Change c;
    c.id = id;
    c.lamport = lamport;
    const auto text = arena.register_container(ContainerID::new_root("t", ContainerType::Text));
    const auto list = arena.register_container(ContainerID::new_root("l", ContainerType::List));
    Counter ctr = id.counter;
    bool on_text = true;
    for (std::uint32_t len : lens) {
        // Alternate containers so ops stay separate.
        Op op;
        op.counter = ctr;
        op.container = on_text ? text : list;
        if (on_text) {
            auto [slice, range] = arena.alloc_str_with_slice(std::string(len, 'a'));
            op.content = InnerContent{InnerListOp{InnerListOp::InsertText{slice, range.first, len, 0}}};
        } else {
            auto [s, e] = arena.alloc_values(std::vector<KivoValue>(len, KivoValue(1)));
            op.content = InnerContent{
                InnerListOp{InnerListOp::Insert{SliceRange{std::uint32_t(s), std::uint32_t(e)}, 0}}};
        }
        on_text = !on_text;
        ctr += Counter(len);
        c.ops.push(std::move(op));
    }
    return c;
}

TEST(BlockEncode, OneChangeOneOp) {
    SharedArena arena;
    std::vector<Change> changes{simple_change(arena, ID(9, 10), 7, {5})};
    const Bytes bytes = block_encode::encode_block(changes, arena);
    auto block = EncodedBlock::parse(bytes);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->change_count, 1u);
    EXPECT_EQ(block->counter_start, 10u);
    EXPECT_EQ(block->counter_len, 5u);
    EXPECT_EQ(block->lamport_start, 7u);
    EXPECT_EQ(block->lamport_len, 5u);
    EXPECT_TRUE(block->delete_id_starts.empty());
    EXPECT_TRUE(block->positions.empty());
    auto ranges = block_encode::read_block_ranges(bytes);
    ASSERT_TRUE(ranges);
    EXPECT_EQ(*ranges, (BlockRanges{10, 15, 7, 12}));
    auto head = block_encode::decode_block_head(bytes);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->counters, (std::vector<Counter>{10, 15}));
    EXPECT_EQ(head->lamports, (std::vector<Lamport>{7}));
    EXPECT_TRUE(head->deps[0].empty());
}

TEST(BlockEncode, OpsMoveToTheNextChangeAtTheBoundary) {
    SharedArena arena;
    std::vector<Change> changes{simple_change(arena, ID(4, 0), 0, {2, 2, 1}),
                                simple_change(arena, ID(4, 5), 5, {3})};
    changes[1].deps = Frontiers(ID(4, 4));
    const Bytes bytes = block_encode::encode_block(changes, arena);
    SharedArena other;
    auto decoded = block_encode::decode_block(bytes, other);
    ASSERT_TRUE(decoded) << decoded.error();
    ASSERT_EQ(decoded->size(), 2u);
    EXPECT_EQ((*decoded)[0].ops.size(), 3u);
    ASSERT_EQ((*decoded)[1].ops.size(), 1u);
    EXPECT_EQ((*decoded)[1].ops.elements()[0].counter, 5);
    // A self dependency is one flag and reads back as (peer, start - 1).
    EXPECT_EQ((*decoded)[1].deps, Frontiers(ID(4, 4)));
}

TEST(BlockEncode, DependencyPeersRegisterAfterOperationPeers) {
    SharedArena arena;
    Change c = simple_change(arena, ID(1, 0), 0, {1});
    c.deps = Frontiers(std::vector<ID>{ID(30, 1), ID(10, 2), ID(20, 3)});
    std::vector<Change> changes{c};
    auto head = block_encode::decode_block_head(block_encode::encode_block(changes, arena));
    ASSERT_TRUE(head);
    // In the order the frontiers yield them.
    EXPECT_EQ(head->peers, (std::vector<PeerID>{1, 10, 20, 30}));
    EXPECT_EQ(head->deps[0], c.deps);
}

TEST(BlockEncode, EmptyMessageReadsBackAsNone) {
    SharedArena arena;
    Change c = simple_change(arena, ID(1, 0), 0, {1});
    c.commit_msg = std::make_shared<const std::string>("");
    std::vector<Change> changes{c};
    SharedArena other;
    auto decoded = block_encode::decode_block(block_encode::encode_block(changes, arena), other);
    ASSERT_TRUE(decoded);
    EXPECT_EQ((*decoded)[0].commit_msg, nullptr);
}

TEST(BlockEncode, BadOuterRecordIsADecodeError) {
    SharedArena arena;
    auto r = block_encode::decode_block(Bytes{0x01, 0x02}, arena);
    ASSERT_FALSE(r);
    ASSERT_TRUE(r.error().is<KivoError::DecodeError>());
    EXPECT_EQ(r.error().as<KivoError::DecodeError>()->text.rfind("Decode block error ", 0), 0u);
    EXPECT_FALSE(block_encode::read_block_ranges(Bytes{0x80}));
}

// A section cut short inside fails its own reader; that is still a decode
// error of the block, never an unknown error.
TEST(BlockEncode, SectionCutShortIsADecodeError) {
    SharedArena arena;
    std::vector<Change> changes{simple_change(arena, ID(1, 0), 0, {1, 2})};
    const Bytes bytes = block_encode::encode_block(changes, arena);
    struct Row {
        const char* name;
        std::span<const std::uint8_t> EncodedBlock::*section;
    };
    for (const auto& [name, section] :
         {Row{"header", &EncodedBlock::header}, Row{"change_meta", &EncodedBlock::change_meta},
          Row{"cids", &EncodedBlock::cids}, Row{"ops", &EncodedBlock::ops},
          Row{"values", &EncodedBlock::values}}) {
        SCOPED_TRACE(name);
        auto block = EncodedBlock::parse(bytes);
        ASSERT_TRUE(block);
        ASSERT_FALSE(((*block).*section).empty());
        (*block).*section = ((*block).*section).first(((*block).*section).size() - 1);
        Bytes cut;
        block->serialize(cut);
        SharedArena other;
        auto r = block_encode::decode_block(cut, other);
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().is<KivoError::DecodeError>() ||
                    r.error().is<KivoError::DecodeDataCorruptionError>())
            << r.error().to_string();
    }
}

// Mutated blocks: every decoder gives a result or a decode error. Blocks are
// not byte-canonical (LEB128 admits overlong forms, runs may be split, bytes
// after the last field are not read), so a block that decodes is encoded
// again: those bytes must decode to the same changes and encode to
// themselves.
TEST(BlockEncode, MutatedBlocksAreChangesOrADecodeError) {
    const std::uint64_t seed = 0xF0F0;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    std::vector<Bytes> bases;
    for (int i = 0; i < 12; ++i) {
        BlockHistory h(seed + i);
        auto changes = h.changes(5 + i, 0, 0, 1 + i % 5);
        bases.push_back(block_encode::encode_block(changes, h.arena));
    }
    auto is_decode_error = [](const KivoError& e) {
        return e.is<KivoError::DecodeError>() || e.is<KivoError::DecodeDataCorruptionError>();
    };
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Bytes bytes = bases[rng() % bases.size()];
        for (int m = 0, nm = 1 + int(rng() % 3); m < nm; ++m) {
            const std::size_t at = rng() % bytes.size();
            switch (rng() % 4) {
            case 0:
                bytes[at] ^= std::uint8_t(1u << (rng() % 8));
                break;
            case 1:
                bytes.resize(at);
                break;
            case 2:
                bytes.insert(bytes.begin() + std::ptrdiff_t(at), std::uint8_t(rng()));
                break;
            default:
                bytes[at] = std::uint8_t(rng());
                break;
            }
            if (bytes.empty()) {
                break;
            }
        }
        auto ranges = block_encode::read_block_ranges(bytes);
        if (!ranges) {
            EXPECT_TRUE(ranges.error().is<KivoError::DecodeError>()) << ranges.error().to_string();
        }
        auto head = block_encode::decode_block_head(bytes);
        if (!head) {
            EXPECT_TRUE(is_decode_error(head.error())) << head.error().to_string();
        }
        SharedArena arena;
        auto changes = block_encode::decode_block(bytes, arena);
        if (!changes) {
            EXPECT_TRUE(is_decode_error(changes.error())) << changes.error().to_string();
            continue;
        }
        ASSERT_FALSE(changes->empty());
        ASSERT_TRUE(head) << head.error().to_string();
        ASSERT_TRUE(ranges);
        EXPECT_EQ(ranges->counter_start, changes->front().id.counter);
        EXPECT_EQ(ranges->counter_end, changes->back().ctr_end());
        EXPECT_EQ(head->change_count, changes->size());
        const Bytes again = block_encode::encode_block(*changes, arena);
        SharedArena other;
        auto back = block_encode::decode_block(again, other);
        ASSERT_TRUE(back) << back.error().to_string();
        EXPECT_EQ(describe_block_changes(*back, other), describe_block_changes(*changes, arena));
        EXPECT_EQ(block_encode::encode_block(*back, other), again);
    }
}

// An encoded block with some of its fields changed; the sections it keeps
// are copied, so the result owns its bytes.
template <typename Edit>
Bytes edited_block(const Bytes& bytes, Edit&& edit) {
    auto block = EncodedBlock::parse(bytes);
    EXPECT_TRUE(block);
    Bytes header(block->header.begin(), block->header.end());
    Bytes positions(block->positions.begin(), block->positions.end());
    edit(*block, header, positions);
    block->header = header;
    block->positions = positions;
    Bytes out;
    block->serialize(out);
    return out;
}

std::string block_error_text(const Bytes& bytes) {
    SharedArena arena;
    auto changes = block_encode::decode_block(bytes, arena);
    return changes ? "ok" : changes.error().to_string();
}

// A change depending on `dep`, of one text insert.
Change change_with_deps(SharedArena& arena, ID id, Lamport lamport, std::vector<ID> deps) {
    Change c = simple_change(arena, id, lamport, {2});
    c.deps = Frontiers(std::move(deps));
    return c;
}

// The header's numbers are what the block index (read_block_ranges) reads
// without decoding: a Lamport column that disagrees with them, counters out
// of their range and dependencies no history has are refused.
TEST(BlockEncode, HeaderAndDependencyChecks) {
    SharedArena arena;
    const Bytes one =
        block_encode::encode_block(std::vector<Change>{simple_change(arena, ID(9, 10), 7, {5})}, arena);
    const Bytes two =
        block_encode::encode_block(std::vector<Change>{simple_change(arena, ID(9, 10), 7, {5}),
                                                       simple_change(arena, ID(9, 15), 20, {3})},
                                   arena);
    ASSERT_EQ(block_error_text(one), "ok");
    ASSERT_EQ(block_error_text(two), "ok");
    const std::string lamport = "Decode error: (Decode block meta error: lamport range)";
    const std::string dependency = "Decode error: (Decode block meta error: dependency)";
    const std::string counters = "Decode error: (Decode block meta error: counter range)";
    struct Case {
        const char* name;
        Bytes bytes;
        std::string error;
        bool ranges_fail = false;
    };
    std::vector<Case> cases;
    // One change: its Lamport time is the end less its length, which must
    // be the header's start (same end, start one later).
    cases.push_back({"one change, start moved",
                     edited_block(one,
                                  [](EncodedBlock& b, Bytes&, Bytes&) {
                                      b.lamport_start += 1;
                                      b.lamport_len -= 1;
                                  }),
                     lamport});
    cases.push_back({"two changes, start moved",
                     edited_block(two,
                                  [](EncodedBlock& b, Bytes&, Bytes&) {
                                      b.lamport_start -= 1;
                                      b.lamport_len += 1;
                                  }),
                     lamport});
    // The second change's Lamport time inside the first's operations.
    cases.push_back({"later change before the earlier ends",
                     edited_block(two, [](EncodedBlock& b, Bytes&, Bytes&) { b.lamport_len -= 10; }),
                     lamport});
    cases.push_back({"counter end past the 32-bit range",
                     edited_block(one, [](EncodedBlock& b, Bytes&, Bytes&) { b.counter_start = 0x7FFFFFFD; }),
                     counters, true});
    cases.push_back(
        {"counter start negative as i32",
         edited_block(one, [](EncodedBlock& b, Bytes&, Bytes&) { b.counter_start = 0x80000000u; }), counters,
         true});
    cases.push_back(
        {"lamport end past the 32-bit range",
         edited_block(one, [](EncodedBlock& b, Bytes&, Bytes&) { b.lamport_start = 0xFFFFFFFEu; }),
         "Decode error: (Decode block meta error: lamport range)", true});
    {
        SharedArena a;
        // 42@7 depending on 48@8; the peer table then names 7 twice, so
        // the dependency reads as 48@7, a later op of its own peer.
        const Bytes b = block_encode::encode_block(
            std::vector<Change>{change_with_deps(a, ID(7, 42), 50, {ID(8, 48)})}, a);
        ASSERT_EQ(block_error_text(b), "ok");
        cases.push_back({"own-peer dependency other than the previous op",
                         edited_block(b,
                                      [](EncodedBlock&, Bytes& header, Bytes&) {
                                          ASSERT_EQ(header[0], 2);
                                          std::copy(header.begin() + 1, header.begin() + 9,
                                                    header.begin() + 9);
                                      }),
                         dependency});
        cases.push_back({"self-dependency at counter 0",
                         block_encode::encode_block(
                             std::vector<Change>{change_with_deps(a, ID(7, 0), 0, {ID(7, -1)})}, a),
                         dependency});
        cases.push_back({"negative dependency counter",
                         block_encode::encode_block(
                             std::vector<Change>{change_with_deps(a, ID(7, 3), 9, {ID(8, -1)})}, a),
                         dependency});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(block_error_text(c.bytes), c.error);
        auto ranges = block_encode::read_block_ranges(c.bytes);
        EXPECT_EQ(!ranges, c.ranges_fail);
        if (!ranges) {
            EXPECT_EQ(ranges.error().to_string(), "Decode error: (Decode block error: bad block ranges)");
        }
    }
}

// A positions section whose first column claims a billion values beside an
// empty second column (the fuzzed 81-byte block): no positions, so the
// tree op that needs one is a decode error, found at once.
TEST(BlockEncode, ClaimedPositionCountsAreBoundedByTheTable) {
    SharedArena arena;
    Change c;
    c.id = ID(3, 0);
    Op op;
    op.counter = 0;
    op.container = arena.register_container(ContainerID::new_root("tree", ContainerType::Tree));
    TreeOp t;
    t.kind = TreeOp::Kind::Create;
    t.target = TreeID(3, 0);
    t.position = {0x80};
    op.content = InnerContent{std::make_shared<const TreeOp>(std::move(t))};
    c.ops.push(std::move(op));
    const Bytes good = block_encode::encode_block(std::vector<Change>{c}, arena);
    ASSERT_EQ(block_error_text(good), "ok");
    const Bytes claimed = edited_block(good, [](EncodedBlock&, Bytes&, Bytes& positions) {
        positions = Bytes{0x01, 0x02, 0x06, 0x80, 0xa8, 0xd6, 0xb9, 0x07, 0x00, 0x01, 0x00};
    });
    EXPECT_EQ(block_error_text(claimed), KivoError(KivoError::DecodeDataCorruptionError{}).to_string());
}

// Mutations of the header's numbers and section: what decodes agrees with
// the block index, has no dependency on its own peer but the op before,
// no negative counter, and encodes back into a block that decodes equal.
TEST(BlockEncode, MutatedHeadersKeepTheIndexTrue) {
    const std::uint64_t seed = 0x4EAD;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    std::vector<Bytes> bases;
    for (int i = 0; i < 8; ++i) {
        BlockHistory h(seed + i);
        auto changes = h.changes(5 + i, Counter(i * 3), Lamport(i), 1 + i % 4);
        bases.push_back(block_encode::encode_block(changes, h.arena));
    }
    int decoded = 0;
    for (int round = 0; round < 4000; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const Bytes bytes =
            edited_block(bases[rng() % bases.size()], [&](EncodedBlock& b, Bytes& header, Bytes&) {
                switch (rng() % 3) {
                case 0: {
                    std::uint32_t* numbers[] = {&b.counter_start, &b.counter_len, &b.lamport_start,
                                                &b.lamport_len, &b.change_count};
                    std::uint32_t& n = *numbers[rng() % 5];
                    n = rng() % 2 ? n + std::uint32_t(rng() % 5) - 2 : std::uint32_t(rng());
                    break;
                }
                default:
                    for (int m = 0, nm = 1 + int(rng() % 2); m < nm && !header.empty(); ++m) {
                        header[rng() % header.size()] =
                            rng() % 2 ? std::uint8_t(rng()) : std::uint8_t(rng() % 4);
                    }
                    break;
                }
            });
        SharedArena arena;
        auto changes = block_encode::decode_block(bytes, arena);
        if (!changes) {
            EXPECT_TRUE(changes.error().is<KivoError::DecodeError>() ||
                        changes.error().is<KivoError::DecodeDataCorruptionError>())
                << changes.error().to_string();
            continue;
        }
        ++decoded;
        auto ranges = block_encode::read_block_ranges(bytes);
        ASSERT_TRUE(ranges);
        EXPECT_EQ(ranges->lamport_start, changes->front().lamport);
        EXPECT_EQ(ranges->lamport_end, changes->back().lamport_end());
        EXPECT_EQ(ranges->counter_start, changes->front().id.counter);
        EXPECT_EQ(ranges->counter_end, changes->back().ctr_end());
        for (const Change& c : *changes) {
            EXPECT_GE(c.id.counter, 0);
            for (const ID& d : c.deps.ids()) {
                EXPECT_GE(d.counter, 0);
                if (d.peer == c.id.peer) {
                    EXPECT_EQ(d.counter, c.id.counter - 1);
                }
            }
        }
        const Bytes again = block_encode::encode_block(*changes, arena);
        SharedArena other;
        auto back = block_encode::decode_block(again, other);
        ASSERT_TRUE(back) << back.error().to_string();
        EXPECT_EQ(describe_block_changes(*back, other), describe_block_changes(*changes, arena));
    }
    EXPECT_GT(decoded, 0);
}

} // namespace
