#include "kivo-internal/handler/text_update.h"
#include "kivo-internal/richtext/config.h"
#include "kivo-internal/state/richtext_state.h"
#include "text_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace kivo {
namespace {

std::vector<std::uint32_t> text_update_scalars(std::string_view s) {
    return text_update::to_scalars(s);
}
std::u32string text_update_u32(std::string_view s) {
    std::u32string out;
    for (std::uint32_t c : text_update::to_scalars(s)) {
        out.push_back(char32_t(c));
    }
    return out;
}

const ContainerIdx kTextIdx = ContainerIdx::from_raw((2u << 27) | 7);

using text_test::default_style_config;

// Builds ops and chunks over one text buffer, as a document would.
struct Doc {
    AppendOnlyBytes buffer;
    Counter counter = 0;
    Lamport lamport = 0;
    PeerID peer = 7;

    BytesSlice bytes(std::string_view text) {
        const auto start = std::uint32_t(buffer.size());
        buffer.push_str(text);
        return buffer.slice(start, std::uint32_t(buffer.size()));
    }
    std::pair<RawOp, Op> op(InnerListOp content, std::size_t atoms) {
        RawOp raw;
        raw.id = ID(peer, counter);
        raw.lamport = lamport;
        raw.container = kTextIdx;
        Op op;
        op.counter = counter;
        op.container = kTextIdx;
        op.content = InnerContent{std::move(content)};
        counter += Counter(atoms);
        lamport += Lamport(atoms);
        return {raw, op};
    }
    void insert(state::RichtextState& s, std::uint32_t pos, std::string_view text) {
        BytesSlice b = bytes(text);
        const auto chars = std::uint32_t(utf8::count_chars(text));
        auto [raw, op] = this->op(InnerListOp::InsertText{b, 0, chars, pos}, chars);
        ASSERT_TRUE(s.apply_local_op(raw, op));
    }
    void erase(state::RichtextState& s, std::int64_t pos, std::int64_t len) {
        auto [raw, op] = this->op(InnerListOp::Delete{DeleteSpanWithId{ID(peer, 0), DeleteSpan{pos, len}}},
                                  std::size_t(len < 0 ? -len : len));
        ASSERT_TRUE(s.apply_local_op(raw, op));
    }
    void mark(state::RichtextState& s, std::uint32_t start, std::uint32_t end, std::string key, KivoValue v) {
        auto flag = TextStyleInfo::from_expand(ExpandType::After);
        auto [raw, op] = this->op(
            InnerListOp::StyleStart{start, end, InternalString(key), std::move(v), flag.to_byte()}, 1);
        ASSERT_TRUE(s.apply_local_op(raw, op));
        auto [raw2, op2] = this->op(InnerListOp::StyleEnd{}, 1);
        ASSERT_TRUE(s.apply_local_op(raw2, op2));
    }
    RichtextStateChunk text_chunk(std::string_view text) {
        const auto n = Counter(utf8::count_chars(text));
        RichtextStateChunk c = RichtextStateChunk::new_text(bytes(text), IdFull(peer, counter, lamport));
        counter += n;
        lamport += Lamport(n);
        return c;
    }
    SharedStyleOp style(std::string key, KivoValue value) {
        auto s = std::make_shared<const StyleOp>(StyleOp{lamport, peer, counter, InternalString(key),
                                                         std::move(value),
                                                         TextStyleInfo::from_expand(ExpandType::After)});
        counter += 2;
        lamport += 2;
        return s;
    }
};

// Applies a text event delta to a plain string (positions in scalar values).
std::u32string apply_text(const std::u32string& base, const TextDeltaRope& delta) {
    std::u32string out;
    std::size_t i = 0;
    delta.for_each([&](const TextDeltaItem& item) {
        if (const auto* r = item.as_retain()) {
            out += base.substr(i, r->len);
            i += r->len;
        } else {
            const auto* rep = item.as_replace();
            for (std::uint32_t c : text_update_scalars(rep->value.as_str())) {
                out.push_back(char32_t(c));
            }
            i += rep->delete_;
        }
    });
    if (i < base.size()) {
        out += base.substr(i);
    }
    return out;
}

std::string dump(const TextDeltaRope& d) {
    std::string out;
    d.for_each([&](const TextDeltaItem& item) {
        if (!out.empty()) {
            out += ' ';
        }
        const TextMeta* attr = nullptr;
        if (const auto* r = item.as_retain()) {
            out += "R" + std::to_string(r->len);
            attr = &r->attr;
        } else {
            const auto* rep = item.as_replace();
            if (rep->value.len_unicode() > 0) {
                out += "I(" + std::string(rep->value.as_str()) + ")";
            }
            if (rep->delete_ > 0) {
                out += "D" + std::to_string(rep->delete_);
            }
            attr = &rep->attr;
        }
        if (!attr->styles.empty()) {
            out += "{";
            bool first = true;
            for (const auto& [k, v] : attr->styles) {
                out += (first ? "" : ",") + k + "=" + v.debug_string();
                first = false;
            }
            out += "}";
        }
    });
    return out;
}

const TextDeltaRope& text_of(const Diff& d) {
    return std::get<TextDeltaRope>(d.v);
}

std::string value_of(state::RichtextState& s) {
    return std::string(s.get_value().as_string()->as_str());
}

TEST(TextContainerState, NewStateIsEmptyAndUnloaded) {
    state::RichtextState s(kTextIdx, default_style_config());
    EXPECT_FALSE(s.is_loaded());
    EXPECT_TRUE(s.is_state_empty());
    EXPECT_EQ(s.version_id(), 0u);
    EXPECT_EQ(value_of(s), "");
    EXPECT_TRUE(s.is_loaded());
    EXPECT_TRUE(s.is_state_empty());
}

TEST(TextContainerState, LocalOpsEditTheText) {
    Doc doc;
    state::RichtextState s(kTextIdx, default_style_config());
    doc.insert(s, 0, "héllo");
    doc.insert(s, 5, " world");
    EXPECT_EQ(value_of(s), "héllo world");
    doc.erase(s, 0, 1);
    doc.erase(s, 4, -2); // backwards: removes entities 3 and 4
    EXPECT_EQ(value_of(s), "éllworld");
    doc.mark(s, 0, 2, "bold", KivoValue(true));
    EXPECT_EQ(s.version_id(), 6u);
    EXPECT_EQ(s.len_event(), 8u);
    auto delta = s.get_delta();
    ASSERT_EQ(delta.size(), 2u);
    const auto& first = std::get<TextDelta::Insert>(delta[0].v);
    EXPECT_EQ(first.insert, "él");
    ASSERT_TRUE(first.attributes.has_value());
    EXPECT_EQ(first.attributes->at("bold"), KivoValue(true));
    EXPECT_FALSE(std::get<TextDelta::Insert>(delta[1].v).attributes.has_value());
    // The whole-text diff carries the same runs.
    // Slices of the buffer that are no longer back to back stay apart.
    EXPECT_EQ(dump(text_of(s.to_diff(DocRef{}))), "I(él){bold=Bool(true)} I(l) I(world)");
}

TEST(TextContainerState, IdLookupsCountAnchorsOrNot) {
    Doc doc;
    state::RichtextState s(kTextIdx, default_style_config());
    doc.insert(s, 0, "abc");              // ids 0..2
    doc.mark(s, 1, 2, "b", KivoValue(1)); // start anchor id 3, end 4: "a<b>c"
    // "a" [start] "b" [end] "c"
    EXPECT_EQ(s.get_index_of_id(ID(7, 2)), 4u);
    EXPECT_EQ(s.get_text_index_of_id(ID(7, 2), true), 2u);
    EXPECT_EQ(s.get_index_of_id(ID(7, 3)), 1u); // the start anchor
    EXPECT_EQ(s.get_text_index_of_id(ID(7, 3), false), 1u);
    EXPECT_EQ(s.get_index_of_id(ID(8, 0)), std::nullopt);
    EXPECT_EQ(s.entity_index_to_event_index(0), 0u);
    EXPECT_EQ(s.entity_index_to_event_index(2), 1u);
}

RichtextInternalDiff diff_of(std::function<void(RichtextChunkDeltaRope&)> build) {
    RichtextInternalDiff d;
    build(d.delta);
    return d;
}

TEST(TextContainerState, DiffInsertsAfterCharactersAndAnchors) {
    Doc doc;
    state::RichtextState plain(kTextIdx, default_style_config());
    doc.insert(plain, 0, "abcdef");
    RichtextStateChunk xy = doc.text_chunk("xy");
    auto d = diff_of([&](auto& r) { r.push_retain(3).push(RichtextChunkDeltaItem::replace(xy)); });
    EXPECT_EQ(dump(text_of(plain.apply_diff_and_convert(d, {}))), "R3 I(xy)");
    EXPECT_EQ(value_of(plain), "abcxydef");

    state::RichtextState styled(kTextIdx, default_style_config());
    doc.insert(styled, 0, "abcdef");
    doc.mark(styled, 1, 4, "bold", KivoValue(true)); // a[bcd]ef: anchor at entity 1
    RichtextStateChunk uv = doc.text_chunk("uv");
    auto d2 = diff_of([&](auto& r) { r.push_retain(3).push(RichtextChunkDeltaItem::replace(uv)); });
    EXPECT_EQ(dump(text_of(styled.apply_diff_and_convert(d2, {}))), "R2 I(uv){bold=Bool(true)}");
    EXPECT_EQ(value_of(styled), "abuvcdef");
}

TEST(TextContainerState, DiffMarksAndUnmarksWithRetains) {
    Doc doc;
    state::RichtextState s(kTextIdx, default_style_config());
    doc.insert(s, 0, "abcdef");
    SharedStyleOp bold = doc.style("bold", KivoValue(true));
    auto mark = diff_of([&](auto& r) {
        r.push_retain(2)
            .push(RichtextChunkDeltaItem::replace(RichtextStateChunk::new_style(bold, AnchorType::Start)))
            .push_retain(2)
            .push(RichtextChunkDeltaItem::replace(RichtextStateChunk::new_style(bold, AnchorType::End)));
    });
    const std::uint64_t v0 = s.version_id();
    EXPECT_EQ(dump(text_of(s.apply_diff_and_convert(mark, {}))), "R2 R2{bold=Bool(true)}");
    EXPECT_EQ(s.version_id(), v0 + 2); // one for the call, one for the end anchor
    EXPECT_EQ(value_of(s), "abcdef");

    // Entities now: a b [ c d ] e f. Removing both anchors reports the
    // styled text and the run before it with bold null.
    auto unmark = diff_of([&](auto& r) { r.push_retain(2).push_delete(1).push_retain(2).push_delete(1); });
    EXPECT_EQ(dump(text_of(s.apply_diff_and_convert(unmark, {}))), "R4{bold=Null}");
    EXPECT_EQ(value_of(s), "abcdef");
    EXPECT_EQ(s.get_delta().size(), 1u);
}

TEST(TextContainerState, EmptyTextChunkChangesNothing) {
    Doc doc;
    state::RichtextState s(kTextIdx, default_style_config());
    doc.insert(s, 0, "abc");
    auto d = diff_of([&](auto& r) {
        r.push_retain(1).push(RichtextChunkDeltaItem::replace(RichtextStateChunk::new_empty(), {}, 0));
    });
    EXPECT_TRUE(text_of(s.apply_diff_and_convert(d, {})).is_empty());
    s.apply_diff(d, {});
    EXPECT_EQ(value_of(s), "abc");
}

TEST(TextContainerState, ForkAndCopy) {
    Doc doc;
    state::RichtextState s(kTextIdx, default_style_config());
    doc.insert(s, 0, "abc");
    auto other = default_style_config();
    state::RichtextState f = s.fork(Configure{other});
    EXPECT_EQ(f.version_id(), 0u);
    EXPECT_EQ(f.config.get(), other.get());
    EXPECT_EQ(f.idx, kTextIdx);
    doc.insert(f, 3, "d");
    EXPECT_EQ(value_of(f), "abcd");
    EXPECT_EQ(value_of(s), "abc");
    state::RichtextState c = s;
    EXPECT_EQ(c.version_id(), s.version_id());
    EXPECT_EQ(c.config.get(), s.config.get());
    EXPECT_EQ(value_of(c), "abc");

    // An unloaded state forks unloaded.
    RichtextStateLoader loader;
    loader.push(doc.text_chunk("xyz"));
    state::RichtextState lazy(kTextIdx, default_style_config(), false, {doc.text_chunk("xyz")});
    state::RichtextState lf = lazy.fork(Configure{other});
    EXPECT_FALSE(lf.is_loaded());
    EXPECT_FALSE(lazy.is_loaded());
    EXPECT_FALSE(lf.is_state_empty());
    EXPECT_EQ(value_of(lf), "xyz");
}

// ---- random diffs against an entity model ----

struct TextEntity {
    char32_t c = 0;     // a character, or 0 for an anchor
    int style = -1;     // anchors: the style number
    bool start = false; // anchors: start or end
};

struct TextModel {
    std::vector<TextEntity> entities;
    std::map<int, SharedStyleOp> styles;

    std::string dump() const {
        std::string out;
        for (const auto& e : entities) {
            if (e.c == 0) {
                out += (e.start ? "<" : "</") + std::to_string(e.style) + ">";
            } else {
                out += e.c < 0x80 ? std::string(1, char(e.c)) : std::string("?");
            }
        }
        return out;
    }
    std::u32string text() const {
        std::u32string out;
        for (const auto& e : entities) {
            if (e.c != 0) {
                out.push_back(e.c);
            }
        }
        return out;
    }
    // Per character, the styles over it: key -> value.
    std::vector<std::map<std::string, KivoValue>> attrs() const {
        std::vector<std::map<std::string, KivoValue>> out;
        std::map<int, bool> open;
        for (const auto& e : entities) {
            if (e.c == 0) {
                open[e.style] = e.start;
                continue;
            }
            std::map<std::string, KivoValue> a;
            for (const auto& [st, on] : open) {
                if (on) {
                    a[styles.at(st)->key.to_string()] = styles.at(st)->value;
                }
            }
            out.push_back(a);
        }
        return out;
    }
};

std::vector<std::map<std::string, KivoValue>> attrs_of_delta(const std::vector<TextDelta>& delta) {
    std::vector<std::map<std::string, KivoValue>> out;
    for (const auto& d : delta) {
        const auto& ins = std::get<TextDelta::Insert>(d.v);
        std::map<std::string, KivoValue> a;
        if (ins.attributes) {
            for (const auto& [k, v] : *ins.attributes) {
                a[k] = v;
            }
        }
        for (std::size_t i = 0; i < utf8::count_chars(ins.insert); ++i) {
            out.push_back(a);
        }
    }
    return out;
}

// Applies an event delta to per-character attributes (null removes).
std::vector<std::map<std::string, KivoValue>>
apply_attrs(const std::vector<std::map<std::string, KivoValue>>& base, const TextDeltaRope& delta) {
    std::vector<std::map<std::string, KivoValue>> out;
    std::size_t i = 0;
    const auto with = [](std::map<std::string, KivoValue> a, const TextMeta& m) {
        for (const auto& [k, v] : m.styles) {
            if (v.is_null()) {
                a.erase(k);
            } else {
                a[k] = v;
            }
        }
        return a;
    };
    delta.for_each([&](const TextDeltaItem& item) {
        if (const auto* r = item.as_retain()) {
            for (std::uint64_t k = 0; k < r->len; ++k, ++i) {
                out.push_back(with(base.at(i), r->attr));
            }
        } else {
            const auto* rep = item.as_replace();
            for (std::size_t k = 0; k < rep->value.len_unicode(); ++k) {
                out.push_back(with({}, rep->attr));
            }
            i += rep->delete_;
        }
    });
    for (; i < base.size(); ++i) {
        out.push_back(base[i]);
    }
    return out;
}

TEST(TextContainerState, RandomDiffsMatchTheModelAndTheirEvents) {
    const char* fixed = std::getenv("KIVO_TEST_SEED");
    const unsigned seed = fixed ? unsigned(std::stoul(fixed)) : std::random_device{}();
    std::mt19937 rng(seed);
    const std::u32string alphabet = U"abcé😀";
    for (int round = 0; round < 40; ++round) {
        Doc doc;
        TextModel model;
        state::RichtextState quiet(kTextIdx, default_style_config());
        state::RichtextState loud(kTextIdx, default_style_config());
        int next_style = 0;
        for (int step = 0; step < 12; ++step) {
            RichtextInternalDiff diff;
            std::vector<TextEntity> next;
            std::size_t i = 0;
            const std::size_t n = model.entities.size();
            // A new style goes around a stretch of old entities.
            std::optional<std::pair<std::size_t, std::size_t>> new_style;
            if (n > 0 && rng() % 3 == 0) {
                const std::size_t a = rng() % n;
                new_style = std::pair{a, a + rng() % (n - a + 1)};
            }
            // An existing style loses both anchors.
            std::optional<int> removed;
            if (!model.styles.empty() && rng() % 4 == 0) {
                auto it = model.styles.begin();
                std::advance(it, rng() % model.styles.size());
                removed = it->first;
            }
            SharedStyleOp style;
            const int style_no = next_style;
            if (new_style) {
                style = doc.style("k" + std::to_string(style_no % 3), KivoValue(std::int64_t(rng() % 5)));
                ++next_style;
            }
            const auto put = [&](RichtextStateChunk chunk, TextEntity e) {
                diff.delta.push(RichtextChunkDeltaItem::replace(std::move(chunk)));
                next.push_back(e);
            };
            bool placed_start = false;
            bool placed_end = false;
            while (i <= n) {
                if (new_style && !placed_start && new_style->first == i) {
                    put(RichtextStateChunk::new_style(style, AnchorType::Start),
                        TextEntity{0, style_no, true});
                    placed_start = true;
                }
                if (new_style && !placed_end && new_style->second == i) {
                    put(RichtextStateChunk::new_style(style, AnchorType::End),
                        TextEntity{0, style_no, false});
                    placed_end = true;
                }
                if (i == n) {
                    break;
                }
                const TextEntity& e = model.entities[i];
                if (e.c == 0) {
                    if (removed && e.style == *removed) {
                        diff.delta.push_delete(1);
                    } else {
                        diff.delta.push_retain(1);
                        next.push_back(e);
                    }
                    ++i;
                    continue;
                }
                switch (rng() % 6) {
                case 0: { // delete a run of characters
                    // Never past a place where a new anchor goes.
                    std::size_t limit = 3;
                    if (new_style && !placed_start && new_style->first > i) {
                        limit = std::min(limit, new_style->first - i);
                    }
                    if (new_style && !placed_end && new_style->second > i) {
                        limit = std::min(limit, new_style->second - i);
                    }
                    std::size_t k = 0;
                    while (i + k < n && k < limit && model.entities[i + k].c != 0) {
                        ++k;
                    }
                    diff.delta.push_delete(k);
                    i += k;
                    break;
                }
                case 1: { // insert before this character
                    std::u32string s(1 + rng() % 3, U'a');
                    for (auto& c : s) {
                        c = alphabet[rng() % alphabet.size()];
                    }
                    std::string utf8;
                    for (char32_t c : s) {
                        utf8 += std::string(c == U'é' ? "é" : c == U'😀' ? "😀" : std::string(1, char(c)));
                    }
                    RichtextStateChunk chunk = doc.text_chunk(utf8);
                    diff.delta.push(RichtextChunkDeltaItem::replace(std::move(chunk)));
                    for (char32_t c : s) {
                        next.push_back(TextEntity{c});
                    }
                    break;
                }
                default:
                    diff.delta.push_retain(1);
                    next.push_back(e);
                    ++i;
                }
            }
            if (rng() % 2 == 0) {
                RichtextStateChunk chunk = doc.text_chunk("z");
                diff.delta.push(RichtextChunkDeltaItem::replace(std::move(chunk)));
                next.push_back(TextEntity{U'z'});
            }
            const std::u32string old_text = model.text();
            const auto old_attrs = model.attrs();
            model.entities = next;
            if (removed) {
                model.styles.erase(*removed);
            }
            if (new_style) {
                model.styles[style_no] = style;
            }
            // Distinct styles may share a key; the model then cannot tell
            // the winner, so compare attributes only without shared keys.
            std::set<std::string> keys;
            bool shared_key = false;
            for (const auto& [no, st] : model.styles) {
                shared_key |= !keys.insert(st->key.to_string()).second;
            }

            quiet.apply_diff(diff, {});
            Diff event = loud.apply_diff_and_convert(diff, {});
            const std::u32string expect = model.text();
            ASSERT_EQ(text_update_u32(value_of(quiet)), expect) << "seed " << seed << " round " << round;
            ASSERT_EQ(text_update_u32(value_of(loud)), expect) << "seed " << seed << " round " << round;
            ASSERT_EQ(apply_text(old_text, text_of(event)), expect)
                << "seed " << seed << " round " << round << " step " << step << " " << dump(text_of(event));
            if (!shared_key) {
                ASSERT_EQ(attrs_of_delta(loud.get_delta()), model.attrs())
                    << "seed " << seed << " round " << round << " step " << step << "\nmodel " << model.dump()
                    << "\nrope " << loud.rope().to_string();
                ASSERT_EQ(apply_attrs(old_attrs, text_of(event)), model.attrs())
                    << "seed " << seed << " round " << round << " step " << step << " "
                    << dump(text_of(event));
            }
        }
    }
}

} // namespace
} // namespace kivo
