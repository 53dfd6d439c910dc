#include "kivo-internal/op/op.h"
#include "kivo-internal/utils/string_slice.h"
#include "panic_test_support.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace kivo;

namespace {

const ContainerIdx kText = ContainerIdx::from_index_and_type(1, ContainerType::Text);
const ContainerIdx kOpList = ContainerIdx::from_index_and_type(2, ContainerType::List);

Op insert_op(Counter c, std::size_t pos, SliceRange r, ContainerIdx idx = kOpList) {
    return Op{c, idx, InnerContent{InnerListOp{InnerListOp::Insert{r, pos}}}};
}

using kivo::test::panic_text;

struct FakeArena {
    std::vector<KivoValue> values;
    std::vector<KivoValue> get_values(std::uint32_t start, std::uint32_t end) const {
        if (start > end || end > values.size()) {
            internal_error("range out of bounds");
        }
        return {values.begin() + start, values.begin() + end};
    }
};

} // namespace

TEST(KivoOp, InsertLengthsAndMerging) {
    EXPECT_EQ(insert_op(0, 0, SliceRange{5, 3}).content_len(), 0u);
    // Placeholders merge by position alone.
    Op a = insert_op(0, 5, SliceRange::new_unknown(3));
    Op b = insert_op(3, 8, SliceRange::new_unknown(2));
    ASSERT_TRUE(a.is_mergable(b));
    a.merge(b);
    EXPECT_EQ(a.content_len(), 5u);
    EXPECT_EQ(std::get<InnerListOp::Insert>(a.content.as_list()->v).slice, SliceRange::new_unknown(5));
    // A gap in position does not merge.
    EXPECT_FALSE(insert_op(0, 5, SliceRange{0, 3}).is_mergable(insert_op(3, 9, SliceRange{3, 4})));
    // Counters must follow and the container must match.
    EXPECT_FALSE(insert_op(0, 5, SliceRange{0, 3}).is_mergable(insert_op(4, 8, SliceRange{3, 4})));
    EXPECT_FALSE(insert_op(0, 5, SliceRange{0, 3}).is_mergable(insert_op(3, 8, SliceRange{3, 4}, kText)));
    Op c = insert_op(0, 5, SliceRange{0, 3});
    c.merge(insert_op(3, 8, SliceRange{3, 4}));
    EXPECT_EQ(std::get<InnerListOp::Insert>(c.content.as_list()->v).slice, (SliceRange{0, 4}));
}

TEST(KivoOp, InsertTextMergesOnlyInOneBuffer) {
    AppendOnlyBytes bytes;
    bytes.push_str("héllo");
    AppendOnlyBytes other;
    other.push_str("héllo");
    auto text_op = [&](const AppendOnlyBytes& buf, Counter c, std::uint32_t bs, std::uint32_t be,
                       std::uint32_t us, std::uint32_t ul) {
        return Op{c, kText,
                  InnerContent{InnerListOp{InnerListOp::InsertText{buf.slice(bs, be), us, ul, us}}}};
    };
    Op a = text_op(bytes, 0, 0, 3, 0, 2); // "hé"
    Op b = text_op(bytes, 2, 3, 6, 2, 3); // "llo"
    EXPECT_FALSE(a.is_mergable(text_op(other, 2, 3, 6, 2, 3)));
    ASSERT_TRUE(a.is_mergable(b));
    a.merge(b);
    EXPECT_EQ(a.content_len(), 5u);
    EXPECT_EQ(a.estimate_storage_size(), 6u);
    // Slicing counts scalars, not bytes.
    Op mid = a.slice(1, 3);
    const auto& t = std::get<InnerListOp::InsertText>(mid.content.as_list()->v);
    EXPECT_EQ(t.slice.as_str(), "él");
    EXPECT_EQ(t.unicode_start, 1u);
    EXPECT_EQ(t.unicode_len, 2u);
    EXPECT_EQ(mid.counter, 1);
}

TEST(KivoOp, SlicePreconditions) {
    Op op = insert_op(10, 0, SliceRange{0, 4});
    Op s = op.slice(1, 3);
    EXPECT_EQ(s.counter, 11);
    EXPECT_EQ(s.content_len(), 2u);
    EXPECT_EQ(panic_text([&] { (void)op.slice(2, 2); }), "2 should be greater than 2");
    EXPECT_EQ(panic_text([&] { (void)op.slice(0, 5); }), "assertion failed: to <= self.atom_len()");
    Op map{0, ContainerIdx::from_index_and_type(3, ContainerType::Map),
           InnerContent{MapSet{"k", KivoValue(1)}}};
    EXPECT_EQ(map.slice(0, 1), map);
    EXPECT_EQ(panic_text([&] { (void)map.content.slice(0, 2); }), "assertion failed: from == 0 && to == 1");
    EXPECT_EQ(panic_text([&] { map.merge(map); }), "internal error: reached a branch that cannot be taken");
    EXPECT_EQ(panic_text([&] { (void)InnerListOp::new_del(ID(1, 0), 0, 0); }), "assertion failed: len != 0");
    EXPECT_EQ(panic_text([&] { (void)ListOp::new_del(ID(1, 0), 0, 0); }), "assertion failed: len != 0");
}

TEST(KivoOp, DeleteSpanMergeTable) {
    struct Row {
        DeleteSpan a, b;
        bool mergable;
        DeleteSpan merged;
    };
    const std::vector<Row> rows = {
        {{3, 1}, {3, 1}, true, {3, 2}},    // delete key twice
        {{5, -1}, {4, -1}, true, {5, -2}}, // backspace twice
        {{5, 1}, {4, 1}, true, {5, -2}},   {{3, 1}, {3, 4}, true, {3, 5}},   {{5, 1}, {4, -3}, true, {5, -4}},
        {{3, 2}, {3, 1}, true, {3, 3}},    {{5, -2}, {3, 1}, true, {5, -3}}, {{3, 2}, {3, 2}, true, {3, 4}},
        {{5, -2}, {3, -2}, true, {5, -4}}, {{3, 2}, {4, 1}, false, {}},      {{5, -2}, {3, 2}, false, {}},
        {{3, 1}, {5, 1}, false, {}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.a.is_mergable(r.b), r.mergable) << r.a.pos << "," << r.a.signed_len << " " << r.b.pos;
        if (r.mergable) {
            DeleteSpan m = r.a;
            m.merge(r.b);
            EXPECT_EQ(m, r.merged);
        }
    }
    EXPECT_EQ((DeleteSpan{5, -3}.slice(1, 3)), (DeleteSpan{4, -2}));
    EXPECT_EQ((DeleteSpan{5, 3}.slice(1, 3)), (DeleteSpan{5, 2}));
}

TEST(KivoOp, DeleteOpsMergeWhenIdsContinue) {
    auto del = [](Counter c, ID id, std::int64_t pos, std::int64_t len) {
        return Op{c, kText, InnerContent{InnerListOp::new_del(id, pos, len)}};
    };
    // Backspace over elements 7@1 then 6@1: the merged span starts at 6.
    Op a = del(0, ID(1, 7), 5, -1);
    Op b = del(1, ID(1, 6), 4, -1);
    ASSERT_TRUE(a.is_mergable(b));
    a.merge(b);
    const auto& d = std::get<InnerListOp::Delete>(a.content.as_list()->v).span;
    EXPECT_EQ(d.id_start, ID(1, 6));
    EXPECT_EQ(d.span, (DeleteSpan{5, -2}));
    // Deleted elements of different peers do not form one run.
    EXPECT_FALSE(del(0, ID(1, 7), 3, 1).is_mergable(del(1, ID(2, 8), 3, 1)));
    EXPECT_TRUE(del(0, ID(1, 7), 3, 1).is_mergable(del(1, ID(1, 8), 3, 1)));
    // Slicing a backward span keeps the ids of the elements it still covers.
    const auto part = d.slice(0, 1);
    EXPECT_EQ(part.id_start, ID(1, 7));
    EXPECT_EQ(part.span, (DeleteSpan{5, -1}));
    // Raw deletes merge with the smaller counter.
    RawOpContent ra{ListOp::new_del(ID(1, 7), 5, -1)};
    RawOpContent rb{ListOp::new_del(ID(1, 6), 4, -1)};
    ASSERT_TRUE(ra.is_mergable(rb));
    ra.merge(rb);
    EXPECT_EQ(std::get<DeleteSpanWithId>(std::get<ListOp>(ra.v).v).id_start, ID(1, 6));
    EXPECT_EQ(ra.atom_len(), 2u);
    RawOpContent rc{MapSet{"k", std::nullopt}};
    EXPECT_FALSE(rc.is_mergable(rc));
    EXPECT_EQ(panic_text([&] { rc.merge(rc); }), "internal error: reached a branch that cannot be taken");
}

TEST(KivoOp, ListSliceBorrowAndSlice) {
    const std::string word = "aébcd";
    ListSlice s = ListSlice::from_borrowed_str(word);
    EXPECT_EQ(s.atom_len(), 5u);
    EXPECT_TRUE(s.is_borrowed());
    ListSlice part = s.slice(1, 3);
    EXPECT_FALSE(part.is_borrowed());
    EXPECT_EQ(std::get<ListSlice::RawStr>(part.v).view(), "éb");
    EXPECT_EQ(std::get<ListSlice::RawStr>(part.v).view().size(), 3u);
    EXPECT_EQ(part.atom_len(), 2u);

    const std::vector<KivoValue> values = {KivoValue(1), KivoValue("x"), KivoValue(true)};
    ListSlice b = ListSlice::from_borrowed_values(values);
    EXPECT_TRUE(b.slice(0, 2).is_borrowed());
    EXPECT_EQ(b.slice(1, 3).atom_len(), 2u);
    ListSlice owned = b.to_static();
    EXPECT_FALSE(owned.is_borrowed());
    EXPECT_FALSE(owned.slice(0, 1).is_borrowed());
    EXPECT_EQ(panic_text([&] { (void)b.slice(2, 4); }),
              "range end index 4 out of range for slice of length 3");

    RawOpContent raw{ListOp{ListOp::Insert{ListSlice::from_borrowed_str(word), 0}}};
    RawOpContent copy = raw.to_static();
    EXPECT_FALSE(std::get<ListOp::Insert>(std::get<ListOp>(copy.v).v).slice.is_borrowed());
    EXPECT_EQ(copy.atom_len(), 5u);
    RemoteOp remote{ContainerID::new_root("t", ContainerType::Text), 0, copy};
    EXPECT_EQ(remote.content_len(), 5u);
}

TEST(KivoOp, SliceWithIdTakeAndExtend) {
    SliceWithId s{SliceRange::new_unknown(5), IdFull(1, 10, 20), IdLp(9, 9)};
    SliceWithId front = s.take(2);
    EXPECT_EQ(std::get<SliceRange>(front.values), SliceRange::new_unknown(2));
    EXPECT_EQ(std::get<SliceRange>(s.values), SliceRange::new_unknown(3));
    EXPECT_EQ(front.id, IdFull(1, 10, 20));
    EXPECT_EQ(front.elem_id, std::nullopt);
    EXPECT_EQ(s.id, IdFull(1, 12, 22));

    SliceWithId a{SliceRange{0, 3}, IdFull(1, 0, 0), std::nullopt};
    SliceWithId b{SliceRange{3, 5}, IdFull(1, 3, 3), std::nullopt};
    ASSERT_TRUE(a.value_extend(b).has_value());
    EXPECT_EQ(std::get<SliceRange>(a.values), (SliceRange{0, 5}));
    SliceWithId gap{SliceRange{6, 7}, IdFull(1, 5, 5), std::nullopt};
    auto refused = a.value_extend(gap);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), gap);
    SliceWithId single{KivoValue(1), IdFull(1, 0, 0), std::nullopt};
    EXPECT_EQ(single.length(), 1u);
#ifndef NDEBUG
    EXPECT_DEATH((void)single.take(1), "a single value is one element and cannot be split");
#endif
}

TEST(KivoOp, StorageEstimates) {
    const ContainerIdx mov = ContainerIdx::from_index_and_type(4, ContainerType::MovableList);
    const ContainerIdx tree = ContainerIdx::from_index_and_type(5, ContainerType::Tree);
    EXPECT_EQ(insert_op(0, 0, SliceRange{0, 3}, kOpList).estimate_storage_size(), 12u);
    EXPECT_EQ(insert_op(0, 0, SliceRange{0, 3}, mov).estimate_storage_size(), 12u);
    EXPECT_EQ(insert_op(0, 0, SliceRange{0, 3}, kText).estimate_storage_size(), 3u);
    EXPECT_EQ(panic_text([&] {
                  (void)insert_op(0, 0, SliceRange{0, 3}, tree).estimate_storage_size();
              }),
              "internal error: reached a branch that cannot be taken");
    struct Row {
        InnerContent content;
        std::size_t size;
    };
    const std::vector<Row> rows = {
        {InnerContent{InnerListOp::new_del(ID(1, 0), 0, 2)}, 8},
        {InnerContent{InnerListOp{InnerListOp::Move{0, IdLp(1, 1), 2}}}, 8},
        {InnerContent{InnerListOp{InnerListOp::Set{IdLp(1, 1), KivoValue(1)}}}, 7},
        {InnerContent{InnerListOp{InnerListOp::StyleStart{0, 1, "bold", KivoValue(true), 0}}}, 10},
        {InnerContent{InnerListOp{InnerListOp::StyleEnd{}}}, 1},
        {InnerContent{MapSet{"k", std::nullopt}}, 3},
        {InnerContent{std::make_shared<const TreeOp>()}, 8},
        {InnerContent{FutureInnerContent{FutureInnerContent::Counter{1.5}}}, 4},
        {InnerContent{
             FutureInnerContent{FutureInnerContent::Unknown{1, std::make_shared<const KivoValue>(1)}}},
         6},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.content.estimate_storage_size(ContainerType::List), r.size);
        EXPECT_EQ(r.content.content_len(),
                  r.size == 8 && r.content.as_list() &&
                          std::holds_alternative<InnerListOp::Delete>(r.content.as_list()->v)
                      ? 2u
                      : 1u);
    }
}

TEST(KivoOp, VisitCreatedChildren) {
    const ContainerID child = ContainerID::new_normal(ID(3, 4), ContainerType::Text);
    FakeArena arena{{KivoValue(1), KivoValue(child), KivoValue("x")}};
    std::vector<ContainerID> seen;
    auto collect = [&](const ContainerID& id) { seen.push_back(id); };
    InnerContent{InnerListOp{InnerListOp::Insert{SliceRange{0, 3}, 0}}}.visit_created_children(arena,
                                                                                               collect);
    InnerContent{InnerListOp{InnerListOp::Set{IdLp(1, 1), KivoValue(child)}}}.visit_created_children(arena,
                                                                                                     collect);
    InnerContent{MapSet{"k", KivoValue(child)}}.visit_created_children(arena, collect);
    InnerContent{MapSet{"k", std::nullopt}}.visit_created_children(arena, collect);
    EXPECT_EQ(seen, (std::vector<ContainerID>{child, child, child}));
    seen.clear();
    for (auto kind : {TreeOp::Kind::Create, TreeOp::Kind::Move, TreeOp::Kind::Delete}) {
        InnerContent{std::make_shared<const TreeOp>(TreeOp{kind, TreeID(7, 2), std::nullopt, {}})}
            .visit_created_children(arena, collect);
    }
    EXPECT_EQ(seen, std::vector<ContainerID>(3, ContainerID::new_normal(ID(7, 2), ContainerType::Map)));
    const InnerContent past_end{InnerListOp{InnerListOp::Insert{SliceRange{2, 5}, 0}}};
    EXPECT_THROW(past_end.visit_created_children(arena, collect), InternalError);
}

TEST(KivoOp, RandomSlicesMergeBackToTheWhole) {
    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    AppendOnlyBytes bytes;
    bytes.push_str("aé🪁bcdéfgh🪁ijk");
    const std::string_view text = "aé🪁bcdéfgh🪁ijk";
    const auto chars = static_cast<std::uint32_t>(utf8::count_chars(text));
    for (int round = 0; round < 300; ++round) {
        Op whole;
        switch (rng() % 4) {
        case 0:
            whole = insert_op(5, 2, SliceRange{10, 10 + 1 + static_cast<std::uint32_t>(rng() % 8)});
            break;
        case 1:
            whole = insert_op(5, 2, SliceRange::new_unknown(1 + static_cast<std::uint32_t>(rng() % 8)));
            break;
        case 2:
            whole = Op{5, kText,
                       InnerContent{InnerListOp{InnerListOp::InsertText{
                           bytes.slice(0, static_cast<std::uint32_t>(text.size())), 0, chars, 3}}}};
            break;
        default: {
            const auto len = static_cast<std::int64_t>(1 + rng() % 6);
            whole = Op{5, kText, InnerContent{InnerListOp::new_del(ID(2, 40), 10, rng() % 2 ? len : -len)}};
            break;
        }
        }
        const std::size_t n = whole.atom_len();
        if (n < 2) {
            continue;
        }
        const std::size_t cut = 1 + rng() % (n - 1);
        Op left = whole.slice(0, cut);
        Op right = whole.slice(cut, n);
        ASSERT_EQ(left.atom_len() + right.atom_len(), n) << "seed " << seed;
        ASSERT_TRUE(left.is_mergable(right)) << "seed " << seed << " round " << round;
        left.merge(right);
        ASSERT_EQ(left, whole) << "seed " << seed << " round " << round;
    }
}

TEST(KivoOp, RawListOpRules) {
    // Slicing: a forward deletion moves its first id; a backward one its
    // position; an insertion cuts its slice and moves its position.
    const ListOp fwd = ListOp::new_del(ID(1, 10), 4, 5);
    const auto f = std::get<DeleteSpanWithId>(fwd.slice(1, 3).v);
    EXPECT_EQ(f.id_start, ID(1, 11));
    EXPECT_EQ(f.span, (DeleteSpan{4, 2}));
    const ListOp back = ListOp::new_del(ID(1, 10), 10, -5);
    const auto b = std::get<DeleteSpanWithId>(back.slice(1, 3).v);
    EXPECT_EQ(b.id_start, ID(1, 12));
    EXPECT_EQ(b.span, (DeleteSpan{9, -2}));
    const ListOp near_max = ListOp::new_del(ID(1, std::numeric_limits<Counter>::max() - 1), 0, 5);
    EXPECT_EQ(std::get<DeleteSpanWithId>(near_max.slice(3, 5).v).id_start.counter,
              std::numeric_limits<Counter>::max());
    const std::string word = "abcd";
    const ListOp ins{ListOp::Insert{ListSlice::from_borrowed_str(word), 7}};
    const auto cut = std::get<ListOp::Insert>(ins.slice(1, 3).v);
    EXPECT_EQ(cut.pos, 8u);
    EXPECT_EQ(cut.slice.atom_len(), 2u);

    // Merging: deletions that continue each other, nothing else.
    ListOp a = ListOp::new_del(ID(1, 0), 3, 2);
    const ListOp next = ListOp::new_del(ID(1, 2), 3, 1);
    EXPECT_FALSE(ins.is_mergable(a));
    EXPECT_FALSE(a.is_mergable(ins));
    ASSERT_TRUE(a.is_mergable(next));
    a.merge(next);
    EXPECT_EQ(std::get<DeleteSpanWithId>(a.v).span, (DeleteSpan{3, 3}));
    ListOp copy = ins;
    EXPECT_NE(panic_text([&] { copy.merge(a); }), "<no panic>");
}

namespace kivo {
namespace {

TEST(DeleteSpanWithIdRules, BackspaceAndForwardDeleteMergeAndSlice) {
    auto span = [](PeerID peer, Counter counter, std::int64_t pos, std::int64_t len) {
        return DeleteSpanWithId{ID(peer, counter), DeleteSpan{pos, len}};
    };
    // Backspace: position 5 (id 9), then position 4 (id 8).
    DeleteSpanWithId back = span(1, 9, 5, 1);
    ASSERT_TRUE(back.is_mergable(span(1, 8, 4, 1)));
    back.merge(span(1, 8, 4, 1));
    EXPECT_EQ(back, span(1, 8, 5, -2));
    EXPECT_EQ(back.slice(0, 1), span(1, 9, 5, -1));
    EXPECT_EQ(back.slice(1, 2), span(1, 8, 4, -1));
    // Forward delete: position 3 twice, ids 4 then 5.
    DeleteSpanWithId forward = span(1, 4, 3, 1);
    ASSERT_TRUE(forward.is_mergable(span(1, 5, 3, 1)));
    forward.merge(span(1, 5, 3, 1));
    EXPECT_EQ(forward, span(1, 4, 3, 2));
    EXPECT_EQ(forward.slice(1, 2), span(1, 5, 3, 1));
    // A longer span grows by a single one in its own direction.
    DeleteSpanWithId longer = span(1, 4, 3, 2);
    ASSERT_TRUE(longer.is_mergable(span(1, 6, 3, 1)));
    longer.merge(span(1, 6, 3, 1));
    EXPECT_EQ(longer, span(1, 4, 3, 3));
    // Other peers, or a forward run met by a backward one, never merge.
    EXPECT_FALSE(span(1, 4, 3, 1).is_mergable(span(2, 5, 3, 1)));
    EXPECT_FALSE(span(1, 4, 3, 2).is_mergable(span(1, 4, 3, -2)));
}

TEST(DeleteSpanWithIdRules, InsertSlicesCutBytesAndPlaceholderRanges) {
    // a, ñ, b: 4 bytes; atoms [1, 3) are ñ and b.
    const BytesSlice bytes = BytesSlice::from_bytes("a\xC3\xB1"
                                                    "b");
    const InnerListOp text{InnerListOp::InsertText{bytes, 10, 3, 7}};
    const auto cut = std::get<InnerListOp::InsertText>(text.slice(1, 3).v);
    EXPECT_EQ(cut.slice.start(), bytes.start() + 1);
    EXPECT_EQ(cut.slice.end(), bytes.start() + 4);
    EXPECT_EQ(cut.unicode_start, 11u);
    EXPECT_EQ(cut.unicode_len, 2u);
    EXPECT_EQ(cut.pos, 8u);
    // A placeholder range keeps its start and moves only its end.
    const InnerListOp placeholder{InnerListOp::Insert{SliceRange{2147483647u, 2147483647u + 10}, 0}};
    const auto sliced = std::get<InnerListOp::Insert>(placeholder.slice(2, 5).v);
    EXPECT_EQ(sliced.slice, (SliceRange{2147483647u, 2147483647u + 3}));
    EXPECT_EQ(sliced.pos, 2u);
}

} // namespace
} // namespace kivo
