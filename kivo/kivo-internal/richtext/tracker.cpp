#include "kivo-internal/richtext/tracker.h"

#include "kivo-common/internal_error.h"

#include <utility>

namespace kivo {

namespace {

std::optional<CompactId> real_id_of(ID id) {
    if (id.peer == Tracker::PLACEHOLDER_PEER) {
        return std::nullopt;
    }
    const auto c = CompactId::try_from(id);
    if (!c) {
        panic_err("CompactId from a counter of 2147483647");
    }
    return c;
}

IdSpan one_atom(ID id) {
    return IdSpan(id.peer, id.counter, Counter(id.counter + 1));
}

IdSpan element_span(const FugueSpan& e) {
    return IdSpan(e.id.peer, e.id.counter, Counter(std::int64_t(e.id.counter) + e.content_len()));
}

} // namespace

Tracker::Tracker() {
    FugueSpan placeholder;
    placeholder.id = IdFull(PLACEHOLDER_PEER, 0, 0);
    placeholder.content = RichtextChunk::new_unknown(PLACEHOLDER_LEN);
    const auto leaf = rope_.push(placeholder);
    id_to_cursor_.insert_without_split(
        ID(PLACEHOLDER_PEER, 0),
        id_to_cursor::Cursor{InsertSet(id_to_cursor::Insert{PLACEHOLDER_LEN, leaf})});
}

void Tracker::include(PeerID peer, std::int64_t end) {
    current_vv_.extend_to_include_end_id(peer, Counter(end));
    applied_vv_.extend_to_include_end_id(peer, Counter(end));
}

void Tracker::repoint(const std::vector<btree::LeafIndex>& leaves) {
    for (const auto leaf : leaves) {
        // get_elem stops the call when the leaf is not live.
        id_to_cursor_.update_insert(element_span(rope_.tree().get_elem(leaf)), leaf);
    }
}

void Tracker::apply_status_updates(std::vector<StatusUpdate> updates, bool on_diff_status) {
    repoint(rope_.update(std::move(updates), on_diff_status));
}

bool Tracker::forward_if_applied(PeerID peer, Counter counter) {
    if (applied_vv_.get_or_zero(peer) <= counter) {
        return false;
    }
    const Counter current = current_vv_.get_or_zero(peer);
    if (current > counter) {
        return true;
    }
    std::vector<StatusUpdate> updates;
    collect_forward_updates(IdSpan(peer, current, Counter(counter + 1)), updates);
    apply_status_updates(std::move(updates), false);
    current_vv_.extend_to_include_end_id(peer, Counter(counter + 1));
    return true;
}

std::optional<std::uint32_t> Tracker::skip_applied(ID id, std::uint32_t n) {
    const std::int64_t applied = applied_vv_.get_or_zero(id.peer);
    if (id.counter >= applied) {
        return 0;
    }
    const std::int64_t last = std::int64_t(id.counter) + n - 1;
    const std::int64_t current = current_vv_.get_or_zero(id.peer);
    if (current <= last) {
        std::vector<StatusUpdate> updates;
        collect_forward_updates(IdSpan(id.peer, Counter(current), Counter(std::int64_t(id.counter) + n)),
                                updates);
        apply_status_updates(std::move(updates), false);
    }
    if (last < applied) {
        if (current < last + 1) {
            current_vv_.insert(id.peer, Counter(last + 1));
        }
        return std::nullopt;
    }
    return std::uint32_t(applied - id.counter);
}

void Tracker::insert(IdFull op_id, std::uint32_t pos, RichtextChunk content) {
    const auto skip = skip_applied(op_id.id(), content.len());
    if (!skip) {
        return;
    }
    if (*skip > 0) {
        op_id.counter += Counter(*skip);
        op_id.lamport += *skip;
        pos += *skip;
        content = content._slice(*skip, content.len());
    }
    const std::uint32_t n = content.len();
    FugueSpan run;
    run.id = op_id;
    run.real_id = real_id_of(op_id.id());
    run.content = content;
    const auto result = rope_.insert(pos, run, [this](ID id) { return id_to_cursor_.get_insert(id); });
    id_to_cursor_.insert(op_id.id(), id_to_cursor::Cursor{InsertSet(id_to_cursor::Insert{n, result.leaf})});
    repoint(result.splits);
    include(op_id.peer, std::int64_t(op_id.counter) + n);
}

void Tracker::delete_(ID op_id, ID target_start_id, std::uint32_t pos, std::uint32_t len, bool reversed) {
    const auto skip = skip_applied(op_id, len);
    if (!skip) {
        return;
    }
    if (*skip > 0) {
        op_id.counter += Counter(*skip);
        len -= *skip;
        if (!reversed) {
            target_start_id.counter += Counter(*skip);
        }
    }
    std::vector<IdSpan> spans;
    const auto splits = rope_.delete_(target_start_id, pos, len, reversed, [&](const FugueSpan& run) {
        IdSpan s = element_span(run);
        if (reversed) {
            s = IdSpan(s.peer, Counter(s.counter.end - 1), Counter(s.counter.start - 1));
        }
        spans.push_back(s);
    });
    Counter c = op_id.counter;
    for (const IdSpan& s : spans) {
        id_to_cursor_.insert(ID(op_id.peer, c), id_to_cursor::Cursor{s});
        c = Counter(std::int64_t(c) + std::int64_t(s.content_len()));
    }
    repoint(splits);
    include(op_id.peer, std::int64_t(op_id.counter) + len);
}

void Tracker::move_item(IdFull op_id, ID deleted_id, std::uint32_t from_pos, std::uint32_t to_pos) {
    if (forward_if_applied(op_id.peer, op_id.counter)) {
        return;
    }
    std::optional<ID> from;
    repoint(rope_.delete_(deleted_id, from_pos, 1, false, [&](const FugueSpan& run) { from = run.id.id(); }));
    FugueSpan anchor;
    anchor.id = op_id;
    anchor.real_id = real_id_of(op_id.id());
    anchor.content = RichtextChunk{RichtextChunk::MOVE_ANCHOR, RichtextChunk::MOVE_ANCHOR};
    const auto result = rope_.insert(to_pos, anchor, [this](ID id) { return id_to_cursor_.get_insert(id); });
    repoint(result.splits);
    if (!from) {
        panic("move_item found no element to move at " + std::to_string(from_pos));
    }
    id_to_cursor_.insert(op_id.id(), id_to_cursor::Cursor{id_to_cursor::Move{*from, result.leaf}});
    include(op_id.peer, std::int64_t(op_id.counter) + 1);
}

void Tracker::walk(const IdSpan& span, bool forward, std::vector<StatusUpdate>& out) const {
    using namespace id_to_cursor;
    const std::optional<bool> set_future = !forward;
    const std::int16_t times = forward ? 1 : -1;
    // The deletions (and the moves' source removals) of the walked ids
    // change the deletion count of every cursor of their targets.
    const auto targets = [&](const IdSpan& removed) {
        bool found = false;
        for (auto it = id_to_cursor_.iter(removed); auto item = it.next();) {
            found = true;
            if (const auto* ins = std::get_if<IterInsert>(&*item)) {
                out.push_back(StatusUpdate{ins->leaf, ins->id_span, times, std::nullopt});
            } else if (const auto* mv = std::get_if<IterMove>(&*item)) {
                out.push_back(StatusUpdate{mv->to_leaf, one_atom(mv->new_op_id), times, std::nullopt});
            } else {
                panic_unreachable("a deletion that targets a deletion");
            }
        }
        return found;
    };
    for (auto it = id_to_cursor_.iter(span); auto item = it.next();) {
        if (const auto* ins = std::get_if<IterInsert>(&*item)) {
            out.push_back(StatusUpdate{ins->leaf, ins->id_span, 0, set_future});
        } else if (const auto* del = std::get_if<IterDelete>(&*item)) {
            targets(del->id_span);
        } else {
            const auto& mv = std::get<IterMove>(*item);
            if (!targets(one_atom(mv.from_id))) {
                panic("the source " + mv.from_id.to_string() + " of a move has no record");
            }
            out.push_back(StatusUpdate{mv.to_leaf, one_atom(mv.new_op_id), 0, set_future});
        }
    }
}

void Tracker::collect_forward_updates(const IdSpan& span, std::vector<StatusUpdate>& out) const {
    walk(span, true, out);
}

void Tracker::retreat(const IdSpan& span, std::vector<StatusUpdate>& out) const {
    walk(span, false, out);
}

void Tracker::checkout(const VersionVector& vv, bool on_diff_status) {
    if (on_diff_status) {
        rope_.clear_diff_status();
    }
    VersionVector taken = std::exchange(current_vv_, VersionVector{});
    std::vector<StatusUpdate> updates;
    if (taken.empty()) {
        for (const auto& [peer, c] : vv) {
            if (c > 0) {
                collect_forward_updates(IdSpan(peer, 0, c), updates);
            }
        }
    } else {
        for (const auto& [peer, d] : taken) {
            const Counter l = vv.get_or_zero(peer);
            if (l < d) {
                retreat(IdSpan(peer, l, d), updates);
            }
        }
        for (const auto& [peer, x] : vv) {
            const Counter f = taken.get_or_zero(peer);
            if (f < x) {
                collect_forward_updates(IdSpan(peer, f, x), updates);
            }
        }
    }
    if (on_diff_status) {
        current_vv_ = std::move(taken);
    } else {
        current_vv_ = vv;
    }
    apply_status_updates(std::move(updates), on_diff_status);
}

CrdtRopeDiff Tracker::diff(const VersionVector& from, const VersionVector& to) {
    checkout(from, false);
    checkout(to, true);
    return rope_.get_diff();
}

void Tracker::check() const {
    rope_.tree().check();
    for (auto leaf = rope_.tree().first_leaf(); leaf; leaf = rope_.tree().next_leaf(*leaf)) {
        const FugueSpan& e = rope_.tree().get_elem(*leaf);
        if (e.content.start == RichtextChunk::MOVE_ANCHOR) {
            continue;
        }
        // Every atom of the element (sampled at both ends and the middle).
        const std::int64_t n = e.content_len();
        for (const std::int64_t k : {std::int64_t(0), n / 2, n - 1}) {
            const ID id(e.id.peer, Counter(std::int64_t(e.id.counter) + k));
            const auto found = id_to_cursor_.get_insert(id);
            if (!found || !(*found == *leaf)) {
                panic("tracker index does not point " + id.to_string() + " at its leaf");
            }
        }
    }
}

} // namespace kivo
