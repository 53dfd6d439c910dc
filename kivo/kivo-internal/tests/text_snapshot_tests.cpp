#include "kivo-internal/richtext/config.h"
#include "kivo-internal/state/richtext_state.h"
#include "text_test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kivo {
namespace {

const ContainerIdx kSnapshotTextIdx = ContainerIdx::from_raw((2u << 27) | 3);

using text_test::default_style_config;

// A loaded text state of the given chunks, with styles over entity ranges.
struct Builder {
    AppendOnlyBytes buffer;
    RichtextStateLoader loader;

    RichtextStateChunk text(std::string_view t, PeerID peer, Counter counter, Lamport lamport) {
        const auto start = std::uint32_t(buffer.size());
        buffer.push_str(t);
        return RichtextStateChunk::new_text(buffer.slice(start, std::uint32_t(buffer.size())),
                                            IdFull(peer, counter, lamport));
    }
    void add_text(std::string_view t, PeerID peer, Counter counter, Lamport lamport) {
        loader.push(text(t, peer, counter, lamport));
    }
    SharedStyleOp style(std::string key, KivoValue v, PeerID peer, Counter counter, Lamport lamport) {
        return std::make_shared<const StyleOp>(StyleOp{lamport, peer, counter, InternalString(key),
                                                       std::move(v),
                                                       TextStyleInfo::from_expand(ExpandType::After)});
    }
    void start(const SharedStyleOp& s) {
        starts[s.get()] = loader.entity_index;
        loader.push(RichtextStateChunk::new_style(s, AnchorType::Start));
    }
    void end(const SharedStyleOp& s) {
        loader.style_ranges.push_back(RichtextStyleRange{s, starts.at(s.get()), loader.entity_index + 1});
        loader.push(RichtextStateChunk::new_style(s, AnchorType::End));
    }
    state::RichtextState build() {
        state::RichtextState s = state::RichtextState::from(std::move(loader));
        s.idx = kSnapshotTextIdx;
        s.config = default_style_config();
        (void)s.rope();
        return s;
    }
    std::map<const StyleOp*, std::uint64_t> starts;
};

std::vector<std::uint8_t> encode_text_state(state::RichtextState& s) {
    std::vector<std::uint8_t> out;
    s.encode_snapshot_body(out);
    return out;
}

std::expected<state::RichtextState, KivoError> decode_text_state(std::span<const std::uint8_t> body) {
    auto value = state::RichtextState::decode_value(body);
    if (!value) {
        return std::unexpected(value.error());
    }
    return state::RichtextState::decode_snapshot_fast(
        kSnapshotTextIdx, std::move(*value), StateDecodeContext{Configure{default_style_config()}, 1});
}

TEST(TextSnapshot, EmptyTextBody) {
    state::RichtextState s(kSnapshotTextIdx, default_style_config());
    EXPECT_EQ(encode_text_state(s), (std::vector<std::uint8_t>{0, 0, 3, 4, 0, 0, 0, 0, 0, 0}));
    auto back = decode_text_state(encode_text_state(s));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->is_state_empty());
    EXPECT_EQ(back->version_id(), 1u);
}

TEST(TextSnapshot, OneBoldRange) {
    Builder b;
    b.add_text("ab", 5, 0, 10);
    SharedStyleOp bold = b.style("bold", KivoValue(true), 9, 4, 20);
    b.start(bold);
    b.add_text("cd", 5, 2, 12);
    b.end(bold);
    b.add_text("e", 9, 6, 22);
    state::RichtextState s = b.build();
    const auto body = encode_text_state(s);

    // The value part, then two peers in first-met order.
    ASSERT_GE(body.size(), 1 + 5 + 1 + 16);
    EXPECT_EQ(std::string(body.begin() + 1, body.begin() + 6), "abcde");
    EXPECT_EQ(body[6], 2);
    EXPECT_EQ(body[7], 5);
    EXPECT_EQ(body[15], 9);

    auto back = decode_text_state(body);
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_FALSE(back->is_loaded());
    EXPECT_EQ(back->version_id(), 1u);
    ASSERT_EQ(back->chunks.size(), 5u);
    const auto& ranges = back->pending_style_ranges();
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].start, 2u);
    EXPECT_EQ(ranges[0].end, 6u); // the end anchor's index + 1
    EXPECT_EQ(*ranges[0].style, *bold);
    // Lookups work unloaded: the end anchor is found by its style's counter.
    EXPECT_EQ(back->get_index_of_id(ID(5, 3)), 4u);
    EXPECT_EQ(back->get_index_of_id(ID(9, 4)), 2u);
    EXPECT_EQ(back->get_text_index_of_id(ID(9, 6), true), 4u);
    EXPECT_FALSE(back->is_loaded());
    // Loading gives the same rich text.
    EXPECT_EQ(back->get_delta(), s.get_delta());
    EXPECT_TRUE(back->is_loaded());
    EXPECT_EQ(encode_text_state(*back), body);
}

// "x" (peer 9, counter 0, Lamport 10) in bold (peer 9, counter 4, Lamport 20).
// The spans are start, text, end. Both anchors carry the style's Lamport
// minus the style's counter (16); the end's counter is the style's + 1.
TEST(TextSnapshot, StyleAnchorSpanBytes) {
    Builder b;
    SharedStyleOp bold = b.style("bold", KivoValue(true), 9, 4, 20);
    b.start(bold);
    b.add_text("x", 9, 0, 10);
    b.end(bold);
    state::RichtextState s = b.build();
    // clang-format off
    const std::vector<std::uint8_t> bytes = {
        0x01, 'x',                                   // value part
        0x01, 0x09, 0, 0, 0, 0, 0, 0, 0,             // peers: 9
        0x03, 0x04,                                  // fields, span columns
        0x02, 0x06, 0x00,                            // peer_idx 0, 0, 0
        0x04, 0x05, 0x08, 0x07, 0x0A,                // counter 4, 0, 5
        0x04, 0x05, 0x20, 0x0B, 0x0C,                // Lamport - counter 16, 10, 16
        0x04, 0x05, 0x00, 0x02, 0x03,                // len 0, 1, -1
        0x01, 0x04, 'b', 'o', 'l', 'd',              // keys
        0x01, 0x03, 0x00, 0x01, 0x01, bold->info.to_byte(), // marks
    };
    // clang-format on
    EXPECT_EQ(encode_text_state(s), bytes);
    auto back = decode_text_state(bytes);
    ASSERT_TRUE(back) << back.error().to_string();
    const auto& ranges = back->pending_style_ranges();
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(*ranges[0].style, *bold);
    EXPECT_EQ(ranges[0].start, 0u);
    EXPECT_EQ(ranges[0].end, 3u);
    EXPECT_EQ(back->get_delta(), s.get_delta());
    EXPECT_EQ(encode_text_state(*back), bytes);
}

TEST(TextSnapshot, SameKeyTwiceIsOneKeyTwoMarks) {
    Builder b;
    SharedStyleOp s1 = b.style("link", KivoValue("a"), 1, 0, 0);
    SharedStyleOp s2 = b.style("link", KivoValue("b"), 1, 2, 2);
    b.start(s1);
    b.add_text("x", 1, 4, 4);
    b.end(s1);
    b.start(s2);
    b.add_text("y", 1, 5, 5);
    b.end(s2);
    state::RichtextState s = b.build();
    const auto body = encode_text_state(s);
    // The keys follow the four span columns: count 1, then "link".
    const std::string text(body.begin(), body.end());
    EXPECT_NE(text.find(std::string("\x01\x04link\x02", 7)), std::string::npos);
    auto back = decode_text_state(body);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pending_style_ranges().size(), 2u);
    EXPECT_EQ(back->get_delta(), s.get_delta());
}

TEST(TextSnapshot, ValuePartErrors) {
    const std::vector<std::vector<std::uint8_t>> bad = {
        {},
        {3, 'a', 'b'},
        {2, 0xC3, 0x28},
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
    };
    for (const auto& b : bad) {
        auto v = state::RichtextState::decode_value(b);
        ASSERT_FALSE(v);
        EXPECT_EQ(v.error().to_string(), "Decode error: (Decode list value failed)");
    }
}

TEST(TextSnapshot, MalformedBodiesAreDecodeErrors) {
    Builder b;
    b.add_text("ab", 5, 0, 10);
    state::RichtextState s = b.build();
    const auto body = encode_text_state(s);
    // Truncations at every length: a decode error, never a crash.
    for (std::size_t n = 0; n < body.size(); ++n) {
        EXPECT_FALSE(decode_text_state(std::span(body).first(n))) << n;
    }
    // Text spans shorter than the text.
    std::vector<std::uint8_t> longer = body;
    longer[0] = 3;
    longer.insert(longer.begin() + 3, 'z');
    EXPECT_FALSE(decode_text_state(longer));
}

TEST(TextSnapshot, MutatedBodiesNeverCrash) {
    Builder b;
    b.add_text("héllo ", 5, 0, 10);
    SharedStyleOp bold = b.style("bold", KivoValue(true), 9, 4, 20);
    SharedStyleOp link = b.style("link", KivoValue("u"), 5, 30, 31);
    b.start(bold);
    b.add_text("wörld", 5, 6, 16);
    b.start(link);
    b.add_text("😀", 9, 7, 23);
    b.end(bold);
    b.add_text("!", 9, 8, 24);
    b.end(link);
    state::RichtextState s = b.build();
    const auto body = encode_text_state(s);
    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    int decoded = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> m = body;
        const int edits = 1 + int(rng() % 3);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = rng() % m.size();
            switch (rng() % 3) {
            case 0:
                m[at] = std::uint8_t(rng());
                break;
            case 1:
                m.erase(m.begin() + std::ptrdiff_t(at));
                break;
            default:
                m.insert(m.begin() + std::ptrdiff_t(at), std::uint8_t(rng()));
            }
            if (m.empty()) {
                m.push_back(0);
            }
        }
        auto back = decode_text_state(m);
        if (back) {
            ++decoded;
            // A body that decodes gives a usable state.
            (void)back->get_value();
            (void)back->get_delta();
            std::vector<std::uint8_t> again;
            back->encode_snapshot_body(again);
            EXPECT_TRUE(decode_text_state(again)) << "seed " << seed << " round " << round;
        }
    }
    SUCCEED() << decoded << " mutated bodies decoded";
}

} // namespace
} // namespace kivo
