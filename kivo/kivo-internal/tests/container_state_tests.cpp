#include "kivo-internal/state/container_state.h"

#include <gtest/gtest.h>

namespace kivo {

SharedStyleConfig make_test_style_config();

namespace {

static_assert(ContainerStateKind<ListState>);
static_assert(ContainerStateKind<MapState>);
static_assert(ContainerStateKind<CounterState>);
static_assert(ContainerStateKind<UnknownState>);

ContainerIdx idx_of(std::uint32_t code, std::uint32_t position) {
    return ContainerIdx::from_raw((code << 27) | position);
}

TEST(NewEmptyState, KindCodeDecidesAlone) {
    auto config = make_test_style_config();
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
    auto config = make_test_style_config();
    State counter = state::new_empty_state(idx_of(5, 3), config, 9);
    ASSERT_NE(counter.as<CounterState>(), nullptr);
    EXPECT_EQ(counter.as<CounterState>()->value, 0.0);
    State tree = state::new_empty_state(idx_of(3, 3), config, 77);
    EXPECT_EQ(tree.as<TreeState>()->peer, 77u);
    State map = state::new_empty_state(idx_of(0, 3), config, 9);
    EXPECT_TRUE(map.as<MapState>()->entries().empty());
}

TEST(NewEmptyState, TextStatesShareTheStyleConfiguration) {
    auto config = make_test_style_config();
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

TEST(StateNarrowing, WrongKindNamesBothAndDropsTheState) {
    auto config = make_test_style_config();
    State counter = state::new_empty_state(idx_of(5, 1), config, 1);
    auto as_map = std::move(counter).into<MapState>();
    ASSERT_FALSE(as_map.has_value());
    EXPECT_EQ(as_map.error(), "Tried to convert variant CounterState to MapState");
    EXPECT_EQ(counter.as<CounterState>(), nullptr);

    const struct {
        std::uint32_t code;
        std::string_view name;
    } kinds[] = {{0, "MapState"},         {1, "ListState"},    {2, "RichtextState"}, {3, "TreeState"},
                 {4, "MovableListState"}, {5, "CounterState"}, {9, "UnknownState"}};
    for (const auto& k : kinds) {
        State s = state::new_empty_state(idx_of(k.code, 2), config, 1);
        EXPECT_EQ(s.kind_name(), k.name);
        auto unknown = std::move(s).into<UnknownState>();
        if (k.code == 9) {
            ASSERT_TRUE(unknown.has_value());
            EXPECT_EQ(unknown->idx, idx_of(9, 2));
        } else {
            ASSERT_FALSE(unknown.has_value());
            EXPECT_EQ(unknown.error(),
                      "Tried to convert variant " + std::string(k.name) + " to UnknownState");
        }
    }
    State list = state::new_empty_state(idx_of(1, 4), config, 1);
    auto boxed = std::move(list).into<ListState>();
    ASSERT_TRUE(boxed.has_value());
    EXPECT_EQ((*boxed)->idx, idx_of(1, 4));
    State back = State::from(std::move(**boxed));
    EXPECT_NE(back.as<ListState>(), nullptr);
}

TEST(StateForwarding, UnknownCounterAndMapAnswers) {
    auto config = make_test_style_config();
    State unknown = state::new_empty_state(idx_of(7, 1), config, 1);
    const ContainerID any = ContainerID::new_root("x", ContainerType::Map);
    EXPECT_FALSE(unknown.contains_child(any));
    EXPECT_EQ(unknown.get_child_index(any), std::nullopt);
    EXPECT_TRUE(unknown.get_child_containers().empty());
    EXPECT_FALSE(unknown.is_state_empty());
    EXPECT_EQ(unknown.get_value(), KivoValue());
    std::vector<std::uint8_t> body;
    unknown.encode_snapshot_body(body);
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(unknown.to_diff(DocRef{}), Diff{UnknownDiff{}});
    const std::vector<std::uint8_t> junk = {1, 2, 3};
    auto decoded = state::decode_state(idx_of(7, 1), junk, StateDecodeContext{});
    ASSERT_TRUE(decoded.has_value());
    EXPECT_NE(decoded->as<UnknownState>(), nullptr);
    EXPECT_EQ(state::decode_container_value(idx_of(7, 1), junk, StateDecodeContext{}), KivoValue());

    State counter = state::new_empty_state(idx_of(5, 1), config, 1);
    EXPECT_FALSE(counter.is_state_empty());
    EXPECT_EQ(counter.to_diff(DocRef{}), Diff{CounterDiff{0.0}});
    State map = state::new_empty_state(idx_of(0, 1), config, 1);
    EXPECT_TRUE(map.is_state_empty());
    RawOp set{RawOpContent(MapSet{InternalString("k"), std::nullopt}), ID(1, 0), 0, idx_of(0, 1)};
    ASSERT_TRUE(map.apply_local_op(set, Op{}).has_value());
    EXPECT_FALSE(map.is_state_empty()); // a deleted key still counts
}

TEST(StateForwarding, ApplyDiffMatchesConvertAndForkIsDeep) {
    auto config = make_test_style_config();
    MapInternalDiff map_diff;
    map_diff.updated.emplace(InternalString("a"), MapValue{KivoValue(std::int64_t(1)), IdLp(1, 1)});
    CounterInternalDiff counter_diff(2.5);
    ListInternalDiff list_diff;
    list_diff.delta.push(delta::DeltaItem<SliceWithId, delta::NoAttr>::insert(
        SliceWithId{KivoValue("v"), IdFull(1, 0, 0), std::nullopt}));
    const struct {
        std::uint32_t code;
        const InternalDiff* diff;
    } cases[] = {{0, &map_diff}, {1, &list_diff}, {5, &counter_diff}};
    for (DiffMode mode :
         {DiffMode::Checkout, DiffMode::Import, DiffMode::ImportGreaterUpdates, DiffMode::Linear}) {
        for (const auto& c : cases) {
            State a = state::new_empty_state(idx_of(c.code, 1), config, 1);
            State b = state::new_empty_state(idx_of(c.code, 1), config, 1);
            const DiffApplyContext ctx{DocRef{}, mode};
            (void)a.apply_diff_and_convert(*c.diff, ctx);
            b.apply_diff(*c.diff, ctx);
            EXPECT_EQ(a.get_value(), b.get_value()) << c.code;
            State f = a.fork(Configure{config});
            EXPECT_EQ(f.get_value(), a.get_value());
            EXPECT_EQ(f.kind_name(), a.kind_name());
            a.apply_diff(*c.diff, ctx);
            if (c.code != 0) { // a map takes the same update again without change
                EXPECT_NE(f.get_value(), a.get_value()) << c.code;
            }
            // Bodies round-trip through the whole-state helpers.
            std::vector<std::uint8_t> body;
            a.encode_snapshot_body(body);
            auto back = state::decode_state(idx_of(c.code, 1), body, StateDecodeContext{});
            ASSERT_TRUE(back.has_value());
            EXPECT_EQ(back->get_value(), a.get_value());
            EXPECT_EQ(state::decode_container_value(idx_of(c.code, 1), body, StateDecodeContext{}),
                      a.get_value());
        }
    }
}

TEST(StateForwarding, EveryKindAnswersTheWholeInterfaceWhenEmpty) {
    auto config = make_test_style_config();
    const ContainerID child = ContainerID::new_root("x", ContainerType::Map);
    const struct {
        std::uint32_t code;
        std::string_view name;
        KivoValue value;
        bool empty;
    } kinds[] = {
        {0, "MapState", KivoValue(KivoMapValue()), true},
        {1, "ListState", KivoValue(KivoListValue()), true},
        {2, "RichtextState", KivoValue(""), true},
        {3, "TreeState", KivoValue(KivoListValue()), true},
        {4, "MovableListState", KivoValue(KivoListValue()), true},
        {5, "CounterState", KivoValue(0.0), false},
        {9, "UnknownState", KivoValue(), false},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(std::string(k.name));
        State s = state::new_empty_state(idx_of(k.code, 3), config, 1);
        EXPECT_EQ(s.kind_name(), k.name);
        EXPECT_EQ(s.container_idx(), idx_of(k.code, 3));
        EXPECT_EQ(s.get_value(), k.value);
        EXPECT_EQ(s.is_state_empty(), k.empty);
        EXPECT_FALSE(s.contains_child(child));
        EXPECT_EQ(s.get_child_index(child), std::nullopt);
        EXPECT_TRUE(s.get_child_containers().empty());
        (void)s.to_diff(DocRef{});
        State f = s.fork(Configure{config});
        EXPECT_EQ(f.kind_name(), k.name);
        EXPECT_EQ(f.get_value(), k.value);
        std::vector<std::uint8_t> body;
        s.encode_snapshot_body(body);
        auto back = state::decode_state(idx_of(k.code, 3), body, StateDecodeContext{});
        ASSERT_TRUE(back.has_value()) << back.error();
        EXPECT_EQ(back->kind_name(), k.name);
        EXPECT_EQ(back->get_value(), k.value);
        std::vector<std::uint8_t> again;
        back->encode_snapshot_body(again);
        EXPECT_EQ(again, body);
        EXPECT_EQ(state::decode_container_value(idx_of(k.code, 3), body, StateDecodeContext{}), k.value);
    }
}

TEST(RichtextState, FromLoaderConsumesIt) {
    AppendOnlyBytes buf;
    buf.push_str("h\xC3\xA9");
    RichtextStateLoader loader;
    loader.push(RichtextStateChunk::new_text(buf.slice(0, 3), IdFull(4, 0, 0)));
    loader.push(RichtextStateChunk::new_style(std::make_shared<const StyleOp>(), AnchorType::Start));
    state::RichtextState s = state::RichtextState::from(std::move(loader));
    ASSERT_EQ(s.chunks.size(), 2u);
    EXPECT_EQ(s.chunks[0].unicode_len(), 2);
    EXPECT_NE(s.chunks[1].as_style(), nullptr);
}

TEST(RichtextStateChunk, EmptyChunkAndMeasures) {
    RichtextStateChunk empty = RichtextStateChunk::new_empty();
    ASSERT_NE(empty.as_text(), nullptr);
    EXPECT_EQ(empty.as_text()->id, IdFull(PEER_ID_MAX, 0, 0));
    EXPECT_EQ(empty.as_text()->text.start(), 0u);
    EXPECT_EQ(empty.as_text()->text.end(), 0u);
    EXPECT_EQ(empty.unicode_len(), 0);
    EXPECT_EQ(empty.utf16_len(), 0);
    EXPECT_TRUE(empty.is_empty_text());
    // Each empty chunk has a buffer of its own.
    EXPECT_FALSE(empty.as_text()->text.same_buffer(RichtextStateChunk().as_text()->text));

    AppendOnlyBytes buf;
    buf.push_str("a\xC3\xA9\xF0\x9F\x98\x80");
    RichtextStateChunk text = RichtextStateChunk::new_text(buf.slice(0, 7), IdFull(1, 5, 5));
    EXPECT_EQ(text.unicode_len(), 3);
    EXPECT_EQ(text.utf16_len(), 4);
    EXPECT_EQ(text.byte_len(), 7);
    EXPECT_EQ(text.entity_len(), 3);
    EXPECT_EQ(text.length(), 3u);

    RichtextStateChunk anchor =
        RichtextStateChunk::new_style(std::make_shared<const StyleOp>(), AnchorType::End);
    EXPECT_EQ(anchor.unicode_len(), 0);
    EXPECT_EQ(anchor.byte_len(), 0);
    EXPECT_EQ(anchor.entity_len(), 1);
    EXPECT_EQ(anchor.length(), 1u);
    EXPECT_FALSE(anchor.is_empty_text());
}

} // namespace
} // namespace kivo
