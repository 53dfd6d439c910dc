#include "kivo-internal/richtext/config.h"
#include "kivo-internal/state/richtext_state.h"
#include "text_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace kivo {
namespace {

// A text body "ab" whose four span columns each claim a billion spans in
// six bytes: refused before any span is built.
TEST(TextSnapshotBounds, ClaimedSpanCountsAreBoundedByTheText) {
    std::vector<std::uint8_t> body{0x02, 'a', 'b', 0x01, 5, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x04};
    for (int col = 0; col < 4; ++col) {
        body.insert(body.end(), {0x06, 0x80, 0xa8, 0xd6, 0xb9, 0x07, 0x00});
    }
    body.insert(body.end(), {0x00, 0x00});
    auto value = state::RichtextState::decode_value(body);
    ASSERT_TRUE(value);
    auto r = state::RichtextState::decode_snapshot_fast(
        ContainerIdx::from_raw((2u << 27) | 3), std::move(*value),
        StateDecodeContext{Configure{text_test::default_style_config()}, 1});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(),
              "Decode error: (Decode text snapshot failed: more spans than the text and marks hold)");
}

std::expected<state::RichtextState, KivoError> decode_bounds_body(std::span<const std::uint8_t> body) {
    auto value = state::RichtextState::decode_value(body);
    if (!value) {
        return std::unexpected(value.error());
    }
    return state::RichtextState::decode_snapshot_fast(
        ContainerIdx::from_raw((2u << 27) | 3), std::move(*value),
        StateDecodeContext{Configure{text_test::default_style_config()}, 1});
}

// Mutated text bodies, run header claims among the mutations: what decodes
// encodes into a body that decodes to the same text and encodes to the
// same bytes again.
TEST(TextSnapshotBounds, MutatedBodiesRoundTrip) {
    AppendOnlyBytes buffer;
    RichtextStateLoader loader;
    auto text = [&](std::string_view t, PeerID peer, Counter counter, Lamport lamport) {
        const auto start = std::uint32_t(buffer.size());
        buffer.push_str(t);
        loader.push(RichtextStateChunk::new_text(buffer.slice(start, std::uint32_t(buffer.size())),
                                                 IdFull(peer, counter, lamport)));
    };
    auto bold = std::make_shared<const StyleOp>(StyleOp{20, 9, 4, InternalString("bold"), KivoValue(true),
                                                        TextStyleInfo::from_expand(ExpandType::After)});
    text("héllo ", 5, 0, 10);
    const std::uint64_t start = loader.entity_index;
    loader.push(RichtextStateChunk::new_style(bold, AnchorType::Start));
    text("wörld", 5, 6, 16);
    loader.style_ranges.push_back(RichtextStyleRange{bold, start, loader.entity_index + 1});
    loader.push(RichtextStateChunk::new_style(bold, AnchorType::End));
    text("!", 9, 8, 24);
    state::RichtextState s = state::RichtextState::from(std::move(loader));
    s.idx = ContainerIdx::from_raw((2u << 27) | 3);
    s.config = text_test::default_style_config();
    std::vector<std::uint8_t> body;
    s.encode_snapshot_body(body);
    ASSERT_TRUE(decode_bounds_body(body));

    const std::uint64_t seed = 0x7E57;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    const std::vector<std::uint8_t> claim{0x80, 0xa8, 0xd6, 0xb9, 0x07};
    int decoded = 0;
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::uint8_t> m = body;
        for (int e = 0, ne = 1 + int(rng() % 3); e < ne && !m.empty(); ++e) {
            const std::size_t at = rng() % m.size();
            switch (rng() % 4) {
            case 0:
                m[at] = std::uint8_t(rng());
                break;
            case 1:
                m.erase(m.begin() + std::ptrdiff_t(at));
                break;
            case 2:
                m.insert(m.begin() + std::ptrdiff_t(at), std::uint8_t(rng()));
                break;
            default:
                m.insert(m.begin() + std::ptrdiff_t(at), claim.begin(), claim.end());
                break;
            }
        }
        auto back = decode_bounds_body(m);
        if (!back) {
            EXPECT_TRUE(back.error().is<KivoError::DecodeError>() ||
                        back.error().is<KivoError::DecodeDataCorruptionError>())
                << back.error();
            continue;
        }
        ++decoded;
        std::vector<std::uint8_t> again;
        back->encode_snapshot_body(again);
        auto second = decode_bounds_body(again);
        ASSERT_TRUE(second) << second.error();
        EXPECT_EQ(second->get_value(), back->get_value());
        std::vector<std::uint8_t> third;
        second->encode_snapshot_body(third);
        EXPECT_EQ(third, again);
    }
    EXPECT_GT(decoded, 0);
}

} // namespace
} // namespace kivo
