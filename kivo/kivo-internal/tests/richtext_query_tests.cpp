#include "kivo-internal/richtext/richtext_query.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kivo {
namespace {

// One entity of the per-character model: a character or a style anchor.
struct Entity {
    std::string text; // empty for an anchor
    bool anchor() const { return text.empty(); }
    std::uint64_t bytes() const { return text.size(); }
    std::uint64_t utf16() const { return text.size() == 4 ? 2 : anchor() ? 0 : 1; }
    std::uint64_t unicode() const { return anchor() ? 0 : 1; }
};

class RichtextTreeFixture {
public:
    // Room for every test's text, so that consecutive chunks share one
    // buffer and can merge.
    AppendOnlyBytes buffer = AppendOnlyBytes::with_capacity(1 << 16);
    RichtextTree tree;
    std::vector<Entity> model;
    Counter next_counter = 0;

    RichtextStateChunk make_text(const std::string& text, PeerID peer) {
        const auto start = std::uint32_t(buffer.size());
        buffer.push_str(text);
        auto chunk = RichtextStateChunk::new_text(buffer.slice(start, std::uint32_t(buffer.size())),
                                                  IdFull(peer, next_counter, Lamport(next_counter)));
        next_counter += chunk.unicode_len();
        return chunk;
    }
    void push_text(const std::vector<std::string>& chars, PeerID peer = 1) {
        std::string s;
        for (const auto& c : chars) {
            s += c;
            model.push_back(Entity{c});
        }
        tree.push(make_text(s, peer));
    }
    void push_anchor() {
        tree.push(RichtextStateChunk::new_style(std::make_shared<const StyleOp>(), AnchorType::Start));
        model.push_back(Entity{});
    }

    // Entity position of a cursor: the elements before its leaf plus its offset.
    std::uint64_t global(const btree::Cursor& cursor) const {
        std::uint64_t pos = 0;
        for (auto leaf = tree.first_leaf(); leaf; leaf = tree.next_leaf(*leaf)) {
            if (*leaf == cursor.leaf) {
                return pos + cursor.offset;
            }
            pos += tree.get_elem(*leaf).rle_len();
        }
        ADD_FAILURE() << "cursor leaf not in tree";
        return 0;
    }
};

const std::vector<std::string> kChars = {"a", "b", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80"};

// Entity index of the character that holds unit `target` of a measure, or
// the entity count when the target lies at the end.
template <class Units>
std::uint64_t model_entity_at(const std::vector<Entity>& model, std::uint64_t target, Units&& units) {
    std::uint64_t used = 0;
    for (std::size_t i = 0; i < model.size(); ++i) {
        const std::uint64_t n = units(model[i]);
        if (n > 0 && target < used + n) {
            return i;
        }
        used += n;
    }
    return model.size();
}

template <class M, class Units>
void check_measure(RichtextTreeFixture& f, Units&& units, const std::string& label, unsigned seed) {
    std::uint64_t total = 0;
    for (const auto& e : f.model) {
        total += units(e);
    }
    for (std::uint64_t target = 0; target <= total; ++target) {
        SCOPED_TRACE(label + " target=" + std::to_string(target) + " seed=" + std::to_string(seed));
        const auto [r, q] = f.tree.query<IndexQuery<M>>(target);
        ASSERT_TRUE(r.has_value());
        const std::uint64_t expect = model_entity_at(f.model, target, units);
        EXPECT_EQ(f.global(r->cursor), expect);
        EXPECT_EQ(r->found, target < total);

        const auto [r2, q2] = f.tree.query<IndexQueryWithEntityIndex<M>>(target);
        ASSERT_TRUE(r2.has_value());
        EXPECT_EQ(r2->cursor, r->cursor);
        if (r2->found) {
            EXPECT_EQ(q2.entity_index, expect);
        }
    }
}

void check_all(RichtextTreeFixture& f, unsigned seed) {
    f.tree.check();
    check_measure<ByteQueryT>(
        f, [](const Entity& e) { return e.bytes(); }, "bytes", seed);
    check_measure<Utf16QueryT>(
        f, [](const Entity& e) { return e.utf16(); }, "utf16", seed);
    check_measure<UnicodeQueryT>(
        f, [](const Entity& e) { return e.unicode(); }, "unicode", seed);
    check_measure<EntityQueryT>(
        f, [](const Entity&) { return std::uint64_t(1); }, "entity", seed);

    std::uint64_t chars = 0;
    for (std::uint64_t target = 0; target <= f.model.size(); ++target) {
        SCOPED_TRACE("event target=" + std::to_string(target) + " seed=" + std::to_string(seed));
        const auto [r, q] = f.tree.query<EntityIndexQueryWithEventIndex>(target);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(f.global(r->cursor), target);
        EXPECT_EQ(r->found, target < f.model.size());
        EXPECT_EQ(q.event_index, chars);
        if (target < f.model.size()) {
            chars += f.model[target].unicode();
        }
    }
}

TEST(RichtextQuery, EmptyTreeYieldsNone) {
    RichtextTree tree;
    EXPECT_FALSE(tree.query<IndexQuery<ByteQueryT>>(0).first.has_value());
    EXPECT_FALSE(tree.query<IndexQuery<Utf16QueryT>>(3).first.has_value());
    const auto [r, q] = tree.query<IndexQueryWithEntityIndex<UnicodeQueryT>>(2);
    EXPECT_FALSE(r.has_value());
    EXPECT_EQ(q.entity_index, 0u);
    const auto [r2, q2] = tree.query<EntityIndexQueryWithEventIndex>(0);
    EXPECT_FALSE(r2.has_value());
    EXPECT_EQ(q2.event_index, 0u);
}

struct LeafCase {
    const char* name;
    std::vector<std::string> chars;
    int measure; // 0 bytes, 1 utf16, 2 unicode, 3 entity
    std::uint64_t target;
    std::uint64_t offset;
    bool found;
};

TEST(RichtextQuery, SingleChunkTable) {
    const std::vector<std::string> five = {"a", "\xC3\xA9", "b", "c", "d"};
    const std::vector<std::string> astral = {"\xF0\x9F\x98\x80", "x"};
    const std::vector<LeafCase> cases = {
        {"unicode inside", five, 2, 4, 4, true},
        {"unicode at end", five, 2, 5, 5, false},
        {"byte inside two-byte char", five, 0, 2, 1, true},
        {"byte after two-byte char", five, 0, 3, 2, true},
        {"byte at end", five, 0, 6, 5, false},
        {"byte zero", five, 0, 0, 0, true},
        {"utf16 inside surrogate pair", astral, 1, 1, 0, true},
        {"utf16 after pair", astral, 1, 2, 1, true},
        {"utf16 at end", astral, 1, 3, 2, false},
        {"entity inside", five, 3, 2, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RichtextTreeFixture f;
        f.push_text(c.chars);
        std::optional<btree::QueryResult> r;
        switch (c.measure) {
        case 0:
            r = f.tree.query<IndexQuery<ByteQueryT>>(c.target).first;
            break;
        case 1:
            r = f.tree.query<IndexQuery<Utf16QueryT>>(c.target).first;
            break;
        case 2:
            r = f.tree.query<IndexQuery<UnicodeQueryT>>(c.target).first;
            break;
        default:
            r = f.tree.query<IndexQuery<EntityQueryT>>(c.target).first;
            break;
        }
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->cursor.offset, c.offset);
        EXPECT_EQ(r->found, c.found);
    }
}

TEST(RichtextQuery, AnchorBetweenChunks) {
    RichtextTreeFixture f;
    f.push_text({"a", "b"}, 1);
    f.push_anchor();
    f.push_text({"c", "d"}, 2);
    const auto first = *f.tree.first_leaf();
    const auto anchor = *f.tree.next_leaf(first);
    const auto second = *f.tree.next_leaf(anchor);

    struct Case {
        std::uint64_t target;
        btree::LeafIndex leaf;
        std::uint64_t offset;
        bool found;
        std::uint64_t event;
    };
    for (const Case& c : {Case{3, second, 0, true, 2}, Case{1, first, 1, true, 1},
                          Case{5, second, 2, false, 4}, Case{2, anchor, 0, true, 2}}) {
        SCOPED_TRACE(c.target);
        const auto [r, q] = f.tree.query<EntityIndexQueryWithEventIndex>(c.target);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->cursor.leaf, c.leaf);
        EXPECT_EQ(r->cursor.offset, c.offset);
        EXPECT_EQ(r->found, c.found);
        EXPECT_EQ(q.event_index, c.event);
    }

    // A character position just before an anchor resolves after it.
    const auto [r, q] = f.tree.query<IndexQueryWithEntityIndex<UnicodeQueryT>>(2);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->cursor.leaf, second);
    EXPECT_EQ(r->cursor.offset, 0u);
    EXPECT_EQ(q.entity_index, 3u);

    const auto [e, eq] = f.tree.query<IndexQuery<EntityQueryT>>(2);
    EXPECT_EQ(e->cursor.leaf, anchor);
    EXPECT_EQ(e->cursor.offset, 0u);
    EXPECT_TRUE(e->found);
}

TEST(RichtextQuery, TrailingAnchorIsReachedOnlyAtTheEnd) {
    RichtextTreeFixture f;
    f.push_text({"a", "\xE4\xB8\xAD"});
    f.push_anchor();
    const auto anchor = *f.tree.last_leaf();
    for (auto r :
         {f.tree.query<IndexQuery<ByteQueryT>>(4).first, f.tree.query<IndexQuery<Utf16QueryT>>(2).first,
          f.tree.query<IndexQuery<UnicodeQueryT>>(2).first}) {
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->cursor.leaf, anchor);
        EXPECT_EQ(r->cursor.offset, 1u);
        EXPECT_FALSE(r->found);
    }
}

TEST(RichtextQuery, RandomTreesAgainstCharacterModel) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed);
        RichtextTreeFixture f;
        const int chunks = 20 + int(rng() % 160);
        for (int i = 0; i < chunks; ++i) {
            if (rng() % 5 == 0) {
                f.push_anchor();
                continue;
            }
            std::vector<std::string> chars;
            const int n = 1 + int(rng() % 4);
            for (int k = 0; k < n; ++k) {
                chars.push_back(kChars[rng() % kChars.size()]);
            }
            f.push_text(chars, 1 + rng() % 3);
        }
        check_all(f, seed);
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST(RichtextQuery, InsertionsSplitChunksOnCharacterBoundaries) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        RichtextTreeFixture f;
        f.push_text({"x"});
        for (int step = 0; step < 120; ++step) {
            std::vector<std::string> chars;
            const int n = 1 + int(rng() % 3);
            for (int k = 0; k < n; ++k) {
                chars.push_back(kChars[rng() % kChars.size()]);
            }
            const std::uint64_t pos = rng() % (f.model.size() + 1);
            std::string s;
            for (const auto& c : chars) {
                s += c;
            }
            const bool anchor = rng() % 6 == 0;
            auto elem =
                anchor ? RichtextStateChunk::new_style(std::make_shared<const StyleOp>(), AnchorType::End)
                       : f.make_text(s, 1 + rng() % 2);
            const auto [r, q] = f.tree.query<IndexQuery<EntityQueryT>>(pos);
            ASSERT_TRUE(r.has_value());
            f.tree.insert_by_cursor(r->cursor, std::move(elem));
            if (anchor) {
                f.model.insert(f.model.begin() + std::ptrdiff_t(pos), Entity{});
            } else {
                std::vector<Entity> add;
                for (const auto& c : chars) {
                    add.push_back(Entity{c});
                }
                f.model.insert(f.model.begin() + std::ptrdiff_t(pos), add.begin(), add.end());
            }
            f.tree.check();
        }
        // The tree's text matches the model's.
        std::string text, expect;
        f.tree.for_each([&](const RichtextStateChunk& c) {
            if (c.as_text()) {
                text += c.as_text()->text.as_str();
            }
        });
        for (const auto& e : f.model) {
            expect += e.text;
        }
        EXPECT_EQ(text, expect) << "seed=" << seed;
        check_all(f, seed);
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST(RichtextStateChunkElem, SliceAndMerge) {
    RichtextTreeFixture f;
    auto chunk = f.make_text("a\xC3\xA9\xF0\x9F\x98\x80z", 7);
    ASSERT_EQ(chunk.rle_len(), 4u);
    auto right = chunk.split(2);
    EXPECT_EQ(chunk.as_text()->text.as_str(), "a\xC3\xA9");
    EXPECT_EQ(right.as_text()->text.as_str(), "\xF0\x9F\x98\x80z");
    EXPECT_EQ(right.as_text()->id, IdFull(7, 2, 2));
    EXPECT_EQ(right.utf16_len(), 3);
    ASSERT_TRUE(chunk.can_merge(right));
    chunk.merge_right(right);
    EXPECT_EQ(chunk.byte_len(), 8);
    EXPECT_EQ(chunk.utf16_len(), 5);
    auto mid = chunk._slice(1, 3);
    EXPECT_EQ(mid.as_text()->text.as_str(), "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_THROW((void)chunk._slice(2, 5), InternalError);
    auto anchor = RichtextStateChunk::new_style(std::make_shared<const StyleOp>(), AnchorType::Start);
    EXPECT_FALSE(anchor.can_merge(anchor));
    EXPECT_EQ(anchor.rle_len(), 1u);
}

} // namespace
} // namespace kivo
