#include "kivo-internal/oplog/change_store/block_encode.h"

#include "kivo-internal/shared_arena.h"

#include <gtest/gtest.h>

#include <functional>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kivo {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string hex(std::span<const std::uint8_t> bytes) {
    std::ostringstream os;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        os << (i ? " " : "") << std::hex << std::setw(2) << std::setfill('0') << int(bytes[i]);
    }
    return os.str();
}

Change make(ID id, Lamport lamport, Frontiers deps, Timestamp ts, const char* msg) {
    Change c;
    c.id = id;
    c.lamport = lamport;
    c.deps = std::move(deps);
    c.timestamp = ts;
    if (msg != nullptr) {
        c.commit_msg = std::make_shared<const std::string>(msg);
    }
    return c;
}

// Peer 1, one change at counter 0 with one map deletion of "k" in the root
// map "m": one key row for the op, one for the root's name, one container,
// one op row with prop 0 (the key's index) and length 1, and no positions
// or delete starts.
std::vector<Change> one_map_set(SharedArena& arena) {
    Change c = make(ID(1, 0), 0, Frontiers(), 0, nullptr);
    c.ops.push(Op{0, arena.register_container(ContainerID::new_root("m", ContainerType::Map)),
                  InnerContent{MapSet{"k", std::nullopt}}});
    return {c};
}

// Peer 1: change 0 inserts "hi" into the root text "t" (time 10, message
// "a"); change 1 deletes the atom 1@1 at position 1 (time 12, no message)
// and depends only on the last op before it.
std::vector<Change> text_insert_then_delete(SharedArena& arena) {
    const ContainerIdx text = arena.register_container(ContainerID::new_root("t", ContainerType::Text));
    Change a = make(ID(1, 0), 0, Frontiers(), 10, "a");
    auto [slice, range] = arena.alloc_str_with_slice("hi");
    a.ops.push(Op{0, text, InnerContent{InnerListOp{InnerListOp::InsertText{slice, range.first, 2, 0}}}});
    Change b = make(ID(1, 2), 2, Frontiers(ID(1, 1)), 12, nullptr);
    b.ops.push(Op{2, text, InnerContent{InnerListOp::new_del(ID(1, 1), 1, 1)}});
    return {a, b};
}

// Peer 1 creates node 0@1 at the top of the root tree "tr" at position
// 80 10, then moves it to position 80.
std::vector<Change> tree_create_and_move(SharedArena& arena) {
    const ContainerIdx tree = arena.register_container(ContainerID::new_root("tr", ContainerType::Tree));
    Change c = make(ID(1, 0), 5, Frontiers(), 0, nullptr);
    c.ops.push(Op{0, tree,
                  InnerContent{std::make_shared<const TreeOp>(
                      TreeOp{TreeOp::Kind::Create, TreeID(1, 0), std::nullopt, {0x80, 0x10}})}});
    c.ops.push(Op{1, tree,
                  InnerContent{std::make_shared<const TreeOp>(
                      TreeOp{TreeOp::Kind::Move, TreeID(1, 0), std::nullopt, {0x80}})}});
    return {c};
}

struct BlockCase {
    const char* name;
    std::function<std::vector<Change>(SharedArena&)> build;
    // Expected sections; an empty text means the section is empty.
    std::string numbers, header, change_meta, cids, keys, positions, ops, delete_id_starts, values;
};

// The byte form, section by section, of small blocks written by hand from
// the format; the whole block is the five numbers and the eight sections,
// each with its length in front.
TEST(BlockEncodeBytes, Sections) {
    const std::vector<BlockCase> cases = {
        {"one map set", one_map_set,
         // counter 0 + 1, Lamport 0 + 1, one change
         "00 01 00 01 01",
         // one peer (1, little-endian), no change lengths, self flags
         // [false], dependency counts literal [0], no dependency peers,
         // empty dependency counters, empty Lamports
         "01 01 00 00 00 00 00 00 00 01 01 00 00 00 00 00",
         // timestamps [0]; message lengths literal [0]
         "01 00 00 01 00",
         // one row: 4 fields, root, Map, peer 0, name = key 1 (zigzag 2)
         "01 04 01 00 00 02",
         // "k" (the op's key), then "m" (the root's name)
         "01 6b 01 6d", "",
         // columns: container [0], prop [0], kind [DeleteOnce 8], len [1]
         "01 04 02 01 00 02 01 00 02 01 08 02 01 01", "",
         // a deletion has no payload
         ""},
        {"text insert then delete", text_insert_then_delete, "00 03 00 03 02",
         // one peer; change 0 spans 2; self flags [false, true]; dependency
         // counts run of two 0s; Lamports [0] (the last is derived)
         "01 01 00 00 00 00 00 00 00 02 01 01 04 00 00 00 01 00 00",
         // timestamps 10, 12 (dod 2: bits 10 1000001); lengths [1, 0]; "a"
         "01 14 01 a0 80 03 01 00 61", "01 04 01 02 00 00", "01 74", "",
         // container run [0, 0]; prop deltas [0, +1]; kinds [Str 5,
         // DeleteSeq 9]; lengths [2, 1]
         "01 04 02 04 00 03 03 00 02 03 03 05 09 03 03 02 01",
         // one row: peer 0, counter 1, signed length 1
         "01 03 02 01 00 02 01 02 02 01 02",
         // the inserted text
         "02 68 69"},
        {"tree create and move", tree_create_and_move, "00 02 05 02 01",
         "01 01 00 00 00 00 00 00 00 01 01 00 00 00 00 00", "01 00 00 01 00", "01 04 01 03 00 00", "02 74 72",
         // positions sorted: 80 (prefix 0), 80 10 (prefix 1, rest 10)
         "01 02 03 03 00 01 05 02 01 80 01 10",
         // container run [0, 0]; prop run [0, 0]; kinds run [RawTreeMove
         // 16]; lengths run [1]
         "01 04 02 04 00 02 04 00 02 04 10 02 04 01", "",
         // subject (peer 0, counter 0), position 1 then 0, parent null
         "00 00 01 01 00 00 00 01"},
    };
    for (const BlockCase& c : cases) {
        SharedArena arena;
        const auto changes = c.build(arena);
        const Bytes bytes = block_encode::encode_block(changes, arena);
        auto block = EncodedBlock::parse(bytes);
        ASSERT_TRUE(block) << c.name;
        Bytes numbers;
        for (std::uint32_t n : {block->counter_start, block->counter_len, block->lamport_start,
                                block->lamport_len, block->change_count}) {
            numbers.push_back(std::uint8_t(n));
        }
        EXPECT_EQ(hex(numbers), c.numbers) << c.name;
        EXPECT_EQ(hex(block->header), c.header) << c.name;
        EXPECT_EQ(hex(block->change_meta), c.change_meta) << c.name;
        EXPECT_EQ(hex(block->cids), c.cids) << c.name;
        EXPECT_EQ(hex(block->keys), c.keys) << c.name;
        EXPECT_EQ(hex(block->positions), c.positions) << c.name;
        EXPECT_EQ(hex(block->ops), c.ops) << c.name;
        EXPECT_EQ(hex(block->delete_id_starts), c.delete_id_starts) << c.name;
        EXPECT_EQ(hex(block->values), c.values) << c.name;

        // The whole block is the numbers and the length-prefixed sections.
        std::string whole = c.numbers;
        for (const std::string* s : {&c.header, &c.change_meta, &c.cids, &c.keys, &c.positions, &c.ops,
                                     &c.delete_id_starts, &c.values}) {
            const std::size_t len = s->empty() ? 0 : (s->size() + 1) / 3;
            ASSERT_LT(len, 128u);
            whole += " " + hex(Bytes{std::uint8_t(len)}) + (s->empty() ? "" : " " + *s);
        }
        EXPECT_EQ(hex(bytes), whole) << c.name;

        // Decoding gives the changes back, and they encode to the same bytes.
        SharedArena other;
        auto decoded = block_encode::decode_block(bytes, other);
        ASSERT_TRUE(decoded) << c.name << ": " << decoded.error();
        ASSERT_EQ(decoded->size(), changes.size()) << c.name;
        for (std::size_t i = 0; i < changes.size(); ++i) {
            const Change& want = changes[i];
            const Change& got = (*decoded)[i];
            EXPECT_EQ(got.id, want.id) << c.name;
            EXPECT_EQ(got.lamport, want.lamport) << c.name;
            EXPECT_EQ(got.deps, want.deps) << c.name;
            EXPECT_EQ(got.timestamp, want.timestamp) << c.name;
            EXPECT_EQ(bool(got.commit_msg), bool(want.commit_msg)) << c.name;
            EXPECT_EQ(got.atom_len(), want.atom_len()) << c.name;
            EXPECT_EQ(got.ops.size(), want.ops.size()) << c.name;
        }
        EXPECT_EQ(hex(block_encode::encode_block(*decoded, other)), hex(bytes)) << c.name;
    }
}

// The counter and Lamport lengths cover the whole last change, not only its
// first operation.
TEST(BlockEncodeBytes, RangesCoverTheWholeLastChange) {
    SharedArena arena;
    const ContainerIdx list = arena.register_container(ContainerID::new_root("l", ContainerType::List));
    const ContainerIdx map = arena.register_container(ContainerID::new_root("m", ContainerType::Map));
    Change a = make(ID(3, 4), 9, Frontiers(), 0, nullptr);
    a.ops.push(Op{4, map, InnerContent{MapSet{"x", KivoValue(std::int64_t(1))}}});
    Change b = make(ID(3, 5), 20, Frontiers(ID(3, 4)), 0, nullptr);
    auto [s, e] = arena.alloc_values(std::vector<KivoValue>(3, KivoValue(std::int64_t(2))));
    b.ops.push(Op{
        5, list,
        InnerContent{InnerListOp{InnerListOp::Insert{SliceRange{std::uint32_t(s), std::uint32_t(e)}, 0}}}});
    b.ops.push(Op{8, map, InnerContent{MapSet{"y", std::nullopt}}});
    std::vector<Change> changes{a, b};
    const Bytes bytes = block_encode::encode_block(changes, arena);
    auto block = EncodedBlock::parse(bytes);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->counter_start, 4u);
    EXPECT_EQ(block->counter_len, 5u);
    EXPECT_EQ(block->lamport_start, 9u);
    EXPECT_EQ(block->lamport_len, 20u + 4u - 9u);
    auto ranges = block_encode::read_block_ranges(bytes);
    ASSERT_TRUE(ranges);
    EXPECT_EQ(*ranges, (BlockRanges{4, 9, 9, 24}));
}

} // namespace
} // namespace kivo
