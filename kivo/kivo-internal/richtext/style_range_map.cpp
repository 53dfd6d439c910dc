#include "kivo-internal/richtext/style_range_map.h"

#include "kivo-common/internal_error.h"

namespace kivo {

void Styles::insert(const SharedStyleOp& op) {
    styles[op->key].insert(op);
}

bool Styles::remove(const SharedStyleOp& op) {
    auto it = styles.find(op->key);
    if (it == styles.end()) {
        return false;
    }
    const bool removed = it->second.erase(op) > 0;
    if (it->second.empty()) {
        styles.erase(it);
    }
    return removed;
}

Styles Styles::shared_with(const Styles& other) const {
    Styles out;
    for (const auto& [key, set] : styles) {
        auto theirs = other.styles.find(key);
        if (theirs == other.styles.end()) {
            continue;
        }
        StyleSet kept;
        for (const auto& op : set) {
            if (theirs->second.count(op) > 0) {
                kept.insert(op);
            }
        }
        if (!kept.empty()) {
            out.styles.emplace(key, std::move(kept));
        }
    }
    return out;
}

bool Styles::has_key_value(std::string_view key, const KivoValue& value) const {
    if (styles.empty()) {
        return false;
    }
    auto it = styles.find(InternalString(key));
    if (it == styles.end() || it->second.empty()) {
        return false;
    }
    return (*it->second.rbegin())->value == value;
}

StyleMeta Styles::to_style_meta() const {
    StyleMeta meta;
    for (const auto& [key, set] : styles) {
        if (set.empty()) {
            continue;
        }
        const StyleOp& op = **set.rbegin();
        meta.styles.emplace(key.to_string(), StyleMetaItem{op.lamport, op.peer, op.value});
    }
    return meta;
}

const Styles& Styles::empty_styles() {
    static const Styles empty;
    return empty;
}

bool operator==(const Styles& a, const Styles& b) {
    if (a.styles.size() != b.styles.size()) {
        return false;
    }
    for (const auto& [key, set] : a.styles) {
        auto it = b.styles.find(key);
        if (it == b.styles.end() || it->second.size() != set.size()) {
            return false;
        }
        auto x = set.begin();
        auto y = it->second.begin();
        for (; x != set.end(); ++x, ++y) {
            if ((*x)->lamport != (*y)->lamport || (*x)->peer != (*y)->peer) {
                return false;
            }
        }
    }
    return true;
}

std::ostream& operator<<(std::ostream& os, const Styles& s) {
    os << "Styles { styles: {";
    bool first = true;
    for (const auto& [key, set] : s.styles) {
        os << (first ? "" : ", ") << key << ": [";
        first = false;
        bool first_op = true;
        for (const auto& op : set) {
            os << (first_op ? "" : ", ") << op->lamport << "@" << op->peer;
            first_op = false;
        }
        os << "]";
    }
    return os << "} }";
}

std::ostream& operator<<(std::ostream& os, const StyleRange& r) {
    return os << "Elem { styles: " << r.styles << ", len: " << r.len << " }";
}

StyleRangeMap::StyleRangeMap() {
    tree_.push(StyleRange{{}, DEFAULT_LEN});
}

btree::QueryResult StyleRangeMap::locate(std::uint64_t p) const {
    const auto [result, finder] = tree_.query<StyleRangeFinder>(p);
    if (!result) {
        panic("the style range map is empty");
    }
    if (p > len()) {
        panic("style position " + std::to_string(p) + " past the map's " + std::to_string(len()));
    }
    return *result;
}

void StyleRangeMap::add_style(std::uint64_t start, std::uint64_t end, const SharedStyleOp& style,
                              const std::function<void(const StyleRange&, std::uint64_t)>& on_run) {
    if (start > end || end > len()) {
        panic("style range " + std::to_string(start) + ".." + std::to_string(end) + " outside the map");
    }
    styled_ = true;
    if (start == end) {
        return;
    }
    const btree::QueryResult from = locate(start);
    const btree::QueryResult to = locate(end);
    (void)tree_.update_range(from.cursor, to.cursor, AddStyleStep{style, on_run});
}

const Styles& StyleRangeMap::insert_len(std::uint64_t p, std::uint64_t n) {
    if (!styled_ || n == 0) {
        return Styles::empty_styles();
    }
    if (p == 0) {
        (void)tree_.insert_by_cursor(btree::Cursor{*tree_.first_leaf(), 0}, StyleRange{{}, n});
        return Styles::empty_styles();
    }
    if (p == len()) {
        (void)tree_.insert_by_cursor(*tree_.end_cursor(), StyleRange{{}, n});
        return Styles::empty_styles();
    }
    const btree::QueryResult left = locate(p - 1);
    const btree::LeafIndex l = left.cursor.leaf;
    const auto grow = [&](btree::LeafIndex leaf) -> const Styles& {
        (void)tree_.update_leaf(leaf, [n](StyleRange& e) { e.len += n; });
        return tree_.get_elem(leaf).styles;
    };
    if (left.cursor.offset + 1 < tree_.get_elem(l).len) {
        return grow(l);
    }
    const std::optional<btree::LeafIndex> r = tree_.next_leaf(l);
    if (!r) {
        panic_missing("style range after the insert position");
    }
    Styles shared = tree_.get_elem(l).styles.shared_with(tree_.get_elem(*r).styles);
    if (shared == tree_.get_elem(l).styles) {
        return grow(l);
    }
    if (shared == tree_.get_elem(*r).styles) {
        return grow(*r);
    }
    const auto [cursor, cut] = tree_.insert_by_cursor(btree::Cursor{*r, 0}, StyleRange{std::move(shared), n});
    return tree_.get_elem(cursor.leaf).styles;
}

void StyleRangeMap::delete_range(std::uint64_t start, std::uint64_t end) {
    if (!styled_ || end <= start) {
        return;
    }
    const btree::QueryResult from = locate(start);
    const btree::QueryResult to = locate(end);
    if (from.cursor.leaf == to.cursor.leaf) {
        (void)tree_.update_leaf(from.cursor.leaf, [&](StyleRange& e) { e.len -= end - start; });
        return;
    }
    auto drain = tree_.drain(from, to);
    while (drain.next()) {
    }
}

std::uint64_t StyleRangeMap::remove_style_before(const SharedStyleOp& style, std::uint64_t p) {
    btree::LeafIndex leaf = locate(p).cursor.leaf;
    std::uint64_t sum = 0;
    while (true) {
        StyleRange& run = tree_.leaf_mut(leaf).elem;
        sum += run.len;
        if (run.styles.count(style->key) == 0 || !run.styles.remove(style)) {
            break;
        }
        const auto prev = tree_.prev_leaf(leaf);
        if (!prev) {
            break;
        }
        leaf = *prev;
    }
    return p + 1 >= sum ? p + 1 - sum : 0;
}

StyleMeta StyleRangeMap::styles_at_insert_position(std::uint64_t p) const {
    if (p == 0 || !styled_) {
        return StyleMeta{};
    }
    const btree::QueryResult before = locate(p - 1);
    const btree::QueryResult at = locate(p);
    const Styles& l = tree_.get_elem(before.cursor.leaf).styles;
    if (before.cursor.leaf == at.cursor.leaf) {
        return l.to_style_meta();
    }
    return l.shared_with(tree_.get_elem(at.cursor.leaf).styles).to_style_meta();
}

const Styles* StyleRangeMap::uniform_styles_in_range(std::uint64_t start, std::uint64_t end) const {
    if (!styled_) {
        return nullptr;
    }
    const btree::QueryResult from = locate(start);
    const btree::QueryResult last = locate(end > start ? end - 1 : start);
    if (from.cursor.leaf != last.cursor.leaf) {
        return nullptr;
    }
    return &tree_.get_elem(from.cursor.leaf).styles;
}

bool StyleRangeMap::has_key_in_range(std::uint64_t start, std::uint64_t end,
                                     const InternalString& key) const {
    if (start >= end || !styled_) {
        return false;
    }
    const btree::QueryResult from = locate(start);
    std::uint64_t pos = start - from.cursor.offset;
    for (std::optional<btree::LeafIndex> leaf = from.cursor.leaf; leaf; leaf = tree_.next_leaf(*leaf)) {
        if (pos >= end) {
            return false;
        }
        const StyleRange& run = tree_.get_elem(*leaf);
        if (run.styles.count(key) > 0) {
            return true;
        }
        pos += run.len;
    }
    return false;
}

std::vector<StyleRun> StyleRangeMap::iter_styles_in_range(std::uint64_t start, std::uint64_t end) const {
    std::vector<StyleRun> out;
    if (start >= end) {
        return out;
    }
    const btree::QueryResult from = locate(start);
    std::uint64_t pos = start - from.cursor.offset;
    for (std::optional<btree::LeafIndex> leaf = from.cursor.leaf; leaf && pos < end;
         leaf = tree_.next_leaf(*leaf)) {
        const StyleRange& run = tree_.get_elem(*leaf);
        const std::uint64_t run_end = pos + run.len;
        if (run_end > start) {
            out.push_back(StyleRun{std::max(pos, start), std::min(run_end, end), &run.styles});
        }
        pos = run_end;
    }
    return out;
}

std::vector<StyleRun> StyleRangeMap::iter() const {
    std::vector<StyleRun> out;
    std::uint64_t pos = 0;
    for (auto leaf = tree_.first_leaf(); leaf; leaf = tree_.next_leaf(*leaf)) {
        const StyleRange& run = tree_.get_elem(*leaf);
        if (!run.styles.empty()) {
            out.push_back(StyleRun{pos, pos + run.len, &run.styles});
        }
        pos += run.len;
    }
    return out;
}

} // namespace kivo
