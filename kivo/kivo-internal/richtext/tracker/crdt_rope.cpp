#include "kivo-internal/richtext/tracker/crdt_rope.h"

#include "kivo-common/internal_error.h"

#include <algorithm>
#include <string>

namespace kivo {

std::ostream& operator<<(std::ostream& os, const CrdtRopeDelta& d) {
    switch (d.kind) {
    case CrdtRopeDelta::Kind::Retain:
        return os << "Retain(" << d.count << ")";
    case CrdtRopeDelta::Kind::Delete:
        return os << "Delete(" << d.count << ")";
    case CrdtRopeDelta::Kind::Insert:
        os << "Insert { chunk: " << d.chunk << ", id: " << d.id << ", lamport: ";
        if (d.lamport) {
            os << *d.lamport;
        } else {
            os << "None";
        }
        return os << " }";
    }
    return os;
}

namespace {

constexpr PeerID PLACEHOLDER_PEER = PEER_ID_MAX;

std::optional<CompactId> compact(std::optional<ID> id) {
    if (!id) {
        return std::nullopt;
    }
    const auto c = CompactId::try_from(*id);
    if (!c) {
        panic_err("CompactId from a counter of 2147483647");
    }
    return c;
}

ID atom_id(const FugueSpan& span, std::uint64_t offset) {
    return ID(span.id.peer, Counter(std::int64_t(span.id.counter) + std::int64_t(offset)));
}

IdSpan span_ids(const FugueSpan& span) {
    return IdSpan(span.id.peer, span.id.counter, Counter(std::int64_t(span.id.counter) + span.content_len()));
}

} // namespace

CrdtRope::InsertResult CrdtRope::insert(std::uint32_t pos, FugueSpan run, const FindElem& find_elem) {
    if (tree_.is_empty()) {
        if (pos != 0) {
            panic("insertion at " + std::to_string(pos) + " of an empty CRDT rope");
        }
        return {tree_.push(std::move(run)).leaf, {}};
    }
    const auto [found, query] = tree_.query<ActiveLenQueryPreferLeft>(std::int32_t(pos));
    if (!found) {
        panic_missing("query result for the insert position");
    }
    const btree::Cursor start = found->cursor;

    // The atom right before the insertion point.
    std::optional<ID> origin_left;
    if (start.offset == 0) {
        if (const auto prev = tree_.prev_leaf(start.leaf)) {
            const FugueSpan& p = tree_.get_elem(*prev);
            origin_left = atom_id(p, p.rle_len() - 1);
        }
    } else {
        origin_left = atom_id(tree_.get_elem(start.leaf), start.offset - 1);
    }
    run.origin_left = compact(origin_left);

    // Future runs right after the insertion point are concurrent with the
    // new one; the first run that is not future gives the right origin.
    std::vector<btree::LeafIndex> in_between;
    std::optional<ID> origin_right;
    std::optional<btree::LeafIndex> parent_right;
    {
        std::optional<btree::LeafIndex> cur = start.leaf;
        std::uint64_t offset = start.offset;
        while (cur) {
            const FugueSpan& e = tree_.get_elem(*cur);
            if (offset >= e.rle_len()) {
                cur = tree_.next_leaf(*cur);
                offset = 0;
                continue;
            }
            if (e.status.future) {
                in_between.push_back(*cur);
                cur = tree_.next_leaf(*cur);
                offset = 0;
                continue;
            }
            origin_right = atom_id(e, offset);
            if (offset > 0 || e.origin_left == run.origin_left) {
                parent_right = *cur;
            }
            break;
        }
    }
    run.origin_right = compact(origin_right);

    btree::Cursor insert_at = start;
    if (!in_between.empty()) {
        // The id spans of the concurrent runs passed so far; a run whose
        // left origin lies in one of them descends from it.
        std::vector<IdSpan> visited;
        visited.reserve(4);
        const auto in_visited = [&](const std::optional<CompactId>& id) {
            if (!id) {
                return false;
            }
            const ID x = id->to_id();
            return std::any_of(visited.begin(), visited.end(),
                               [&](const IdSpan& s) { return s.contains(x); });
        };
        // Right parents in document order; none after everything.
        const auto order = [&](const std::optional<btree::LeafIndex>& a,
                               const std::optional<btree::LeafIndex>& b) {
            if (!a && !b) {
                return std::strong_ordering::equal;
            }
            if (!a) {
                return std::strong_ordering::greater;
            }
            if (!b) {
                return std::strong_ordering::less;
            }
            return tree_.compare_pos(btree::Cursor{*a, 0}, btree::Cursor{*b, 0});
        };
        bool scanning = false;
        for (const btree::LeafIndex leaf : in_between) {
            const FugueSpan& other = tree_.get_elem(leaf);
            const bool same_left = other.origin_left == run.origin_left;
            if (!same_left && !in_visited(other.origin_left)) {
                break;
            }
            visited.push_back(span_ids(other));
            if (same_left) {
                if (other.origin_right == run.origin_right) {
                    if (other.id.peer > run.id.peer) {
                        break;
                    }
                    scanning = false;
                } else {
                    const auto other_parent = right_parent_of(other, run.origin_left, find_elem);
                    const auto cmp = order(other_parent, parent_right);
                    if (cmp == std::strong_ordering::less) {
                        scanning = true;
                    } else if (cmp == std::strong_ordering::equal) {
                        if (other.id.peer > run.id.peer) {
                            break;
                        }
                        scanning = false;
                    } else {
                        scanning = false;
                    }
                }
            }
            if (!scanning) {
                insert_at = btree::Cursor{leaf, other.rle_len()};
            }
        }
    }

    auto [cursor, cut] = tree_.insert_by_cursor(insert_at, std::move(run));
    return {cursor.leaf, std::vector<btree::LeafIndex>(cut.begin(), cut.end())};
}

std::optional<btree::LeafIndex> CrdtRope::right_parent_of(const FugueSpan& other,
                                                          const std::optional<CompactId>& origin_left,
                                                          const FindElem& find_elem) const {
    if (!other.origin_right) {
        return std::nullopt;
    }
    const ID right = other.origin_right->to_id();
    const auto leaf = find_elem(right);
    if (!leaf) {
        panic_missing("leaf of the origin-right element");
    }
    const FugueSpan& parent = tree_.get_elem(*leaf);
    if (!(parent.id.id() == right)) {
        panic("the right origin " + right.to_string() + " does not start its run");
    }
    if (parent.origin_left != origin_left) {
        return std::nullopt;
    }
    return leaf;
}

std::vector<btree::LeafIndex> CrdtRope::delete_(ID target_start_id, std::uint32_t pos, std::uint32_t len,
                                                bool reversed,
                                                const std::function<void(const FugueSpan&)>& notify) {
    std::vector<btree::LeafIndex> out;
    if (len == 0) {
        return out;
    }
    if (reversed && len > 1) {
        for (std::uint32_t i = len; i-- > 0;) {
            auto part = delete_(target_start_id.inc(Counter(i)), pos + i, 1, false, notify);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }
    const auto [start, q1] = tree_.query<ActiveLenQueryPreferRight>(std::int32_t(pos));
    if (!start) {
        panic("deletion at " + std::to_string(pos) + " of an empty CRDT rope");
    }
    btree::Cursor end_cursor;
    const FugueSpan& first = tree_.get_elem(start->cursor.leaf);
    if (start->cursor.offset + len <= first.rle_len()) {
        if (!first.status.is_activated()) {
            panic("deletion of " + std::to_string(len) + " atoms at " + std::to_string(pos) +
                  " found no visible run");
        }
        end_cursor = btree::Cursor{start->cursor.leaf, start->cursor.offset + len};
    } else {
        const auto [end, q2] = tree_.query<ActiveLenQueryPreferLeft>(std::int32_t(pos + len));
        if (!end) {
            panic_missing("query result for the end of the deletion");
        }
        end_cursor = end->cursor;
    }
    TrackerDeleteStep step{target_start_id, notify};
    const auto cut = tree_.update_range(start->cursor, end_cursor, step);
    out.insert(out.end(), cut.begin(), cut.end());
    return out;
}

std::vector<btree::LeafIndex> CrdtRope::update(std::vector<StatusUpdate> updates, bool on_diff_status) {
    std::vector<CrdtRopeStatusUpdate> ranges;
    ranges.reserve(updates.size());
    for (const StatusUpdate& u : updates) {
        const FugueSpan& e = tree_.get_elem(u.leaf);
        const std::int64_t c = e.id.counter;
        const std::int64_t len = e.content_len();
        std::int64_t from = 0, to = 0;
        const auto& s = u.id_span.counter;
        if (s.start <= s.end) {
            from = std::max<std::int64_t>(std::int64_t(s.start) - c, 0);
            to = std::max<std::int64_t>(std::int64_t(s.end) - c, 0);
        } else {
            from = std::max<std::int64_t>(std::int64_t(s.end) - c + 1, 0);
            to = std::max<std::int64_t>(std::int64_t(s.start) - c + 1, 0);
        }
        from = std::min(from, len);
        to = std::min(to, len);
        if (from >= to) {
            continue;
        }
        ranges.push_back(
            CrdtRopeStatusUpdate{u.leaf, std::uint64_t(from), std::uint64_t(to),
                                 CrdtRopeStatusArg{u.id_span, u.delete_times_diff, u.set_future}});
    }
    if (ranges.empty()) {
        return {};
    }
    return update_crdt_rope_statuses(tree_, std::move(ranges), on_diff_status);
}

void CrdtRope::clear_diff_status() {
    reset_crdt_rope_diff_statuses(tree_);
}

CrdtRopeDiff::CrdtRopeDiff(const CrdtRopeTree& tree) : tree_(&tree) {
    queue_.emplace_back(tree.root(), 0);
}

std::optional<CrdtRopeDelta> CrdtRopeDiff::diff_step() {
    if (held_) {
        return std::exchange(held_, std::nullopt);
    }
    while (!queue_.empty()) {
        const auto [node, start] = queue_.front();
        queue_.pop_front();
        if (node.is_internal()) {
            // Only subtrees with changes are entered; every child's visible
            // length still moves the position on.
            std::int32_t p = start;
            for (const auto& child : tree_->internal(node).children) {
                if (child.cache.changed_num > 0) {
                    queue_.emplace_back(child.index, p);
                }
                p += child.cache.len;
            }
            continue;
        }
        const FugueSpan& e = tree_->get_elem(btree::LeafIndex{node.index});
        if (!e.diff_status) {
            continue;
        }
        const bool before = e.status.is_activated();
        const bool after = e.diff_status->is_activated();
        if (before == after) {
            continue;
        }
        const std::int32_t p = start;
        if (before) {
            const auto del = CrdtRopeDelta::delete_(std::uint32_t(e.content_len()));
            const std::int32_t prev = current_pos_;
            current_pos_ = p + e.content_len();
            if (prev < p) {
                held_ = del;
                return CrdtRopeDelta::retain(std::uint32_t(p - prev));
            }
            return del;
        }
        if (!e.real_id) {
            panic("a run inserted by a diff has no real id");
        }
        std::optional<Lamport> lamport;
        if (e.id.peer != PLACEHOLDER_PEER) {
            lamport = e.id.lamport;
        }
        const auto ins = CrdtRopeDelta::insert(e.content, e.real_id->to_id(), lamport);
        if (current_pos_ < p) {
            const std::int32_t prev = current_pos_;
            current_pos_ = p;
            held_ = ins;
            return CrdtRopeDelta::retain(std::uint32_t(p - prev));
        }
        return ins;
    }
    return std::nullopt;
}

std::vector<CrdtRopeDelta> CrdtRopeDiff::collect() {
    std::vector<CrdtRopeDelta> out;
    while (auto d = diff_step()) {
        out.push_back(*d);
    }
    return out;
}

} // namespace kivo
