#include "kivo-internal/richtext/richtext_state.h"

#include "kivo-internal/richtext/config.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace kivo {
namespace {

// Builds ropes over one append-only buffer, as the shared arena does.
class Typist {
public:
    AppendOnlyBytes buffer;
    Lamport lamport = 0;
    std::map<PeerID, Counter> counters;

    std::pair<BytesSlice, IdFull> text(const std::string& s, PeerID peer = 1) {
        const auto start = std::uint32_t(buffer.size());
        buffer.push_str(s);
        Counter& c = counters[peer];
        const IdFull id(peer, c, lamport);
        const auto n = std::uint32_t(utf8::count_chars(s));
        c += Counter(n);
        lamport += n;
        return {buffer.slice(start, std::uint32_t(buffer.size())), id};
    }
    void type(RichtextState& rope, std::uint64_t pos, const std::string& s, PeerID peer = 1,
              PosType unit = PosType::Unicode) {
        const auto at = rope.text_insert_position(pos, unit);
        auto [slice, id] = text(s, peer);
        (void)rope.insert_text_at_entity(at.entity_index, slice, id);
    }
    SharedStyleOp style(const std::string& key, KivoValue value = KivoValue(true), PeerID peer = 1) {
        auto op = std::make_shared<StyleOp>();
        op->key = InternalString(key);
        op->value = std::move(value);
        op->peer = peer;
        op->lamport = lamport++;
        op->cnt = counters[peer]++;
        op->info = *StyleConfigMap::default_rich_text_config().get_style_flag(key);
        return op;
    }
};

TEST(RichtextState, EmptyRope) {
    RichtextState rope;
    EXPECT_TRUE(rope.is_empty());
    for (PosType u : {PosType::Bytes, PosType::Unicode, PosType::Utf16, PosType::Event, PosType::Entity}) {
        EXPECT_EQ(rope.len(u), 0u);
    }
    EXPECT_EQ(rope.get_richtext_value(), KivoValue(std::vector<KivoValue>{}));
    EXPECT_TRUE(rope.iter().empty());
    EXPECT_EQ(rope.to_string(), "");
    EXPECT_EQ(rope.debug_stats(), "rope_nodes: 1, style_nodes: 0, text_len: 0\n");
    EXPECT_EQ(rope.text_insert_position(0, PosType::Unicode).entity_index, 0u);
    EXPECT_FALSE(rope.text_insert_position(0, PosType::Unicode).cursor.has_value());
    EXPECT_TRUE(rope.delta_of_range(0, 0, PosType::Unicode)->empty());
    const auto err = rope.delta_of_range(0, 1, PosType::Unicode);
    ASSERT_FALSE(err.has_value());
    ASSERT_NE(err.error().as<KivoError::OutOfBound>(), nullptr);
    EXPECT_EQ(err.error().as<KivoError::OutOfBound>()->pos, 1u);
    EXPECT_EQ(err.error().as<KivoError::OutOfBound>()->len, 0u);
    EXPECT_EQ(rope.index_to_event_index(0, PosType::Bytes), 0u);
}

TEST(RichtextState, MarkedSecondCharacterUnitsAndEventIndexes) {
    Typist t;
    RichtextState rope;
    t.type(rope, 0, "ab");
    rope.mark_with_entity_index(1, 2, t.style("bold"));
    EXPECT_EQ(rope.len_entity(), 4u);
    EXPECT_EQ(rope.len_unicode(), 2u);
    EXPECT_EQ(rope.len_event(), 2u);
    EXPECT_EQ(rope.len_utf16(), 2u);
    EXPECT_EQ(rope.len_utf8(), 2u);
    EXPECT_EQ(rope.entity_index_to_event_index(1), 1u);
    EXPECT_EQ(rope.entity_index_to_event_index(2), 1u);
    EXPECT_EQ(rope.entity_index_to_event_index(4), 2u);
    ContinuousIndexConverter conv(rope);
    EXPECT_EQ(conv.convert_entity_index_to_event_index(1), 1u);
    EXPECT_EQ(conv.convert_entity_index_to_event_index(1), 1u);
    EXPECT_EQ(conv.convert_entity_index_to_event_index(2), 1u);
    EXPECT_EQ(conv.convert_entity_index_to_event_index(3), 2u);
    EXPECT_EQ(conv.convert_entity_index_to_event_index(4), 2u);
    rope.check();
}

TEST(RichtextState, AstralCharacterCountsInEveryUnit) {
    Typist t;
    RichtextState rope;
    t.type(rope, 0,
           "a\xF0\x9F\x98\x80"
           "b");
    EXPECT_EQ(rope.len_utf8(), 6u);
    EXPECT_EQ(rope.len_utf16(), 4u);
    EXPECT_EQ(rope.len_unicode(), 3u);
    EXPECT_EQ(rope.len_entity(), 3u);
    const RichtextStateChunk& chunk = rope.tree().get_elem(*rope.tree().first_leaf());
    EXPECT_EQ(chunk.unit_offset_to_entity(PosType::Utf16, 2), std::nullopt);
    EXPECT_EQ(chunk.unit_offset_to_entity(PosType::Utf16, 3), 2u);
    EXPECT_EQ(chunk.unit_offset_to_entity(PosType::Bytes, 3), std::nullopt);
    EXPECT_EQ(chunk.unit_offset_to_entity(PosType::Bytes, 5), 2u);
    EXPECT_EQ(chunk.unit_offset_to_entity(PosType::Bytes, 6), 3u);
    EXPECT_EQ(chunk.unit_offset_to_entity(PosType::Bytes, 7), std::nullopt);
    EXPECT_EQ(chunk.unit_offset_to_entity(PosType::Event, 3), std::nullopt);
    EXPECT_EQ(chunk.entity_offset_to_unit(PosType::Bytes, 2), 5u);
    EXPECT_EQ(chunk.entity_offset_to_unit(PosType::Utf16, 2), 3u);
    // Inside the surrogate pair or the UTF-8 sequence: the character's start.
    EXPECT_EQ(rope.index_to_event_index(2, PosType::Utf16), 1u);
    EXPECT_EQ(rope.index_to_event_index(3, PosType::Bytes), 1u);
    EXPECT_EQ(rope.index_to_event_index(5, PosType::Bytes), 2u);
    EXPECT_EQ(rope.char_at_unicode(1), U'\U0001F600');
    EXPECT_EQ(rope.char_at_unicode(2), U'b');
}

TEST(RichtextState, TypingMergesChunksOfOnePeer) {
    Typist t;
    RichtextState rope;
    for (int i = 0; i < 20; ++i) {
        t.type(rope, rope.len_unicode(), "x");
    }
    EXPECT_EQ(rope.tree().leaf_len(), 1u);
    EXPECT_TRUE(rope.has_cache());
    // Another peer, or a gap in the counters, keeps chunks apart.
    t.type(rope, rope.len_unicode(), "y", 2);
    EXPECT_EQ(rope.tree().leaf_len(), 2u);
    t.counters[1] += 5;
    t.type(rope, rope.len_unicode(), "z", 1);
    EXPECT_EQ(rope.tree().leaf_len(), 3u);
    EXPECT_EQ(rope.to_string(), std::string(20, 'x') + "yz");
}

TEST(RichtextState, CacheHitAfterTypingMissAfterDelete) {
    Typist t;
    RichtextState rope;
    t.type(rope, 0, "hello");
    EXPECT_TRUE(rope.lookup_cache(5, PosType::Unicode).has_value());
    EXPECT_TRUE(rope.has_cache());
    (void)rope.drain_by_entity_index(0, 1);
    EXPECT_FALSE(rope.has_cache());
    EXPECT_FALSE(rope.lookup_cache(4, PosType::Unicode).has_value());
    t.type(rope, 4, "!");
    EXPECT_EQ(rope.to_string(), "ello!");
    rope.mark_with_entity_index(0, 1, t.style("bold"));
    EXPECT_FALSE(rope.has_cache());
}

// Table of the text-insert rule: initial text, marks (key, entity start,
// end), the unicode position typed at and the entity index expected.
struct InsertRuleCase {
    const char* name;
    std::string text;
    std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>> marks;
    std::uint64_t pos;
    std::uint64_t expected;
};

TEST(RichtextState, TextInsertRuleTable) {
    const std::vector<InsertRuleCase> cases = {
        {"after bold end goes inside", "ab", {{"bold", 1, 2}}, 2, 3},
        {"before bold start stays outside", "ab", {{"bold", 1, 2}}, 1, 1},
        {"after link end goes outside", "ab", {{"link", 1, 2}}, 2, 4},
        {"bold end then italic start", "abc", {{"bold", 1, 2}, {"italic", 4, 5}}, 2, 3},
        {"link end passed, italic start stops", "abc", {{"link", 1, 2}, {"italic", 4, 5}}, 2, 4},
        {"start of text before a start anchor", "ab", {{"bold", 0, 2}}, 0, 0},
        {"end of text after a non-expanding end", "ab", {{"link", 0, 2}}, 2, 4},
    };
    for (const auto& c : cases) {
        Typist t;
        RichtextState rope;
        t.type(rope, 0, c.text);
        for (const auto& [key, s, e] : c.marks) {
            rope.mark_with_entity_index(s, e, t.style(key));
        }
        EXPECT_EQ(rope.text_insert_position(c.pos, PosType::Unicode).entity_index, c.expected) << c.name;
        EXPECT_EQ(rope.text_insert_position(c.pos, PosType::Utf16).entity_index, c.expected) << c.name;
        EXPECT_EQ(rope.text_insert_position(c.pos, PosType::Bytes).entity_index, c.expected) << c.name;
    }
}

TEST(RichtextState, MarkCoversAnchorsAndText) {
    Typist t;
    RichtextState rope;
    t.type(rope, 0, "abc");
    rope.mark_with_entity_index(0, 3, t.style("bold"));
    EXPECT_EQ(rope.len_entity(), 5u);
    const auto runs = rope.style_ranges()->iter();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].start, 0u);
    EXPECT_EQ(runs[0].end, 5u);
}

TEST(RichtextState, DeletingEndAnchorReportsLostStyle) {
    Typist t;
    RichtextState rope;
    t.type(rope, 0, "abc");
    rope.mark_with_entity_index(0, 3, t.style("bold")); // S a b c E
    RichtextState copy = rope;
    const auto s = rope.drain_by_entity_index(4, 1);
    EXPECT_TRUE(s.style_changed);
    EXPECT_EQ(s.changed_start, 0u);
    EXPECT_EQ(s.changed_end, 4u);
    EXPECT_EQ(s.changed_event_end, 3u);
    EXPECT_EQ(s.event_start, 3u);
    EXPECT_EQ(s.event_end, 3u);
    EXPECT_EQ(rope.get_richtext_value(), KivoValue::list({KivoValue::map({{"insert", "abc"}})}));
    // The whole mark with its text: nothing left to report.
    const auto all = copy.drain_by_entity_index(0, 5);
    EXPECT_FALSE(all.style_changed);
    EXPECT_EQ(all.event_start, 0u);
    EXPECT_EQ(all.event_end, 3u);
    EXPECT_TRUE(copy.is_empty());
}

TEST(RichtextState, DeletingEndAnchorAfterUnstyledText) {
    Typist t;
    RichtextState rope;
    t.type(rope, 0, "abcd");
    rope.mark_with_entity_index(2, 4, t.style("bold")); // a b S c d E
    RichtextState copy = rope;
    const auto s = rope.drain_by_entity_index(5, 1);
    EXPECT_TRUE(s.style_changed);
    EXPECT_EQ(s.changed_start, 0u);
    EXPECT_EQ(s.changed_end, 5u);
    const auto both = copy.drain_by_entity_index(2, 4);
    EXPECT_TRUE(both.style_changed);
    EXPECT_EQ(both.changed_start, 0u);
    EXPECT_EQ(both.changed_end, 2u);
    EXPECT_EQ(copy.to_string(), "ab");
}

TEST(RichtextState, DeleteInsideChunkInPlace) {
    Typist t;
    RichtextState rope;
    t.type(rope, 0, "abcdefgh");
    const auto s = rope.drain_by_entity_index(3, 1);
    EXPECT_EQ(s.event_start, 3u);
    EXPECT_EQ(s.event_end, 4u);
    EXPECT_EQ(rope.to_string(), "abcefgh");
    EXPECT_EQ(rope.tree().leaf_len(), 2u);
    rope.check();
}

TEST(RichtextState, RichtextValueTable) {
    Typist t;
    {
        RichtextState rope;
        t.type(rope, 0, "Hello world");
        rope.mark_with_entity_index(6, 11, t.style("bold"));
        EXPECT_EQ(rope.get_richtext_value(),
                  KivoValue::list({KivoValue::map({{"insert", "Hello "}}),
                                   KivoValue::map({{"insert", "world"},
                                                   {"attributes", KivoValue::map({{"bold", true}})}})}));
        // Unmarking merges the runs back.
        auto unmark = t.style("bold", KivoValue());
        rope.mark_with_entity_index(7, 12, unmark);
        EXPECT_EQ(rope.get_richtext_value(), KivoValue::list({KivoValue::map({{"insert", "Hello world"}})}));
    }
    {
        // Two peers with equal styles make one map.
        RichtextState rope;
        t.type(rope, 0, "ab", 1);
        t.type(rope, 2, "cd", 2);
        EXPECT_EQ(rope.tree().leaf_len(), 2u);
        EXPECT_EQ(rope.get_richtext_value(), KivoValue::list({KivoValue::map({{"insert", "abcd"}})}));
    }
    {
        // Bold, plain, italic: three maps, the middle without attributes.
        RichtextState rope;
        t.type(rope, 0, "aabbcc");
        rope.mark_with_entity_index(0, 2, t.style("bold"));
        rope.mark_with_entity_index(6, 8, t.style("italic"));
        const auto items = rope.iter();
        ASSERT_EQ(items.size(), 3u);
        EXPECT_TRUE(items[1].meta.empty());
        EXPECT_EQ(
            rope.get_richtext_value(),
            KivoValue::list(
                {KivoValue::map({{"insert", "aa"}, {"attributes", KivoValue::map({{"bold", true}})}}),
                 KivoValue::map({{"insert", "bb"}}),
                 KivoValue::map({{"insert", "cc"}, {"attributes", KivoValue::map({{"italic", true}})}})}));
    }
}

TEST(RichtextState, DeltaOfRangeAcrossBoldEnd) {
    Typist t;
    RichtextState rope;
    t.type(rope, 0, "abcd");
    rope.mark_with_entity_index(0, 2, t.style("bold"));
    const auto delta = rope.delta_of_range(1, 3, PosType::Unicode);
    ASSERT_TRUE(delta.has_value());
    ASSERT_EQ(delta->size(), 2u);
    EXPECT_EQ((*delta)[0].text, "b");
    EXPECT_EQ((*delta)[0].meta.styles.count("bold"), 1u);
    EXPECT_EQ((*delta)[1].text, "c");
    EXPECT_TRUE((*delta)[1].meta.empty());
    EXPECT_TRUE(
        rope.delta_of_range(2, 1, PosType::Unicode).error().is<KivoError::EndIndexLessThanStartIndex>());
    const auto past = rope.delta_of_range(0, 5, PosType::Unicode);
    EXPECT_EQ(past.error().as<KivoError::OutOfBound>()->pos, 5u);
    EXPECT_EQ(past.error().as<KivoError::OutOfBound>()->len, 4u);
}

TEST(RichtextState, SliceAndEntityRanges) {
    Typist t;
    RichtextState rope;
    t.type(rope, 0, "abc");
    rope.mark_with_entity_index(1, 2, t.style("bold")); // a S b E c
    EXPECT_EQ(*rope.slice_text_by_event(0, 0), "");
    EXPECT_EQ(*rope.slice_text_by_event(1, 2), "bc");
    const auto err = rope.slice_text_by_event(3, 1);
    ASSERT_FALSE(err.has_value());
    EXPECT_EQ(err.error().as<KivoError::OutOfBound>()->pos, 4u);
    EXPECT_EQ(err.error().as<KivoError::OutOfBound>()->len, 3u);
    EXPECT_TRUE(err.error().as<KivoError::OutOfBound>()->info.starts_with("Position: "));

    const auto ranges = rope.text_entity_ranges(0, 2, PosType::Unicode);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], (TextEntityRange{ID(1, 0), 0, 1, 1}));
    EXPECT_EQ(ranges[1], (TextEntityRange{ID(1, 1), 2, 3, 1}));
    EXPECT_TRUE(rope.text_entity_ranges(0, 4, PosType::Unicode).empty());
    EXPECT_EQ(rope.char_id_at(2, PosType::Unicode), ID(1, 2));
    EXPECT_EQ(rope.char_id_at(3, PosType::Unicode), std::nullopt);
}

// ---- randomized against a per-entity model ----

struct ModelEntity {
    std::string ch;       // empty for an anchor
    ID id;                // of a character
    SharedStyleOp anchor; // of an anchor
    AnchorType type = AnchorType::Start;
    std::set<const StyleOp*> styles;
};

class Model {
public:
    std::vector<ModelEntity> e;

    std::string text() const {
        std::string s;
        for (const auto& x : e) {
            s += x.ch;
        }
        return s;
    }
    std::uint64_t len(PosType unit) const {
        std::uint64_t n = 0;
        for (const auto& x : e) {
            n += weight(x, unit);
        }
        return n;
    }
    static std::uint64_t weight(const ModelEntity& x, PosType unit) {
        if (x.ch.empty()) {
            return unit == PosType::Entity ? 1 : 0;
        }
        switch (unit) {
        case PosType::Bytes:
            return x.ch.size();
        case PosType::Utf16:
            return x.ch.size() == 4 ? 2 : 1;
        default:
            return 1;
        }
    }
    std::uint64_t insert_position(std::uint64_t pos) const {
        std::size_t i = 0;
        if (pos > 0) {
            std::uint64_t seen = 0;
            for (; i < e.size(); ++i) {
                if (!e[i].ch.empty() && ++seen == pos) {
                    break;
                }
            }
            ++i;
        }
        while (i < e.size() && e[i].ch.empty()) {
            if (e[i].type == AnchorType::Start || e[i].anchor->info.expand_after()) {
                break;
            }
            ++i;
        }
        return i;
    }
    std::set<const StyleOp*> shared(std::size_t i) const {
        if (i == 0 || i >= e.size()) {
            return {};
        }
        std::set<const StyleOp*> out;
        for (const StyleOp* op : e[i - 1].styles) {
            if (e[i].styles.count(op) > 0) {
                out.insert(op);
            }
        }
        return out;
    }
    void insert(std::size_t i, ModelEntity x) {
        x.styles = shared(i);
        e.insert(e.begin() + std::ptrdiff_t(i), std::move(x));
    }
    void mark(std::size_t s, std::size_t end, const SharedStyleOp& op) {
        insert(end, ModelEntity{"", {}, op, AnchorType::End, {}});
        insert(s, ModelEntity{"", {}, op, AnchorType::Start, {}});
        for (std::size_t i = s; i < end + 2; ++i) {
            e[i].styles.insert(op.get());
        }
    }
    void remove(std::size_t pos, std::size_t n) {
        for (std::size_t i = pos; i < pos + n; ++i) {
            if (e[i].ch.empty() && e[i].type == AnchorType::End) {
                const StyleOp* op = e[i].anchor.get();
                for (std::size_t k = i + 1; k-- > 0;) {
                    if (e[k].styles.erase(op) == 0) {
                        break;
                    }
                }
            }
        }
        e.erase(e.begin() + std::ptrdiff_t(pos), e.begin() + std::ptrdiff_t(pos + n));
    }
    // The op in force per key of an entity.
    std::map<std::string, KivoValue> winners(std::size_t i) const {
        std::map<std::string, const StyleOp*> best;
        for (const StyleOp* op : e[i].styles) {
            auto& b = best[op->key.to_string()];
            if (b == nullptr || std::pair(op->lamport, op->peer) > std::pair(b->lamport, b->peer)) {
                b = op;
            }
        }
        std::map<std::string, KivoValue> out;
        for (const auto& [k, op] : best) {
            out.emplace(k, op->value);
        }
        return out;
    }
    KivoValue richtext_value() const {
        std::vector<KivoValue> list;
        std::optional<KivoMapValue::Map> prev;
        std::string pending;
        auto flush = [&] {
            if (prev) {
                KivoMapValue::Map m{{"insert", KivoValue(pending)}};
                if (!prev->empty()) {
                    m.emplace("attributes", KivoValue(*prev));
                }
                list.emplace_back(KivoValue(std::move(m)));
            }
        };
        for (std::size_t i = 0; i < e.size(); ++i) {
            if (e[i].ch.empty()) {
                continue;
            }
            KivoMapValue::Map attrs;
            for (const auto& [k, v] : winners(i)) {
                if (!v.is_null()) {
                    attrs.emplace(k, v);
                }
            }
            if (prev && *prev == attrs) {
                pending += e[i].ch;
                continue;
            }
            flush();
            prev = attrs;
            pending = e[i].ch;
        }
        flush();
        return KivoValue(std::move(list));
    }
};

const std::vector<std::string> kAlphabet = {"a", "b", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80"};

void compare(const RichtextState& rope, const Model& m, std::mt19937& rng, unsigned seed, int step) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
    ASSERT_EQ(rope.to_string(), m.text());
    for (PosType u : {PosType::Bytes, PosType::Unicode, PosType::Utf16, PosType::Event, PosType::Entity}) {
        ASSERT_EQ(rope.len(u), m.len(u)) << u;
    }
    rope.check();
    // Event index of every entity position, and each character's styles and id.
    ContinuousIndexConverter conv(rope);
    std::uint64_t event = 0;
    for (std::size_t i = 0; i <= m.e.size(); ++i) {
        ASSERT_EQ(rope.entity_index_to_event_index(i), event) << "entity " << i;
        if (!rope.is_empty()) {
            ASSERT_EQ(conv.convert_entity_index_to_event_index(i), event) << "entity " << i;
        }
        if (i == m.e.size()) {
            break;
        }
        const auto pieces = rope.iter_entity_range(i, i + 1);
        ASSERT_EQ(pieces.size(), 1u);
        std::set<const StyleOp*> got;
        for (const auto& [key, set] : *pieces[0].styles) {
            for (const auto& op : set) {
                got.insert(op.get());
            }
        }
        ASSERT_EQ(got, m.e[i].styles) << "styles of entity " << i;
        event += m.e[i].ch.empty() ? 0 : 1;
    }
    ASSERT_EQ(rope.get_richtext_value(), m.richtext_value());
    // A few ranges through the lookups.
    const std::uint64_t n = m.len(PosType::Unicode);
    for (int k = 0; k < 3 && n > 0; ++k) {
        const std::uint64_t a = rng() % (n + 1);
        const std::uint64_t len = rng() % (n - a + 1);
        std::string expect;
        std::uint64_t seen = 0;
        std::vector<TextEntityRange> ranges;
        for (std::size_t i = 0; i < m.e.size(); ++i) {
            if (m.e[i].ch.empty()) {
                continue;
            }
            if (seen >= a && seen < a + len) {
                expect += m.e[i].ch;
                if (!ranges.empty() && ranges.back().entity_end == i &&
                    ranges.back().id.peer == m.e[i].id.peer &&
                    ranges.back().id.counter + Counter(ranges.back().event_len) == m.e[i].id.counter) {
                    ranges.back().entity_end++;
                    ranges.back().event_len++;
                } else {
                    ranges.push_back(TextEntityRange{m.e[i].id, i, i + 1, 1});
                }
            }
            ++seen;
        }
        ASSERT_EQ(*rope.slice_text_by_event(a, len), expect);
        ASSERT_EQ(rope.text_entity_ranges(a, len, PosType::Unicode), ranges);
        const auto delta = rope.delta_of_range(a, a + len, PosType::Unicode);
        ASSERT_TRUE(delta.has_value());
        std::string joined;
        for (const auto& item : *delta) {
            joined += item.text;
        }
        ASSERT_EQ(joined, expect);
    }
}

TEST(RichtextState, RandomEditsAgainstModel) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed);
        Typist t;
        RichtextState rope;
        Model m;
        const std::vector<std::string> keys = {"bold", "link", "italic", "comment:x"};
        for (int step = 0; step < 160; ++step) {
            const unsigned op = rng() % 10;
            const std::uint64_t n = m.len(PosType::Unicode);
            if (op < 5 || m.e.empty()) {
                const std::uint64_t pos = rng() % (n + 1);
                std::string s;
                std::vector<std::string> chars;
                for (unsigned k = 0, c = 1 + rng() % 4; k < c; ++k) {
                    chars.push_back(kAlphabet[rng() % kAlphabet.size()]);
                    s += chars.back();
                }
                const PeerID peer = 1 + rng() % 2;
                // The same position in a unit picked at random.
                PosType unit = PosType::Unicode;
                std::uint64_t upos = pos;
                if (rng() % 2 == 0) {
                    unit = rng() % 2 ? PosType::Utf16 : PosType::Bytes;
                    upos = 0;
                    std::uint64_t seen = 0;
                    for (const auto& x : m.e) {
                        if (seen == pos) {
                            break;
                        }
                        if (!x.ch.empty()) {
                            ++seen;
                            upos += Model::weight(x, unit);
                        }
                    }
                }
                const auto at = rope.text_insert_position(upos, unit);
                const std::uint64_t expected = m.insert_position(pos);
                ASSERT_EQ(at.entity_index, expected) << "seed " << seed << " step " << step;
                auto [slice, id] = t.text(s, peer);
                (void)rope.insert_text_at_entity(at.entity_index, slice, id);
                for (std::size_t k = 0; k < chars.size(); ++k) {
                    m.insert(
                        expected + k,
                        ModelEntity{
                            chars[k], ID(id.peer, id.counter + Counter(k)), nullptr, AnchorType::Start, {}});
                }
            } else if (op < 8) {
                const std::uint64_t total = m.e.size();
                const std::uint64_t pos = rng() % total;
                const std::uint64_t len = 1 + rng() % std::min<std::uint64_t>(4, total - pos);
                (void)rope.drain_by_entity_index(pos, len);
                m.remove(pos, len);
            } else {
                const std::uint64_t total = m.e.size();
                const std::uint64_t a = rng() % total;
                const std::uint64_t b = a + 1 + rng() % (total - a);
                const auto style = t.style(keys[rng() % keys.size()],
                                           rng() % 4 == 0 ? KivoValue() : KivoValue(true), 1 + rng() % 2);
                rope.mark_with_entity_index(a, std::min(b, total), style);
                m.mark(a, std::min(b, total), style);
            }
            compare(rope, m, rng, seed, step);
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

} // namespace
} // namespace kivo
