#pragma once

// The rich-text rope's style range map: a run-length B-tree over entity
// positions (characters and style anchors), each run with the style ops in
// force over it, grouped by style key.
//
// The rope creates the map with its first mark and then mirrors every
// insertion and deletion into it, so runs always line up with the rope's
// entities. Until the first style is added (`styled` false) the map records
// nothing and every query answers "no style". One default run of 2^62 - 1
// positions makes every position the rope can reach lie inside the map.
//
// Runs with equal styles are joined only when insert_len places new
// positions next to them; add_style and delete_range never join neighbours.
//
// Owned by one rope; not thread-safe.

#include "kivo-btree/btree.h"
#include "kivo-btree/len_finder.h"
#include "kivo-common/id.h"
#include "kivo-common/internal_string.h"
#include "kivo-common/value.h"
#include "kivo-internal/delta/text_meta.h"
#include "kivo-internal/richtext/style_op.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <unordered_map>
#include <vector>

namespace kivo {

// Styles of one key ordered by Lamport time, then peer; equal Lamport time
// and peer are one op. The greatest op is the one in force.
struct StyleOpOrder {
    bool operator()(const SharedStyleOp& a, const SharedStyleOp& b) const {
        if (a->lamport != b->lamport) {
            return a->lamport < b->lamport;
        }
        return a->peer < b->peer;
    }
};
using StyleSet = std::set<SharedStyleOp, StyleOpOrder>;

// Style key -> the ops of that key covering a run. No key maps to an empty
// set.
class Styles {
public:
    using Map = std::unordered_map<InternalString, StyleSet>;

    Styles() = default;
    Styles(std::initializer_list<Map::value_type> init) : styles(init) {}

    Map styles;

    [[nodiscard]] bool empty() const { return styles.empty(); }
    [[nodiscard]] std::size_t size() const { return styles.size(); }
    [[nodiscard]] std::size_t count(const InternalString& key) const { return styles.count(key); }
    [[nodiscard]] const StyleSet& at(const InternalString& key) const { return styles.at(key); }
    [[nodiscard]] Map::const_iterator find(const InternalString& key) const { return styles.find(key); }
    [[nodiscard]] Map::const_iterator begin() const { return styles.begin(); }
    [[nodiscard]] Map::const_iterator end() const { return styles.end(); }

    // Adds the op to its key's set (an op with the same lamport and peer is
    // not added twice).
    void insert(const SharedStyleOp& op);
    // Removes the op from its key's set, dropping an emptied key; whether
    // the op was there.
    bool remove(const SharedStyleOp& op);
    // Per key, the ops both sides hold (same lamport and peer).
    [[nodiscard]] Styles shared_with(const Styles& other) const;
    // Whether the key's op in force has this value.
    [[nodiscard]] bool has_key_value(std::string_view key, const KivoValue& value) const;
    // Each key's op in force as {value, lamport, peer}.
    [[nodiscard]] StyleMeta to_style_meta() const;

    // The shared empty set.
    [[nodiscard]] static const Styles& empty_styles();

    friend bool operator==(const Styles& a, const Styles& b);
};

// Styles { styles: {"bold": [lamport@peer, ...]} }
std::ostream& operator<<(std::ostream& os, const Styles& s);

// One run of the map (the map's element).
struct StyleRange {
    Styles styles;
    std::uint64_t len = 0;

    [[nodiscard]] std::uint64_t rle_len() const { return len; }
    // Keeps [0, offset); the rest (none when offset is past the end) is the
    // returned run with the same styles.
    [[nodiscard]] StyleRange split(std::uint64_t offset) {
        StyleRange right{styles, len > offset ? len - offset : 0};
        len = offset;
        return right;
    }
    [[nodiscard]] StyleRange _slice(std::uint64_t start, std::uint64_t end) const {
        return {styles, end >= start ? end - start : 0};
    }
    [[nodiscard]] bool can_merge(const StyleRange& next) const {
        return next.len == 0 || styles == next.styles;
    }
    // A run of length 0 takes the other's styles.
    void merge_right(const StyleRange& next) {
        if (len == 0) {
            styles = next.styles;
        }
        len += next.len;
    }
    void merge_left(const StyleRange& prev) {
        if (len == 0) {
            styles = prev.styles;
        }
        len += prev.len;
    }
    [[nodiscard]] std::expected<void, StyleRange> try_insert(std::uint64_t, StyleRange&& other) {
        if (styles != other.styles) {
            return std::unexpected(std::move(other));
        }
        len += other.len;
        return {};
    }
};

// Elem { styles: Styles { ... }, len: 3 }
std::ostream& operator<<(std::ostream& os, const StyleRange& r);

struct RangeNumMapTrait {
    using Elem = StyleRange;
    using Cache = std::uint64_t;
    using CacheDiff = std::int64_t;

    static CacheDiff calc_cache_internal(Cache& cache,
                                         std::span<const btree::Child<RangeNumMapTrait>> children) {
        Cache next = 0;
        for (const auto& child : children) {
            next += child.cache;
        }
        const auto diff = CacheDiff(next - cache);
        cache = next;
        return diff;
    }
    static Cache get_elem_cache(const Elem& e) { return e.len; }
    static CacheDiff sub_cache(const Cache& a, const Cache& b) { return CacheDiff(a - b); }
    static void apply_cache_diff(Cache& c, const CacheDiff& d) { c = Cache(std::int64_t(c) + d); }
    static void merge_cache_diff(CacheDiff& d, const CacheDiff& o) { d += o; }
    static std::uint64_t cache_len(const Cache& c) { return c; }
};

using StyleRangeTree = btree::BTree<RangeNumMapTrait>;
using StyleRangeFinder = btree::LenFinder<RangeNumMapTrait>;

// The range step that adds one style to every run it covers, then tells
// `on_range` (when given) each run and its length.
struct AddStyleStep {
    SharedStyleOp style;
    std::function<void(const StyleRange&, std::uint64_t)> on_range;

    void operator()(StyleRange& range) const {
        range.styles.insert(style);
        if (on_range) {
            on_range(range, range.len);
        }
    }
};

// A run, or the part of one inside a queried range, at entity positions
// [start, end).
struct StyleRun {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    const Styles* styles = nullptr;
};

class StyleRangeMap {
public:
    using Elem = StyleRange;
    static constexpr std::uint64_t DEFAULT_LEN = (std::uint64_t(1) << 62) - 1;

    // One run without styles of DEFAULT_LEN positions; not styled.
    StyleRangeMap();

    [[nodiscard]] bool styled() const { return styled_; }
    [[nodiscard]] const StyleRangeTree& tree() const { return tree_; }
    [[nodiscard]] std::uint64_t len() const { return tree_.root_cache(); }
    // Internal nodes plus leaves.
    [[nodiscard]] std::size_t node_count() const { return tree_.node_len() + tree_.leaf_len(); }

    // Adds the style to every position of [start, end), cutting runs at both
    // ends; `on_run` sees every covered run after the change with its length.
    void add_style(std::uint64_t start, std::uint64_t end, const SharedStyleOp& style,
                   const std::function<void(const StyleRange&, std::uint64_t)>& on_run = {});
    // Records n new positions at p; they take the styles both neighbours
    // share (a run's own styles when p lies inside it). The styles of the
    // run holding them, valid until the next change of the map.
    const Styles& insert_len(std::uint64_t p, std::uint64_t n);
    void delete_range(std::uint64_t start, std::uint64_t end);
    // Called for a deleted end anchor at p before the deletion reaches the
    // map: removes the style from the runs from p backwards while they hold
    // it, and returns the start of the last run visited.
    std::uint64_t remove_style_before(const SharedStyleOp& style, std::uint64_t p);
    // Styles of text inserted at p.
    [[nodiscard]] StyleMeta styles_at_insert_position(std::uint64_t p) const;
    // The styles of the one run that holds all of [start, end), if one does.
    [[nodiscard]] const Styles* uniform_styles_in_range(std::uint64_t start, std::uint64_t end) const;
    [[nodiscard]] bool has_key_in_range(std::uint64_t start, std::uint64_t end,
                                        const InternalString& key) const;
    // Every run overlapping [start, end), trimmed to it, in order.
    [[nodiscard]] std::vector<StyleRun> iter_styles_in_range(std::uint64_t start, std::uint64_t end) const;
    // The runs that hold at least one style, in order.
    [[nodiscard]] std::vector<StyleRun> iter() const;

    void check() const { tree_.check(); }

private:
    [[nodiscard]] btree::QueryResult locate(std::uint64_t p) const;

    StyleRangeTree tree_;
    bool styled_ = false;
};

} // namespace kivo
