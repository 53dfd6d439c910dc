#include "kivo-internal/richtext/text_delta_rope.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(TextDeltaRope, AttributesComposeByKey) {
    TextDeltaRope a;
    a.push(TextDeltaItem::replace(StringSlice::from("h\xC3\xA9llo"), TextMeta{{{"bold", KivoValue(true)}}}));
    const TextMeta b{{{"bold", KivoValue(false)}, {"italic", KivoValue(true)}}};
    delta_rope::compose_attributes(a, 0, 5, b);
    auto items = a.to_vec();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].as_replace()->attr, b);
}

TEST(TextDeltaRope, DeletionCountsCharactersNotBytes) {
    AppendOnlyBytes buf;
    buf.push_str("\xC3\xA9t\xC3\xA9");
    TextDeltaRope a;
    a.push(TextDeltaItem::replace(StringSlice(buf.slice(0, 5)), {}, 1));
    a.push(TextDeltaItem::retain(4));
    EXPECT_EQ(a.root_cache().data_len, 7u);
    std::uint64_t left = 2;
    delta_rope::delete_produced(a, 1, left);
    EXPECT_EQ(left, 0u);
    auto items = a.to_vec();
    ASSERT_EQ(items.size(), 3u);
    // The first character stays, the next two vanish; the old deletion stays with them.
    EXPECT_EQ(items[0].as_replace()->value.as_str(), "\xC3\xA9");
    EXPECT_EQ(items[0].as_replace()->delete_, 0u);
    EXPECT_EQ(items[1].as_replace()->value.length(), 0u);
    EXPECT_EQ(items[1].as_replace()->delete_, 1u);
    EXPECT_EQ(items[2].as_retain()->len, 4u);
    EXPECT_EQ(a.root_cache(), (delta_rope::Len{5, 6}));
    a.check();
}

TEST(RichtextChunkDeltaRope, DeletedStyleAnchorLeavesNothing) {
    RichtextChunkDeltaRope a;
    a.push(RichtextChunkDeltaItem::replace(
        RichtextStateChunk::new_style(std::make_shared<const StyleOp>(), AnchorType::Start)));
    EXPECT_EQ(a.root_cache().data_len, 1u);
    std::uint64_t left = 1;
    delta_rope::delete_produced(a, 0, left);
    EXPECT_EQ(left, 0u);
    EXPECT_TRUE(a.is_empty());
    EXPECT_EQ(a.root_cache(), (delta_rope::Len{0, 0}));
}

TEST(RichtextChunkDeltaRope, TextChunksSplitOnCharacters) {
    AppendOnlyBytes buf;
    buf.push_str("a\xF0\x9F\x98\x80"
                 "bc");
    RichtextChunkDeltaRope a;
    a.push(RichtextChunkDeltaItem::replace(RichtextStateChunk::new_text(buf.slice(0, 7), IdFull(3, 10, 10))));
    a.push(RichtextChunkDeltaItem::retain(2));
    std::uint64_t left = 2;
    delta_rope::delete_produced(a, 1, left);
    auto items = a.to_vec();
    ASSERT_EQ(items.size(), 3u);
    const auto* head = items[0].as_replace()->value.as_text();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->text.as_str(), "a");
    EXPECT_EQ(head->id, IdFull(3, 10, 10));
    // The tail that survived starts three characters in.
    const auto* tail = items[1].as_replace()->value.as_text();
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(tail->text.as_str(), "c");
    EXPECT_EQ(tail->id, IdFull(3, 13, 13));
    EXPECT_EQ(items[2].as_retain()->len, 2u);
    EXPECT_EQ(a.root_cache().data_len, 4u);
}

TEST(RichtextStateChunk, TakeSplitsCharactersAndAnchors) {
    AppendOnlyBytes buf;
    buf.push_str("x\xF0\x9F\x98\x80y");
    RichtextStateChunk chunk = RichtextStateChunk::new_text(buf.slice(0, 6), IdFull(1, 0, 0));
    RichtextStateChunk head = chunk.take(2);
    EXPECT_EQ(head.unicode_len(), 2);
    EXPECT_EQ(head.utf16_len(), 3);
    EXPECT_EQ(chunk.unicode_len(), 1);
    EXPECT_EQ(chunk.utf16_len(), 1);
    EXPECT_EQ(chunk.as_text()->id, IdFull(1, 2, 2));
    EXPECT_THROW((void)chunk.take(2), InternalError);

    RichtextStateChunk anchor =
        RichtextStateChunk::new_style(std::make_shared<const StyleOp>(), AnchorType::End);
    EXPECT_TRUE(anchor.take(0).is_empty_text());
    RichtextStateChunk taken = anchor.take(1);
    EXPECT_NE(taken.as_style(), nullptr);
    EXPECT_TRUE(anchor.is_empty_text());
}

TEST(TextDeltaRope, OwnedTextAndDeletionsJoin) {
    TextDeltaRope a;
    a.push_insert(StringSlice::from("ab")).push_delete(3);
    ASSERT_EQ(a.to_vec().size(), 1u);
    EXPECT_EQ(a.to_vec()[0], TextDeltaItem::replace(StringSlice::from("ab"), {}, 3));

    TextDeltaRope b;
    b.push_delete(3).push_insert(StringSlice::from("ab"));
    ASSERT_EQ(b.to_vec().size(), 1u);
    EXPECT_EQ(b.to_vec()[0], TextDeltaItem::replace(StringSlice::from("ab"), {}, 3));
    EXPECT_EQ(a, b);

    // An arena slice after a deletion stays a second item; the change is
    // the same.
    AppendOnlyBytes buf;
    buf.push_str("ab");
    TextDeltaRope c;
    c.push_delete(3).push_insert(StringSlice(buf.slice(0, 2)));
    EXPECT_EQ(c.to_vec().size(), 2u);
    EXPECT_EQ(c.len(), 2u);
    EXPECT_EQ(c.root_cache().delta_len, 5u);
}

TEST(TextDeltaRope, ArenaSlicesJoinOnlyBackToBack) {
    AppendOnlyBytes buf;
    buf.push_str("h\xC3\xA9llo");
    TextDeltaRope a;
    a.push_insert(StringSlice(buf.slice(0, 3))).push_insert(StringSlice(buf.slice(3, 6)));
    ASSERT_EQ(a.to_vec().size(), 1u);
    EXPECT_EQ(a.to_vec()[0].as_replace()->value.as_str(), "h\xC3\xA9llo");
    a.push_insert(StringSlice(buf.slice(0, 1)));
    EXPECT_EQ(a.to_vec().size(), 2u);
    // Owned and arena text never join.
    a.push_insert(StringSlice::from("x"));
    EXPECT_EQ(a.to_vec().size(), 3u);
    EXPECT_EQ(a.len(), 7u);
}

TEST(TextDeltaRope, ComposeAndTransformCountCharacters) {
    TextDeltaRope a;
    a.push_retain(1).push_insert(StringSlice::from("\xC3\xA9t\xC3\xA9"));
    TextDeltaRope b;
    b.push_retain(2).push_delete(1).push_retain(1, TextMeta{{{"bold", KivoValue(true)}}});
    a.compose(b);
    ASSERT_EQ(a.to_vec().size(), 3u) << a;
    EXPECT_EQ(a.to_vec()[1].as_replace()->value.as_str(), "\xC3\xA9");
    EXPECT_EQ(a.to_vec()[2].as_replace()->value.as_str(), "\xC3\xA9");
    EXPECT_EQ(a.to_vec()[2].as_replace()->attr.styles.at("bold"), KivoValue(true));

    TextDeltaRope x;
    x.push_insert(StringSlice::from("\xF0\x9F\x98\x80"));
    TextDeltaRope y;
    y.push_insert(StringSlice::from("yy"));
    x.transform(y, false);
    EXPECT_EQ(x.to_vec()[0], TextDeltaItem::retain(2));
    EXPECT_EQ(y.transform_pos(0, true), 2u);
}

TEST(ListDeltaRope, ValuesTravelInChunksOfEight) {
    std::vector<ValueOrHandler> values;
    for (int i = 0; i < 10; ++i) {
        values.emplace_back(KivoValue(std::int64_t(i)));
    }
    ListDeltaRope rope = ListDeltaRope::from_values(values);
    auto items = rope.to_vec();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].as_replace()->value.len(), 8u);
    EXPECT_EQ(items[1].as_replace()->value[1], ValueOrHandler(KivoValue(std::int64_t(9))));
    TextDeltaRope unused;
    (void)unused;
    ListDeltaRope del;
    del.push_retain(3).push_delete(4);
    rope.compose(del);
    EXPECT_EQ(rope.len(), 6u);
}

} // namespace
} // namespace kivo
