#include "kivo-internal/state/container_state.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

ContainerIdx idx_of(std::uint32_t code, std::uint32_t position) {
    return ContainerIdx::from_raw((code << 27) | position);
}

TEST(NewEmptyState, KindCodeDecidesAlone) {
    auto config = std::make_shared<StyleConfigMap>();
    for (std::uint32_t position : {0u, 1u, 12345u, ContainerIdx::kPositionMask}) {
        EXPECT_NE(state::new_empty_state(idx_of(0, position), config, 1).as<MapState>(), nullptr);
        EXPECT_NE(state::new_empty_state(idx_of(1, position), config, 1).as<ListState>(), nullptr);
        EXPECT_NE(state::new_empty_state(idx_of(2, position), config, 1).as<state::RichtextState>(), nullptr);
        EXPECT_NE(state::new_empty_state(idx_of(3, position), config, 1).as<TreeState>(), nullptr);
        EXPECT_NE(state::new_empty_state(idx_of(4, position), config, 1).as<MovableListState>(), nullptr);
        EXPECT_NE(state::new_empty_state(idx_of(5, position), config, 1).as<CounterState>(), nullptr);
        for (std::uint32_t code = 6; code < 32; ++code) {
            State s = state::new_empty_state(idx_of(code, position), config, 1);
            ASSERT_NE(s.as<UnknownState>(), nullptr) << code;
            EXPECT_EQ(s.container_idx(), idx_of(code, position));
        }
        for (std::uint32_t code = 0; code < 32; ++code) {
            EXPECT_EQ(state::new_empty_state(idx_of(code, position), config, 1).container_idx(),
                      idx_of(code, position));
        }
    }
}

TEST(NewEmptyState, CounterStartsAtZeroAndTreeKeepsPeer) {
    auto config = std::make_shared<StyleConfigMap>();
    State counter = state::new_empty_state(idx_of(5, 3), config, 9);
    ASSERT_NE(counter.as<CounterState>(), nullptr);
    EXPECT_EQ(counter.as<CounterState>()->value, 0.0);
    State tree = state::new_empty_state(idx_of(3, 3), config, 77);
    EXPECT_EQ(tree.as<TreeState>()->peer, 77u);
    State map = state::new_empty_state(idx_of(0, 3), config, 9);
    EXPECT_TRUE(map.as<MapState>()->entries.empty());
}

TEST(NewEmptyState, TextStatesShareTheStyleConfiguration) {
    auto config = std::make_shared<StyleConfigMap>();
    const long before = config.use_count();
    State a = state::new_empty_state(idx_of(2, 1), config, 1);
    State b = state::new_empty_state(idx_of(2, 2), config, 1);
    EXPECT_EQ(config.use_count(), before + 2);
    EXPECT_EQ(a.as<state::RichtextState>()->config.get(), config.get());
    EXPECT_EQ(b.as<state::RichtextState>()->config.get(), config.get());
    EXPECT_TRUE(a.as<state::RichtextState>()->loaded);
    EXPECT_TRUE(a.as<state::RichtextState>()->chunks.empty());
    // Other kinds do not hold it.
    State list = state::new_empty_state(idx_of(1, 1), config, 1);
    EXPECT_EQ(config.use_count(), before + 2);
}

TEST(RichtextState, FromLoaderConsumesIt) {
    AppendOnlyBytes buf;
    buf.push_str("h\xC3\xA9");
    RichtextStateLoader loader;
    loader.push(RichtextStateChunk::new_text(buf.slice(0, 3), ID(4, 0)));
    loader.push(RichtextStateChunk::new_style(AnchorType::Start));
    state::RichtextState s = state::RichtextState::from(std::move(loader));
    ASSERT_EQ(s.chunks.size(), 2u);
    EXPECT_EQ(s.chunks[0].unicode_len(), 2);
    EXPECT_NE(s.chunks[1].as_style(), nullptr);
}

TEST(RichtextStateChunk, EmptyChunkAndMeasures) {
    RichtextStateChunk empty = RichtextStateChunk::new_empty();
    ASSERT_NE(empty.as_text(), nullptr);
    EXPECT_EQ(empty.as_text()->id, ID(PEER_ID_MAX, 0));
    EXPECT_EQ(empty.as_text()->bytes.start(), 0u);
    EXPECT_EQ(empty.as_text()->bytes.end(), 0u);
    EXPECT_EQ(empty.unicode_len(), 0);
    EXPECT_EQ(empty.utf16_len(), 0);
    EXPECT_TRUE(empty.is_empty_text());
    // Each empty chunk has a buffer of its own.
    EXPECT_FALSE(empty.as_text()->bytes.same_buffer(RichtextStateChunk().as_text()->bytes));

    AppendOnlyBytes buf;
    buf.push_str("a\xC3\xA9\xF0\x9F\x98\x80");
    RichtextStateChunk text = RichtextStateChunk::new_text(buf.slice(0, 7), ID(1, 5));
    EXPECT_EQ(text.unicode_len(), 3);
    EXPECT_EQ(text.utf16_len(), 4);
    EXPECT_EQ(text.byte_len(), 7);
    EXPECT_EQ(text.entity_len(), 3);
    EXPECT_EQ(text.length(), 3u);

    RichtextStateChunk anchor = RichtextStateChunk::new_style(AnchorType::End);
    EXPECT_EQ(anchor.unicode_len(), 0);
    EXPECT_EQ(anchor.byte_len(), 0);
    EXPECT_EQ(anchor.entity_len(), 1);
    EXPECT_EQ(anchor.length(), 1u);
    EXPECT_FALSE(anchor.is_empty_text());
}

} // namespace
} // namespace kivo
