#include "kivo-internal/txn.h"

#include "kivo-common/internal_error.h"
#include "kivo-common/overloaded.h"
#include "kivo-internal/shared_arena.h"

#include <algorithm>
#include <limits>

namespace kivo {

namespace {

// ---- List deltas with values, for building list diffs ----------------------

struct ListValues {
    std::vector<ValueOrHandler> values;
    std::size_t length() const { return values.size(); }
    ListValues take(std::size_t n) {
        ListValues front{{values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n)}};
        values.erase(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n));
        return front;
    }
    std::expected<void, ListValues> value_extend(ListValues other) {
        values.insert(values.end(), std::make_move_iterator(other.values.begin()),
                      std::make_move_iterator(other.values.end()));
        return {};
    }
};

struct ListDeltaMeta {
    bool from_move = false;
    bool is_mergeable(const ListDeltaMeta& o) const { return from_move == o.from_move; }
};

using ListBuilder = delta::Delta<ListValues, ListDeltaMeta>;

ListDiff finish_list(ListBuilder builder) {
    ListDiff out;
    const auto& items = builder.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        if (item.is_retain()) {
            out.retain(item.as_retain().retain);
        } else if (item.is_insert()) {
            std::size_t del = 0;
            if (i + 1 < items.size() && items[i + 1].is_delete()) {
                del = items[++i].as_delete().delete_;
            }
            out.replace(item.as_insert().insert.values, del, item.as_insert().attributes.from_move);
        } else {
            out.replace({}, item.as_delete().delete_);
        }
    }
    return out;
}

std::size_t delete_start(const DeleteSpan& span) {
    return static_cast<std::size_t>(span.signed_len > 0 ? span.pos : span.pos + span.signed_len + 1);
}

struct Converter {
    const CommitChangeView& change;
    const SharedArena& arena;
    std::shared_ptr<const void> doc;

    ValueOrHandler resolve(const KivoValue& v) const { return ValueOrHandler::from_value(v, arena, doc); }

    Lamport lamport_of(const Op& first) const {
        return change.lamport + static_cast<Lamport>(first.counter - change.counter);
    }

    void convert(ContainerIdx idx, const EventHint& hint, std::span<const Op> group,
                 std::vector<ContainerDiffEntry>& out) const {
        auto emit = [&](Diff d) { out.push_back(ContainerDiffEntry{idx, std::move(d)}); };
        std::visit(Overloaded{
                       [&](const EventHint::Mark& m) {
                           StyledTextDiff d;
                           d.retain(m.start);
                           StyleMeta meta;
                           meta.styles.emplace(m.key.to_string(),
                                               StyleMetaItem{lamport_of(group[0]), change.peer, m.value});
                           d.retain(m.end - m.start, std::move(meta));
                           emit(Diff{std::move(d)});
                       },
                       [&](const EventHint::InsertText& t) {
                           StyledTextDiff d;
                           d.retain(t.pos);
                           for (const Op& op : group) {
                               const InnerListOp* list = op.content.as_list();
                               if (list == nullptr) {
                                   panic_missing("list content of a text insert op");
                               }
                               const auto* ins = std::get_if<InnerListOp::InsertText>(&list->v);
                               if (ins == nullptr) {
                                   panic_unreachable();
                               }
                               d.insert(StringSlice(ins->slice), t.styles);
                           }
                           emit(Diff{std::move(d)});
                       },
                       [&](const EventHint::DeleteText& t) {
                           StyledTextDiff d;
                           d.retain(delete_start(t.span)).del(t.span.atom_len());
                           emit(Diff{std::move(d)});
                       },
                       [&](const EventHint::InsertList& l) {
                           std::size_t p = l.pos;
                           for (const Op& op : group) {
                               const InnerListOp* list = op.content.as_list();
                               const auto* ins = list ? std::get_if<InnerListOp::Insert>(&list->v) : nullptr;
                               if (ins == nullptr) {
                                   panic_missing("list insert content of a list insert op");
                               }
                               std::vector<ValueOrHandler> values;
                               for (const KivoValue& v : arena.get_values(ins->slice.start, ins->slice.end)) {
                                   values.push_back(resolve(v));
                               }
                               ListDiff d;
                               if (p > 0) {
                                   d.retain(p);
                               }
                               d.replace(std::move(values), 0);
                               emit(Diff{std::move(d)});
                               p += op.content_len();
                           }
                       },
                       [&](const EventHint::SetList& s) {
                           ListDiff d;
                           if (s.index > 0) {
                               d.retain(s.index);
                           }
                           d.replace({resolve(s.value)}, 1);
                           emit(Diff{std::move(d)});
                       },
                       [&](const EventHint::Move& m) {
                           ListBuilder removal;
                           removal.retain(m.from).del(1);
                           ListBuilder placing;
                           placing.retain(m.to).insert(ListValues{{resolve(m.value)}}, ListDeltaMeta{true});
                           emit(Diff{finish_list(std::move(removal).compose(std::move(placing)))});
                       },
                       [&](const EventHint::DeleteList& l) {
                           ListDiff d;
                           if (const std::size_t s = delete_start(l.span); s > 0) {
                               d.retain(s);
                           }
                           d.replace({}, l.span.atom_len());
                           emit(Diff{std::move(d)});
                       },
                       [&](const EventHint::Map& m) {
                           ResolvedMapDelta d;
                           std::optional<ValueOrHandler> value;
                           if (m.value) {
                               value = resolve(*m.value);
                           }
                           d.with_entry(m.key, std::move(value), IdLp(change.peer, lamport_of(group[0])));
                           emit(Diff{std::move(d)});
                       },
                       [&](const EventHint::Tree& t) { emit(Diff{TreeDiff{t.items}}); },
                       [&](const EventHint::MarkEnd&) {},
                       [&](const EventHint::Counter& c) { emit(Diff{CounterDiff{c.increment}}); },
                   },
                   hint.v);
    }
};

} // namespace

// ---- EventHint --------------------------------------------------------------

std::size_t EventHint::atom_len() const {
    return std::visit(Overloaded{
                          [](const InsertText& t) -> std::size_t { return t.unicode_len; },
                          [](const DeleteText& t) -> std::size_t { return t.unicode_len; },
                          [](const InsertList& l) -> std::size_t { return l.len; },
                          [](const DeleteList& l) -> std::size_t { return l.span.atom_len(); },
                          [](const auto&) -> std::size_t { return 1; },
                      },
                      v);
}

bool EventHint::can_merge(const EventHint& other) const {
    if (const auto* a = std::get_if<InsertText>(&v)) {
        const auto* b = std::get_if<InsertText>(&other.v);
        return b && a->pos + a->event_len == b->pos && a->styles == b->styles;
    }
    if (const auto* a = std::get_if<DeleteText>(&v)) {
        const auto* b = std::get_if<DeleteText>(&other.v);
        return b && a->span.is_mergable(b->span);
    }
    if (const auto* a = std::get_if<InsertList>(&v)) {
        const auto* b = std::get_if<InsertList>(&other.v);
        return b && a->pos + a->len == b->pos;
    }
    if (const auto* a = std::get_if<DeleteList>(&v)) {
        const auto* b = std::get_if<DeleteList>(&other.v);
        return b && a->span.is_mergable(b->span);
    }
    return false;
}

void EventHint::merge_right(const EventHint& other) {
    if (auto* a = std::get_if<InsertText>(&v); a && std::holds_alternative<InsertText>(other.v)) {
        const auto& b = std::get<InsertText>(other.v);
        a->event_len += b.event_len;
        a->unicode_len += b.unicode_len;
    } else if (auto* a = std::get_if<DeleteText>(&v); a && std::holds_alternative<DeleteText>(other.v)) {
        const auto& b = std::get<DeleteText>(other.v);
        a->unicode_len += b.unicode_len;
        a->span.merge(b.span);
    } else if (auto* a = std::get_if<InsertList>(&v); a && std::holds_alternative<InsertList>(other.v)) {
        a->len += std::get<InsertList>(other.v).len;
    } else if (auto* a = std::get_if<DeleteList>(&v); a && std::holds_alternative<DeleteList>(other.v)) {
        a->span.merge(std::get<DeleteList>(other.v).span);
    } else {
        panic_unreachable();
    }
}

void EventHintTable::add(ContainerIdx container, EventHint hint) {
    auto [it, inserted] = hints_.try_emplace(container);
    if (inserted) {
        order_.push_back(container);
    }
    auto& list = it->second;
    if (!list.empty() && list.back().can_merge(hint)) {
        list.back().merge_right(hint);
    } else {
        list.push_back(std::move(hint));
    }
}

const std::vector<EventHint>& EventHintTable::hints(ContainerIdx container) const {
    static const std::vector<EventHint> none;
    auto it = hints_.find(container);
    return it == hints_.end() ? none : it->second;
}

// ---- Commit-time conversion -----------------------------------------------------

std::vector<ContainerDiffEntry> change_to_diff(const CommitChangeView& change, EventHintTable hints,
                                               const SharedArena& arena, std::shared_ptr<const void> doc) {
    std::unordered_map<ContainerIdx, std::vector<Op>> ops_by_container;
    for (const Op& op : change.ops) {
        ops_by_container[op.container].push_back(op);
    }
    Converter conv{change, arena, std::move(doc)};
    std::vector<ContainerDiffEntry> out;
    for (ContainerIdx idx : hints.containers()) {
        auto found = ops_by_container.find(idx);
        if (found == ops_by_container.end()) {
            continue; // hints without ops contribute nothing
        }
        std::vector<Op>& ops = found->second;
        const std::vector<EventHint>& list = hints.hints(idx);
        std::size_t i = 0;
        std::size_t next_hint = 0;
        while (i < ops.size()) {
            if (next_hint >= list.size()) {
                panic_unreachable("Missing hint for op");
            }
            const EventHint& hint = list[next_hint++];
            const std::size_t hint_len = hint.atom_len();
            // The group gathers the hint's atoms; an op that runs past the
            // hint is cut, its rest staying for the next hint. (That also
            // covers the first op: ops may merge where their hints do not,
            // e.g. continuing inserts under different styles.)
            std::vector<Op> group;
            std::size_t total = 0;
            do {
                if (i >= ops.size()) {
                    panic("index out of bounds: the len is " + std::to_string(ops.size()) +
                          " but the index is " + std::to_string(i));
                }
                const std::size_t len = ops[i].atom_len();
                if (total + len <= hint_len || hint_len == 0) {
                    group.push_back(ops[i]);
                    total += len;
                    ++i;
                } else {
                    const std::size_t need = hint_len - total;
                    group.push_back(ops[i].slice(0, need));
                    ops[i] = ops[i].slice(need, len);
                    total = hint_len;
                }
            } while (total < hint_len);
            if (total != hint_len) {
                panic("Op/hint length mismatch: " + std::to_string(total) +
                      " != " + std::to_string(hint_len));
            }
            conv.convert(idx, hint, group, out);
        }
    }
    return out;
}

std::vector<StateContainerDiff> wrap_for_state(std::vector<ContainerDiffEntry> entries) {
    std::vector<StateContainerDiff> out;
    out.reserve(entries.size());
    for (auto& e : entries) {
        out.push_back(StateContainerDiff{e.container, std::move(e.diff), false, DiffMode::Linear});
    }
    return out;
}

// ---- Commit options ----------------------------------------------------------------

void TxnCommitFields::set_options(const CommitOptions& options) {
    origin = options.origin.value_or(InternalString());
    msg = options.commit_msg.value_or(nullptr);
    timestamp = options.timestamp;
}

void TxnCommitFields::fill_unset_options(const CommitOptions& options) {
    if (origin.empty() && options.origin) {
        origin = *options.origin;
    }
    if (!msg && options.commit_msg) {
        msg = *options.commit_msg;
    }
    if (!timestamp && options.timestamp) {
        timestamp = options.timestamp;
    }
}

CommitOptions TxnCommitFields::empty_commit_options() const {
    CommitOptions out;
    if (!origin.empty()) {
        out.origin = origin;
    }
    out.immediate_renew = true;
    if (msg) {
        out.commit_msg = msg;
    }
    out.timestamp = timestamp;
    return out;
}

Timestamp choose_commit_timestamp(std::optional<Timestamp> explicit_ts, bool record_timestamp,
                                  const WallClock& clock, Timestamp min_timestamp) {
    Timestamp chosen = 0;
    if (explicit_ts) {
        chosen = *explicit_ts;
    } else if (record_timestamp) {
        chosen = seconds_from_ms(clock.now_ms());
    }
    return std::max(chosen, min_timestamp);
}

// ---- TxnOps ----------------------------------------------------------------------------

std::size_t TxnOps::checked_len(const RawOpContent& content) {
    const std::size_t len = content.atom_len();
    if (len == 0) {
        panic("assertion failed: len > 0");
    }
    return len;
}

ID TxnOps::last_id_of(ID first, std::size_t len) {
    const std::int64_t last = static_cast<std::int64_t>(first.counter) + static_cast<std::int64_t>(len) - 1;
    const std::int64_t max = std::numeric_limits<Counter>::max();
    return ID(first.peer, static_cast<Counter>(std::min(last, max)));
}

void TxnOps::record(Op op, EventHint hint) {
    const std::size_t len = op.atom_len();
    next_counter_ += static_cast<Counter>(len);
    next_lamport_ += static_cast<Lamport>(len);
    event_hints_.add(op.container, std::move(hint));
    local_ops_.push(std::move(op));
}

} // namespace kivo
