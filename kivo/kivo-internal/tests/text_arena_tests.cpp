#include "kivo-internal/str_arena.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kivo-common/internal_error.h"
#include "kivo-internal/richtext/richtext_query.h"
#include "kivo-internal/richtext/richtext_state_chunk.h"
#include "kivo-internal/shared_arena.h"
#include "kivo-internal/utils/string_slice.h"

namespace kivo {
namespace {

// Byte offset of character `u` by walking the whole text.
std::uint32_t plain_byte_index(std::string_view text, std::uint32_t u) {
    std::uint32_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == u) {
                return std::uint32_t(i);
            }
            ++seen;
        }
    }
    EXPECT_EQ(seen, u);
    return std::uint32_t(text.size());
}

TEST(TextArena, PiecesOf300AsciiBytesLeaveThreeCheckpoints) {
    TextArena arena;
    arena.alloc(std::string(300, 'a'));
    EXPECT_EQ(arena.len_bytes(), 300u);
    EXPECT_EQ(arena.len_utf16(), 300u);
    EXPECT_EQ(arena.len_unicode(), 300u);
    const std::vector<TextArenaCheckpoint> want{{0, 0, 0}, {129, 129, 129}, {258, 258, 258}};
    EXPECT_EQ(std::vector(arena.checkpoints().begin(), arena.checkpoints().end()), want);

    // 42 bytes since the last checkpoint plus 100 make 142: one more.
    arena.alloc(std::string(100, 'b'));
    ASSERT_EQ(arena.checkpoints().size(), 4u);
    EXPECT_EQ(arena.checkpoints().back(), (TextArenaCheckpoint{400, 400, 400}));
}

TEST(TextArena, PieceEndsWithTheCharacterThatCrosses128Bytes) {
    const std::string smile = "\xF0\x9F\x98\x80"; // 4 bytes, 2 UTF-16 units
    struct Case {
        std::string text;
        std::vector<TextArenaCheckpoint> checkpoints;
    };
    const std::vector<Case> cases{
        {"", {}},
        {"x", {{0, 0, 0}}},
        {std::string(128, 'a'), {{0, 0, 0}}},
        {std::string(129, 'a'), {{0, 0, 0}, {129, 129, 129}}},
        // 127 bytes, then a character that ends 3 bytes past the limit.
        {std::string(127, 'a') + smile + "z", {{0, 0, 0}, {131, 129, 128}}},
        {std::string(64, 'a') + std::string(32, 'b') + "\xC3\xA9" + std::string(30, 'c') + "\xE2\x82\xAC",
         {{0, 0, 0}, {131, 128, 128}}},
        {std::string(128, 'a') + smile, {{0, 0, 0}, {132, 130, 129}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        TextArena arena;
        arena.alloc(c.text);
        EXPECT_EQ(std::vector(arena.checkpoints().begin(), arena.checkpoints().end()), c.checkpoints);
        EXPECT_EQ(arena.bytes().as_str(), c.text);
    }
}

TEST(TextArena, EndsAndEmptyRanges) {
    TextArena empty;
    EXPECT_EQ(empty.unicode_range_to_byte_range(0, 0), (std::pair<std::uint32_t, std::uint32_t>(0, 0)));
    EXPECT_EQ(empty.unicode_to_byte_index(0), 0u);
    EXPECT_THROW((void)empty.unicode_to_byte_index(1), InternalError);

    TextArena arena;
    arena.alloc("h\xC3\xA9");
    arena.alloc(std::string(200, 'x') + "\xF0\x9F\x98\x80");
    EXPECT_EQ(arena.len_unicode(), 203u);
    EXPECT_EQ(arena.unicode_to_byte_index(203), arena.len_bytes());
    EXPECT_EQ(arena.unicode_to_byte_index(202), arena.len_bytes() - 4);
    EXPECT_EQ(arena.unicode_range_to_byte_range(1, 2), (std::pair<std::uint32_t, std::uint32_t>(1, 3)));
    EXPECT_THROW((void)arena.unicode_to_byte_index(204), InternalError);
}

TEST(TextArena, RefusesTextThatEndsInsideACharacter) {
    TextArena arena;
    EXPECT_THROW(arena.alloc("ab\xF0\x9F"), InternalError);
    EXPECT_THROW(arena.alloc("\x80"), InternalError);
}

// Random appends of mixed 1- to 4-byte characters; every character offset
// must map to the byte offset a plain walk finds, and the checkpoints must
// keep their spacing and lie on character boundaries with the right counts.
TEST(TextArena, RandomUnicodeToByteIndexAgainstPlainWalk) {
    const char* chars[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "z"};
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        TextArena arena;
        std::string all;
        for (int round = 0; round < 30; ++round) {
            std::string text;
            const int n = int(rng() % 200);
            for (int i = 0; i < n; ++i) {
                text += chars[rng() % 5];
            }
            arena.alloc(text);
            all += text;
        }
        ASSERT_EQ(arena.bytes().as_str(), all);
        ASSERT_EQ(arena.len_bytes(), all.size());
        ASSERT_EQ(arena.len_unicode(), utf8::count_chars(all));
        ASSERT_EQ(arena.len_utf16(), utf16::count_utf16_len(all));

        const auto cps = arena.checkpoints();
        ASSERT_FALSE(cps.empty());
        EXPECT_EQ(cps.front(), TextArenaCheckpoint{});
        for (std::size_t i = 0; i < cps.size(); ++i) {
            const std::string_view head = std::string_view(all).substr(0, cps[i].bytes);
            EXPECT_EQ(cps[i].unicode, utf8::count_chars(head));
            EXPECT_EQ(cps[i].utf16, utf16::count_utf16_len(head));
            if (i > 0) {
                EXPECT_GE(cps[i].bytes - cps[i - 1].bytes, 129u);
            }
        }
        for (std::uint32_t u = 0; u <= arena.len_unicode(); ++u) {
            ASSERT_EQ(arena.unicode_to_byte_index(u), plain_byte_index(all, u)) << "u " << u;
        }
    }
}

TEST(AppendOnlyBytes, GrowsByDoublingIntoANewBuffer) {
    struct Case {
        std::size_t capacity;
        std::size_t written;
        std::size_t added;
        std::size_t grown;
    };
    const std::vector<Case> cases{
        {32, 10, 30, 64}, {0, 0, 100, 128}, {32, 10, 22, 32},   {0, 0, 1, 32},
        {16, 0, 17, 32},  {64, 64, 1, 128}, {40, 40, 200, 320},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.capacity) + " " + std::to_string(c.written) + " " +
                     std::to_string(c.added));
        AppendOnlyBytes bytes = AppendOnlyBytes::with_capacity(c.capacity);
        bytes.push_str(std::string(c.written, 'a'));
        ASSERT_EQ(bytes.capacity(), c.capacity);
        const BytesSlice before = bytes.slice(0, std::uint32_t(c.written));
        bytes.push_str(std::string(c.added, 'b'));
        EXPECT_EQ(bytes.capacity(), c.grown);
        EXPECT_EQ(bytes.size(), c.written + c.added);
        EXPECT_EQ(bytes.as_str(), std::string(c.written, 'a') + std::string(c.added, 'b'));
        const BytesSlice after = bytes.slice(0, std::uint32_t(c.written));
        EXPECT_EQ(before.same_buffer(after), c.grown == c.capacity);
        // The old buffer is left as it was.
        EXPECT_EQ(before.as_str(), std::string(c.written, 'a'));
        if (c.grown != c.capacity) {
            EXPECT_EQ(before.buffer()->capacity(), c.capacity);
            EXPECT_EQ(before.buffer()->len(), c.written);
        }
    }
}

TEST(AppendOnlyBytes, ChunksOverDifferentBuffersDoNotMerge) {
    AppendOnlyBytes bytes = AppendOnlyBytes::with_capacity(32);
    bytes.push_str("0123456789");
    const TextChunk first = TextChunk::new_chunk(bytes.slice(0, 10), IdFull(1, 0, 0));
    bytes.push_str(std::string(30, 'x'));
    ASSERT_EQ(bytes.capacity(), 64u);
    const TextChunk second = TextChunk::new_chunk(bytes.slice(10, 40), IdFull(1, 10, 10));
    EXPECT_EQ(first.text.end(), second.text.start());
    EXPECT_FALSE(first.can_merge(second));
    // The same two ranges of one buffer do merge.
    const TextChunk again = TextChunk::new_chunk(bytes.slice(0, 10), IdFull(1, 0, 0));
    EXPECT_TRUE(again.can_merge(second));

    StringSlice a(first.text);
    EXPECT_FALSE(a.can_merge(StringSlice(second.text)));
    auto refused = a.value_extend(StringSlice(second.text));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().len_bytes(), 30u);
    EXPECT_EQ(a.as_str(), "0123456789");
}

TEST(AppendOnlyBytes, SlicesFromLooseBytesAndOutOfRange) {
    const BytesSlice loose = BytesSlice::from_bytes("abc");
    EXPECT_EQ(loose.as_str(), "abc");
    EXPECT_EQ(loose.start(), 0u);
    EXPECT_EQ(loose.end(), 3u);
    EXPECT_FALSE(loose.same_buffer(BytesSlice::from_bytes("abc")));
    EXPECT_THROW((void)BytesSlice(loose.buffer(), 0, 4), InternalError);
    // Bytes past the written length are not readable even when the
    // capacity holds them.
    AppendOnlyBytes bytes = AppendOnlyBytes::with_capacity(64);
    bytes.push_str("ab");
    EXPECT_THROW((void)bytes.slice(0, 3), InternalError);
}

TEST(SharedArenaText, SliceByUnicodeRange) {
    SharedArena empty;
    for (auto [s, e] : {std::pair<std::uint32_t, std::uint32_t>{0, 0}, {3, 7}}) {
        const BytesSlice slice = empty.text_slice_by_unicode_range(s, e);
        EXPECT_EQ(slice.start(), 0u);
        EXPECT_EQ(slice.end(), 0u);
    }

    SharedArena arena;
    (void)arena.alloc_str("h\xC3\xA9llo");
    (void)arena.alloc_str(std::string(300, 'x') + "\xF0\x9F\x98\x80!");
    const BytesSlice mid = arena.text_slice_by_unicode_range(1, 3);
    EXPECT_EQ(mid.as_str(), "\xC3\xA9l");
    EXPECT_EQ(mid.start(), 1u);
    EXPECT_EQ(arena.text_slice_by_unicode_range(305, 307).as_str(), "\xF0\x9F\x98\x80!");
    EXPECT_EQ(arena.text_slice_by_unicode_range(307, 307).as_str(), "");
    EXPECT_THROW((void)arena.text_slice_by_unicode_range(0, 308), InternalError);
    EXPECT_THROW((void)arena.text_slice_by_unicode_range(3, 2), InternalError);
    // A fork appends to the same arena.
    SharedArena fork = arena.fork();
    EXPECT_EQ(fork.alloc_str("ab"), (std::pair<std::uint32_t, std::uint32_t>(307, 309)));
    EXPECT_EQ(arena.text_slice_by_unicode_range(307, 309).as_str(), "ab");
}

// One thread appends through the shared arena and hands the slices over;
// another reads them, and the arena's ranges, while the appends go on and
// the buffer keeps moving to larger ones.
TEST(SharedArenaText, SlicesReadFromAnotherThreadWhileAppending) {
    SharedArena arena;
    constexpr int kTexts = 400;
    auto text_of = [](int i) {
        std::string s = std::to_string(i) + ":";
        for (int k = 0; k < i % 7; ++k) {
            s += "\xC3\xA9\xF0\x9F\x98\x80";
        }
        return s + ";";
    };
    struct Handed {
        int index;
        BytesSlice slice;
        std::pair<std::uint32_t, std::uint32_t> range;
    };
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Handed> queue;
    bool done = false;

    std::thread writer([&] {
        for (int i = 0; i < kTexts; ++i) {
            auto [slice, range] = arena.alloc_str_with_slice(text_of(i));
            std::lock_guard lock(mutex);
            queue.push_back(Handed{i, std::move(slice), range});
            ready.notify_one();
        }
        std::lock_guard lock(mutex);
        done = true;
        ready.notify_one();
    });

    int read = 0;
    std::vector<BytesSlice> kept;
    while (true) {
        std::unique_lock lock(mutex);
        ready.wait(lock, [&] { return !queue.empty() || done; });
        if (queue.empty()) {
            break;
        }
        Handed h = std::move(queue.front());
        queue.pop_front();
        lock.unlock();
        ASSERT_EQ(h.slice.as_str(), text_of(h.index));
        ASSERT_EQ(arena.text_slice_by_unicode_range(h.range.first, h.range.second).as_str(),
                  text_of(h.index));
        kept.push_back(std::move(h.slice));
        ++read;
    }
    writer.join();
    EXPECT_EQ(read, kTexts);
    // Slices from before a growth still read their old buffers.
    for (int i = 0; i < kTexts; ++i) {
        ASSERT_EQ(kept[std::size_t(i)].as_str(), text_of(i));
    }
}

TEST(TextChunk, LengthsSplitAndDebugForm) {
    AppendOnlyBytes bytes;
    bytes.push_str("a\xF0\x9F\x98\x80"
                   "b");
    const TextChunk pair = TextChunk::new_chunk(bytes.slice(0, 5), IdFull(3, 10, 20));
    EXPECT_EQ(pair.unicode_len, 2);
    EXPECT_EQ(pair.utf16_len, 3);
    EXPECT_EQ(pair.byte_len(), 5);

    TextChunk chunk = TextChunk::new_chunk(bytes.slice(0, 6), IdFull(3, 10, 20));
    const TextChunk tail = chunk.split(2);
    EXPECT_EQ(chunk.byte_len(), 5);
    EXPECT_EQ(chunk.utf16_len, 3);
    EXPECT_EQ(chunk.unicode_len, 2);
    EXPECT_EQ(tail.text.as_str(), "b");
    EXPECT_EQ(tail.unicode_len, 1);
    EXPECT_EQ(tail.utf16_len, 1);
    EXPECT_EQ(tail.id, IdFull(3, 12, 22));
    EXPECT_TRUE(chunk.can_merge(tail));

    const TextChunk inner = TextChunk::new_chunk(bytes.slice(0, 6), IdFull(3, 10, 20))._slice(1, 2);
    EXPECT_EQ(inner.text.as_str(), "\xF0\x9F\x98\x80");
    EXPECT_EQ(inner.utf16_len, 2);
    EXPECT_EQ(inner.id, IdFull(3, 11, 21));

    std::ostringstream os;
    os << tail;
    EXPECT_EQ(os.str(),
              "TextChunk { text: \"b\", unicode_len: 1, utf16_len: 1, id: IdFull { peer: 3, counter: 12, "
              "lamport: 22 } }");
    EXPECT_THROW((void)TextChunk::new_chunk(BytesSlice::from_bytes("\xC3"), IdFull(1, 0, 0)), InternalError);
}

TEST(TextChunk, DeleteRangeCutsInPlace) {
    auto chunk_of = [](std::string_view text) {
        return TextChunk::new_chunk(BytesSlice::from_bytes(text), IdFull(1, 10, 20));
    };
    // A prefix: the id moves on.
    TextChunk prefix = chunk_of("h\xC3\xA9llo");
    auto [none, n] = prefix.delete_range(0, 2);
    EXPECT_FALSE(none);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(prefix.as_str(), "llo");
    EXPECT_EQ(prefix.id, IdFull(1, 12, 22));
    EXPECT_EQ(prefix.unicode_len, 3);
    EXPECT_EQ(prefix.utf16_len, 3);
    // Strictly inside: the right part comes back on the same buffer.
    TextChunk inside = chunk_of("a\xF0\x9F\x98\x80"
                                "b");
    EXPECT_EQ(inside.utf16_len, 4);
    auto [right, one] = inside.delete_range(1, 1);
    ASSERT_TRUE(right);
    EXPECT_EQ(one, 1u);
    EXPECT_EQ(inside.as_str(), "a");
    EXPECT_EQ(inside.unicode_len, 1);
    EXPECT_EQ(inside.utf16_len, 1);
    EXPECT_EQ(right->as_str(), "b");
    EXPECT_EQ(right->id, IdFull(1, 12, 22));
    EXPECT_TRUE(right->text.same_buffer(inside.text));
    // A suffix keeps the id; the whole chunk leaves an empty one on a new buffer.
    TextChunk suffix = chunk_of("abc");
    EXPECT_FALSE(suffix.delete_range(1, 2).first);
    EXPECT_EQ(suffix.as_str(), "a");
    EXPECT_EQ(suffix.id, IdFull(1, 10, 20));
    TextChunk whole = chunk_of("abc");
    const auto old_buffer = whole.text.buffer();
    EXPECT_FALSE(whole.delete_range(0, 3).first);
    EXPECT_EQ(whole.unicode_len, 0);
    EXPECT_EQ(whole.utf16_len, 0);
    EXPECT_EQ(whole.byte_len(), 0);
    EXPECT_NE(whole.text.buffer(), old_buffer);
    EXPECT_EQ(old_buffer.use_count(), 1);
}

TEST(TextChunk, SplitBytesAfterChars) {
    const BytesSlice all = BytesSlice::from_bytes("a\xC3\xA9z");
    struct Case {
        std::size_t n;
        std::string head;
        std::string tail;
    };
    for (const auto& c : std::vector<Case>{
             {0, "", "a\xC3\xA9z"}, {2, "a\xC3\xA9", "z"}, {3, "a\xC3\xA9z", ""}, {9, "a\xC3\xA9z", ""}}) {
        auto [head, tail] = split_bytes_after_chars(all, c.n);
        EXPECT_EQ(head.as_str(), c.head) << c.n;
        EXPECT_EQ(tail.as_str(), c.tail) << c.n;
        EXPECT_TRUE(head.same_buffer(tail));
        EXPECT_EQ(head.end(), tail.start());
    }
}

TEST(StringSliceCapacity, OwnedCapacitiesDecideTryInsertAndMerge) {
    StringSlice s;
    EXPECT_EQ(s.capacity(), 32u);
    s.extend(std::string(30, 'a'));
    EXPECT_EQ(s.capacity(), 32u);
    auto refused = s.try_insert(5, StringSlice::from("xyz"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().as_str(), "xyz");
    EXPECT_EQ(s.len_bytes(), 30u);
    ASSERT_TRUE(s.try_insert(30, StringSlice::from("xy")).has_value());
    EXPECT_EQ(s.as_str(), std::string(30, 'a') + "xy");
    EXPECT_EQ(s.capacity(), 32u);

    // Text copied in has no spare room, whatever std::string keeps inline.
    StringSlice ab = StringSlice::from("ab");
    EXPECT_EQ(ab.capacity(), 2u);
    EXPECT_FALSE(ab.can_merge(StringSlice::from("c")));
    EXPECT_FALSE(ab.try_insert(1, StringSlice::from("c")).has_value());
    StringSlice roomy;
    roomy.extend("ab");
    EXPECT_TRUE(roomy.can_merge(StringSlice::from("c")));

    // take: the head keeps the allocation; split: the head keeps it too.
    StringSlice t;
    t.extend("hello");
    StringSlice head = t.take(2);
    EXPECT_EQ(head.capacity(), 32u);
    EXPECT_EQ(t.as_str(), "llo");
    EXPECT_EQ(t.capacity(), 3u);
    StringSlice u;
    u.extend("hello");
    StringSlice rest = u.split(2);
    EXPECT_EQ(u.capacity(), 32u);
    EXPECT_EQ(rest.capacity(), 3u);
    EXPECT_EQ(u._slice(0, 1).capacity(), 1u);
}

TEST(TextFinders, ByteAndUtf16OffsetsInsideOneElement) {
    const RichtextStateChunk anchor =
        RichtextStateChunk::new_style(std::make_shared<const StyleOp>(), AnchorType::Start);
    for (std::uint64_t left : {0u, 1u, 5u}) {
        EXPECT_EQ(ByteQueryT::get_offset_and_found(left, anchor).index, 1u);
        EXPECT_FALSE(ByteQueryT::get_offset_and_found(left, anchor).found);
        EXPECT_EQ(Utf16QueryT::get_offset_and_found(left, anchor).index, 1u);
        EXPECT_FALSE(Utf16QueryT::get_offset_and_found(left, anchor).found);
    }
    // a (1 byte), é (2 bytes), 😀 (4 bytes, 2 units), z
    const RichtextStateChunk text =
        RichtextStateChunk::new_text(BytesSlice::from_bytes("a\xC3\xA9\xF0\x9F\x98\x80z"), IdFull(1, 0, 0));
    struct Case {
        std::uint64_t left;
        std::uint64_t bytes_offset;
        std::uint64_t utf16_offset;
    };
    const std::vector<Case> cases{
        {0, 0, 0}, {1, 1, 1}, {2, 1, 2}, {3, 2, 2}, {4, 2, 3}, {7, 3, 4}, {8, 4, 4}, {20, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        const btree::FindResult b = ByteQueryT::get_offset_and_found(c.left, text);
        EXPECT_EQ(b.index, c.bytes_offset);
        EXPECT_TRUE(b.found);
        const btree::FindResult u = Utf16QueryT::get_offset_and_found(c.left, text);
        EXPECT_EQ(u.index, c.utf16_offset);
        EXPECT_TRUE(u.found);
    }
}

} // namespace
} // namespace kivo
