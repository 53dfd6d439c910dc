#include "kivo-internal/state/movable_list_state.h"

#include <algorithm>

namespace kivo {

namespace movable_list {

namespace {

std::size_t cache_len(const MovableListCache& c, IndexUnit unit) {
    return static_cast<std::size_t>(unit == IndexUnit::Op ? c.include_dead_len : c.user_len);
}

} // namespace

std::size_t InnerState::len(IndexUnit unit) const {
    return cache_len(list.root_cache(), unit);
}

std::optional<btree::QueryResult> InnerState::query(std::size_t pos, IndexUnit unit) const {
    if (unit == IndexUnit::Op) {
        return list.query<MovableListDeadInclusiveQuery>(pos).first;
    }
    return list.query<MovableListUserIndexQuery>(pos).first;
}

const ListItem* InnerState::list_item_by_id(IdLp id) const {
    const auto it = id_to_list_leaf.find(id);
    if (it == id_to_list_leaf.end() || !list.contains_leaf(it->second)) {
        return nullptr;
    }
    return &list.get_elem(it->second);
}

std::size_t InnerState::index_of_leaf(btree::LeafIndex leaf, IndexUnit unit) const {
    std::size_t n = 0;
    list.sum_caches_before_leaf(
        btree::Cursor{leaf, 0}, [&](const MovableListCache& c) { n += cache_len(c, unit); },
        [](const ListItem&, std::uint64_t) {});
    return n;
}

std::optional<std::size_t> InnerState::index_of_list_item(IdLp id, IndexUnit unit) const {
    const auto it = id_to_list_leaf.find(id);
    if (it == id_to_list_leaf.end() || !list.contains_leaf(it->second)) {
        return std::nullopt;
    }
    return index_of_leaf(it->second, unit);
}

std::optional<std::size_t> InnerState::get_child_index(const ContainerID& id, IndexUnit unit) const {
    const auto c = child_container_to_elem.find(id);
    if (c == child_container_to_elem.end()) {
        return std::nullopt;
    }
    const auto e = elements.find(c->second);
    if (e == elements.end()) {
        return std::nullopt;
    }
    const ContainerID* held = e->second.value.as_container();
    if (held == nullptr || !(*held == id)) {
        return std::nullopt; // a stale entry
    }
    const ListItem* item = list_item_by_id(e->second.pos);
    if (item == nullptr) {
        return std::nullopt;
    }
    if (item->pointed_by != c->second) {
        panic("a movable-list element's position does not point back at it");
    }
    return index_of_list_item(e->second.pos, unit);
}

void InnerState::insert_list_item(std::size_t op_pos, IdFull id) {
    ListItem item{id, std::nullopt};
    btree::LeafIndex leaf;
    if (list.is_empty()) {
        leaf = list.push(std::move(item)).leaf;
    } else {
        const auto at = query(op_pos, IndexUnit::Op);
        if (!at) {
            panic_unreachable();
        }
        leaf = list.insert_by_cursor(at->cursor, std::move(item)).first.leaf;
    }
    id_to_list_leaf.insert_or_assign(id.idlp(), leaf);
}

void InnerState::remove_element(IdLp elem) {
    elements.erase(elem);
}

std::optional<KivoValue> InnerState::update_value(IdLp elem, KivoValue value, IdLp value_id) {
    if (const ContainerID* c = value.as_container()) {
        child_container_to_elem.insert_or_assign(*c, elem);
    }
    const auto it = elements.find(elem);
    if (it == elements.end()) {
        elements.emplace(elem, Element{std::move(value), value_id, kNoPosition});
        return std::nullopt;
    }
    Element& e = it->second;
    if (const ContainerID* old = e.value.as_container(); old != nullptr && !(e.value == value)) {
        child_container_to_elem.erase(*old);
    }
    KivoValue previous = std::exchange(e.value, std::move(value));
    e.value_id = value_id;
    return previous;
}

PosUpdate InnerState::update_pos(IdLp elem, IdLp new_pos, bool remove_old) {
    std::optional<IdLp> old;
    if (const auto it = elements.find(elem); it != elements.end()) {
        if (it->second.pos == new_pos) {
            return PosUpdate{};
        }
        old = it->second.pos;
        it->second.pos = new_pos;
    } else {
        elements.emplace(elem, Element{KivoValue(), kNoPosition, new_pos});
    }
    PosUpdate out;
    if (const auto leaf = id_to_list_leaf.find(new_pos);
        leaf != id_to_list_leaf.end() && list.contains_leaf(leaf->second)) {
        out.new_leaf = leaf->second;
        out.became_visible = !list.get_elem(leaf->second).pointed_by.has_value();
        (void)list.update_leaf(leaf->second, [&](ListItem& item) { item.pointed_by = elem; });
    }
    if (old && old->peer != kNoPosition.peer) {
        const auto leaf = id_to_list_leaf.find(*old);
        if (remove_old) {
            if (leaf == id_to_list_leaf.end()) {
                panic("a moved element's old position is missing");
            }
            const btree::LeafIndex at = leaf->second;
            id_to_list_leaf.erase(leaf);
            const auto removed = list.remove_leaf(at);
            if (!removed || removed->pointed_by != elem) {
                panic("a moved element's old position did not point at it");
            }
        } else if (leaf != id_to_list_leaf.end() && list.contains_leaf(leaf->second)) {
            (void)list.update_leaf(leaf->second, [](ListItem& item) { item.pointed_by.reset(); });
            out.old_leaf = leaf->second;
        }
    }
    return out;
}

EventPositions InnerState::update_positions(const PosUpdate& u) const {
    EventPositions out;
    out.became_visible = u.became_visible;
    if (u.old_leaf) {
        out.delete_at = index_of_leaf(*u.old_leaf, IndexUnit::User);
    }
    if (u.became_visible) {
        if (!u.new_leaf) {
            panic_unreachable();
        }
        std::size_t at = index_of_leaf(*u.new_leaf, IndexUnit::User);
        if (out.delete_at && *out.delete_at < at) {
            ++at;
        }
        out.insert_at = at;
    }
    return out;
}

std::vector<btree::LeafIndex> InnerState::leaves_in(std::size_t start, std::size_t end) const {
    std::vector<btree::LeafIndex> out;
    if (start >= end) {
        return out;
    }
    const auto at = query(start, IndexUnit::Op);
    if (!at || !at->found) {
        return out;
    }
    std::optional<btree::LeafIndex> leaf = at->cursor.leaf;
    for (std::size_t i = start; i < end && leaf; ++i) {
        out.push_back(*leaf);
        leaf = list.next_leaf(*leaf);
    }
    return out;
}

void InnerState::delete_range(std::size_t start, std::size_t end, std::vector<ContainerID>* deleted) {
    for (const btree::LeafIndex leaf : leaves_in(start, end)) {
        const auto item = list.remove_leaf(leaf);
        if (!item) {
            panic_missing("list item of a deleted leaf");
        }
        id_to_list_leaf.erase(item->id.idlp());
        if (!item->pointed_by) {
            continue;
        }
        const auto e = elements.find(*item->pointed_by);
        if (e == elements.end()) {
            panic("a visible movable-list position points at a missing element");
        }
        if (const ContainerID* c = e->second.value.as_container(); c != nullptr && deleted != nullptr) {
            deleted->push_back(*c);
        }
        elements.erase(e);
    }
}

void InnerState::delete_range_for_diff(std::size_t start, std::size_t end,
                                       std::unordered_map<IdLp, KivoValue>& removed, std::size_t& counter,
                                       DiffMode mode, std::unordered_map<IdLp, ElementDelta>& diff) {
    for (const btree::LeafIndex leaf : leaves_in(start, end)) {
        const auto item = list.remove_leaf(leaf);
        if (!item) {
            panic_missing("list item of a deleted leaf");
        }
        id_to_list_leaf.erase(item->id.idlp());
        if (!item->pointed_by) {
            continue;
        }
        const IdLp id = *item->pointed_by;
        const auto e = elements.find(id);
        if (e == elements.end()) {
            panic("a visible movable-list position points at a missing element");
        }
        removed.insert_or_assign(id, e->second.value);
        if (mode != DiffMode::Checkout) {
            if (const auto d = diff.find(id); d != diff.end()) {
                // Deleted and moved in one diff: the element keeps its value
                // and is placed again at its new position.
                if (!d->second.value_id) {
                    d->second.value = e->second.value;
                    d->second.value_id = e->second.value_id;
                    d->second.value_updated = false;
                }
                if (!d->second.pos) {
                    d->second.pos = e->second.pos;
                }
            }
        }
        ++counter;
        elements.erase(e);
    }
}

void InnerState::push_item(IdFull id, std::optional<std::tuple<IdLp, KivoValue, IdLp>> elem) {
    ListItem item{id, std::nullopt};
    if (elem) {
        auto& [e, value, value_id] = *elem;
        if (const ContainerID* c = value.as_container()) {
            child_container_to_elem.insert_or_assign(*c, e);
        }
        elements.insert_or_assign(e, Element{std::move(value), value_id, id.idlp()});
        item.pointed_by = e;
    }
    const btree::Cursor at = list.push(std::move(item));
    id_to_list_leaf.insert_or_assign(id.idlp(), at.leaf);
}

} // namespace movable_list

// ---- lookups ---------------------------------------------------------------------

std::optional<std::size_t> MovableListState::convert_index(std::size_t index, IndexUnit from,
                                                           IndexUnit to) const {
    const std::size_t from_len = inner.len(from);
    if (index == from_len) {
        return inner.len(to);
    }
    if (index > from_len) {
        return std::nullopt;
    }
    const auto at = inner.query(index, from);
    if (!at) {
        return std::nullopt;
    }
    return inner.index_of_leaf(at->cursor.leaf, to);
}

const ListItem* MovableListState::item_at(std::size_t index, IndexUnit unit) const {
    const auto at = inner.query(index, unit);
    if (!at || !inner.list.contains_leaf(at->cursor.leaf)) {
        return nullptr;
    }
    return &inner.list.get_elem(at->cursor.leaf);
}

const KivoValue* MovableListState::get(std::size_t index, IndexUnit unit) const {
    if (index >= len()) {
        return nullptr;
    }
    const ListItem* item = item_at(index, unit);
    if (item == nullptr || !item->pointed_by) {
        return nullptr;
    }
    const auto e = inner.elements.find(*item->pointed_by);
    return e == inner.elements.end() ? nullptr : &e->second.value;
}

std::optional<IdLp> MovableListState::get_elem_id_at(std::size_t index, IndexUnit unit) const {
    const ListItem* item = item_at(index, unit);
    return item ? item->pointed_by : std::nullopt;
}

std::optional<PeerID> MovableListState::get_creator_at(std::size_t index) const {
    const auto e = get_elem_id_at(index, IndexUnit::User);
    return e ? std::optional<PeerID>(e->peer) : std::nullopt;
}

std::optional<PeerID> MovableListState::get_last_mover_at(std::size_t index) const {
    const ListItem* item = item_at(index, IndexUnit::User);
    return item ? std::optional<PeerID>(item->id.peer) : std::nullopt;
}

std::optional<PeerID> MovableListState::get_last_editor_at(std::size_t index) const {
    const auto found = element_at(index, IndexUnit::User);
    return found ? std::optional<PeerID>(found->second->value_id.peer) : std::nullopt;
}

std::optional<ID> MovableListState::list_item_op_id_at(std::size_t index, IndexUnit unit) const {
    const ListItem* item = item_at(index, unit);
    return item ? std::optional<ID>(item->id.id()) : std::nullopt;
}

std::optional<IdFull> MovableListState::list_item_id_at(std::size_t index) const {
    const ListItem* item = item_at(index, IndexUnit::User);
    return item ? std::optional<IdFull>(item->id) : std::nullopt;
}

std::optional<std::pair<IdLp, const MovableListState::Element*>>
MovableListState::element_at(std::size_t index, IndexUnit unit) const {
    const ListItem* item = item_at(index, unit);
    if (item == nullptr || !item->pointed_by) {
        return std::nullopt;
    }
    const auto e = inner.elements.find(*item->pointed_by);
    if (e == inner.elements.end()) {
        panic("a visible movable-list position points at a missing element");
    }
    return std::make_pair(e->first, &e->second);
}

std::vector<std::tuple<IdLp, IdFull, const MovableListState::Element*>>
MovableListState::iter_with_last_move_id_and_elem_id() const {
    std::vector<std::tuple<IdLp, IdFull, const Element*>> out;
    inner.list.for_each([&](const ListItem& item) {
        if (!item.pointed_by) {
            return;
        }
        const auto e = inner.elements.find(*item.pointed_by);
        if (e == inner.elements.end()) {
            panic("a visible movable-list position points at a missing element");
        }
        out.emplace_back(e->first, item.id, &e->second);
    });
    return out;
}

// ---- container-state operations ------------------------------------------------

KivoValue MovableListState::get_value() const {
    std::vector<KivoValue> values;
    values.reserve(len());
    for (const auto& [e, id, elem] : iter_with_last_move_id_and_elem_id()) {
        values.push_back(elem->value);
    }
    return KivoValue(std::move(values));
}

std::optional<event::Index> MovableListState::get_child_index(const ContainerID& id) const {
    const auto at = inner.get_child_index(id, IndexUnit::User);
    return at ? std::optional<event::Index>(event::Index::Seq{*at}) : std::nullopt;
}

bool MovableListState::contains_child(const ContainerID& id) const {
    return inner.get_child_index(id, IndexUnit::User).has_value();
}

std::vector<ContainerID> MovableListState::get_child_containers() const {
    std::vector<ContainerID> out;
    for (const auto& [c, e] : inner.child_container_to_elem) {
        const auto it = inner.elements.find(e);
        if (it != inner.elements.end() && it->second.value.as_container() != nullptr &&
            *it->second.value.as_container() == c) {
            out.push_back(c);
        }
    }
    return out;
}

bool MovableListState::is_state_empty() const {
    return inner.list.is_empty() && inner.elements.empty();
}

MovableListState MovableListState::fork(const Configure&) const {
    return *this;
}

std::expected<ApplyLocalOpReturn, KivoError> MovableListState::apply_local_op(const RawOp& raw, const Op&) {
    const auto* list_op = std::get_if<ListOp>(&raw.content.v);
    if (list_op == nullptr) {
        panic_unreachable();
    }
    ApplyLocalOpReturn out;
    const PeerID q = raw.id.peer;
    const Counter n = raw.id.counter;
    const Lamport l = raw.lamport;
    if (const auto* ins = std::get_if<ListOp::Insert>(&list_op->v)) {
        const auto* values = std::get_if<ListSlice::RawValues>(&ins->slice.v);
        if (values == nullptr) {
            panic("a movable list got inserted text");
        }
        const auto view = values->view();
        for (std::size_t i = 0; i < view.size(); ++i) {
            const std::uint64_t lamport = std::uint64_t(l) + i;
            if (lamport >= UINT32_MAX) {
                panic("a movable-list element id cannot hold the Lamport time 4294967295");
            }
            const IdLp elem(q, Lamport(lamport));
            inner.insert_list_item(ins->pos + i,
                                   IdFull(q, Counter(std::int64_t(n) + std::int64_t(i)), elem.lamport));
            (void)inner.update_value(elem, view[i], elem);
            (void)inner.update_pos(elem, elem, false);
        }
    } else if (const auto* del = std::get_if<DeleteSpanWithId>(&list_op->v)) {
        const auto start = static_cast<std::size_t>(del->span.start());
        inner.delete_range(start, start + del->span.atom_len(), &out.deleted_containers);
    } else if (const auto* mv = std::get_if<ListOp::Move>(&list_op->v)) {
        if (!inner.elements.contains(mv->elem_id)) {
            panic("a local move of a missing movable-list element");
        }
        inner.insert_list_item(mv->from < mv->to ? std::size_t(mv->to) + 1 : std::size_t(mv->to),
                               IdFull(q, n, l));
        (void)inner.update_pos(mv->elem_id, IdLp(q, l), true);
    } else if (const auto* set = std::get_if<ListOp::Set>(&list_op->v)) {
        auto previous = inner.update_value(set->elem_id, set->value, IdLp(q, l));
        if (previous) {
            if (const ContainerID* c = previous->as_container()) {
                out.deleted_containers.push_back(*c);
            }
        }
    } else {
        panic_unreachable();
    }
    return out;
}

namespace {

// The event under construction: values inserted in one go, with from_move.
struct EventValues {
    std::vector<ValueOrHandler> values;
    [[nodiscard]] std::size_t length() const { return values.size(); }
    [[nodiscard]] EventValues take(std::size_t n) {
        EventValues head;
        head.values.assign(values.begin(), values.begin() + std::ptrdiff_t(n));
        values.erase(values.begin(), values.begin() + std::ptrdiff_t(n));
        return head;
    }
    [[nodiscard]] std::expected<void, EventValues> value_extend(EventValues other) {
        values.insert(values.end(), std::make_move_iterator(other.values.begin()),
                      std::make_move_iterator(other.values.end()));
        return {};
    }
    friend bool operator==(const EventValues&, const EventValues&) = default;
};
struct FromMove {
    bool from_move = false;
    [[nodiscard]] bool is_mergeable(const FromMove& o) const { return from_move == o.from_move; }
    friend bool operator==(const FromMove&, const FromMove&) = default;
};
using EventDelta = delta::Delta<EventValues, FromMove>;

constexpr std::size_t kEventChunk = 8;

ListDiff to_list_diff(const EventDelta& delta) {
    ListDiff out;
    const auto& items = delta.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        if (item.is_retain()) {
            out.retain(item.as_retain().retain);
        } else if (item.is_delete()) {
            out.replace({}, item.as_delete().delete_);
        } else {
            const auto& ins = item.as_insert();
            const std::size_t del =
                i + 1 < items.size() && items[i + 1].is_delete() ? items[i + 1].as_delete().delete_ : 0;
            const auto& v = ins.insert.values;
            for (std::size_t at = 0; at < v.size(); at += kEventChunk) {
                const std::size_t stop = std::min(v.size(), at + kEventChunk);
                out.replace(std::vector<ValueOrHandler>(v.begin() + std::ptrdiff_t(at),
                                                        v.begin() + std::ptrdiff_t(stop)),
                            stop == v.size() ? del : 0, ins.attributes.from_move);
            }
            if (del > 0) {
                ++i;
            }
        }
    }
    return out;
}

} // namespace

Diff MovableListState::apply(const MovableListInnerDelta& diff, const DiffApplyContext& ctx) {
    using movable_list::EventPositions;
    EventDelta event;
    const auto add = [&](EventDelta part) { event = std::move(event).compose(std::move(part)); };
    const auto insertion = [&](std::size_t at, const KivoValue& value, bool from_move) {
        EventDelta part;
        part.retain(at);
        part.insert(EventValues{{ctx.doc.convert(value)}}, FromMove{from_move});
        return part;
    };
    std::unordered_map<IdLp, ElementDelta> elements = diff.elements;
    std::unordered_map<IdLp, KivoValue> removed;

    // Phase 1: deletions, counted in Op positions of the state before.
    std::size_t s = 0;
    for (const auto& item : diff.list.items()) {
        if (item.is_retain()) {
            s += item.as_retain().retain;
        } else if (item.is_delete()) {
            const std::size_t n = item.as_delete().delete_;
            const auto a = convert_index(s, IndexUnit::Op, IndexUnit::User);
            const auto b = convert_index(s + n, IndexUnit::Op, IndexUnit::User);
            if (!a || !b) {
                panic("a movable-list diff deletes past the end");
            }
            EventDelta part;
            part.retain(*a);
            part.del(*b - *a);
            add(std::move(part));
            std::size_t counter = *a;
            inner.delete_range_for_diff(s, s + n, removed, counter, ctx.mode, elements);
            if (counter != *b) {
                panic("a movable-list diff deleted an unexpected number of elements");
            }
        }
    }
    // Phase 2: new positions, all invisible.
    s = 0;
    for (const auto& item : diff.list.items()) {
        if (item.is_retain()) {
            s += item.as_retain().retain;
        } else if (item.is_insert()) {
            const auto& ids = item.as_insert().insert.ids;
            for (std::size_t j = 0; j < ids.length(); ++j) {
                inner.insert_list_item(s + j, ids.at(j));
            }
            s += ids.length();
        }
    }
    // Phase 3: elements.
    for (const auto& [e, d] : elements) {
        const auto found = inner.elements.find(e);
        if (found == inner.elements.end()) {
            if (!d.pos || !d.value_id) {
                panic("a new movable-list element comes without its position and value id");
            }
            (void)inner.update_value(e, d.value, *d.value_id);
            const EventPositions ev = inner.update_positions(inner.update_pos(e, *d.pos, false));
            if (ev.insert_at) {
                const auto taken = removed.extract(e);
                const bool same = !taken.empty() && taken.mapped() == d.value;
                add(insertion(*ev.insert_at, d.value, (!d.value_updated && ev.delete_at) || same));
            }
            if (!ev.became_visible) {
                inner.remove_element(e);
            }
            continue;
        }
        const KivoValue cv = found->second.value;
        const IdLp cid = found->second.value_id;
        const IdLp cp = found->second.pos;
        if (d.value_id && !(d.value == cv) && (ctx.mode != DiffMode::Import || *d.value_id > cid)) {
            removed.erase(e);
            (void)inner.update_value(e, d.value, *d.value_id);
            if (const auto at = inner.index_of_list_item(inner.elements.at(e).pos, IndexUnit::User)) {
                EventDelta part;
                part.retain(*at);
                part.insert(EventValues{{ctx.doc.convert(d.value)}}, FromMove{false});
                part.del(1);
                add(std::move(part));
            }
        }
        if (d.pos && *d.pos != cp && (ctx.mode != DiffMode::Import || *d.pos > cp)) {
            const EventPositions ev = inner.update_positions(inner.update_pos(e, *d.pos, false));
            if (ev.insert_at) {
                const KivoValue current = inner.elements.at(e).value;
                const auto taken = removed.extract(e);
                const bool same = !taken.empty() && taken.mapped() == current;
                add(insertion(*ev.insert_at, current, (!d.value_updated && ev.delete_at) || same));
            }
            if (ev.delete_at) {
                EventDelta part;
                part.retain(*ev.delete_at);
                part.del(1);
                add(std::move(part));
            }
            if (!ev.became_visible) {
                inner.remove_element(e);
            }
        }
    }
    // Elements whose position went and did not come back are gone.
    for (const auto& [e, value] : removed) {
        inner.remove_element(e);
    }
    return Diff{to_list_diff(event)};
}

Diff MovableListState::apply_diff_and_convert(const InternalDiff& diff, const DiffApplyContext& ctx) {
    const auto* delta = dynamic_cast<const MovableListInnerDelta*>(&diff);
    if (delta == nullptr) {
        return Diff{ListDiff{}};
    }
    return apply(*delta, ctx);
}

void MovableListState::apply_diff(const InternalDiff& diff, const DiffApplyContext& ctx) {
    (void)apply_diff_and_convert(diff, ctx);
}

Diff MovableListState::to_diff(const DocRef& doc) const {
    ListDiff out;
    std::vector<ValueOrHandler> group;
    for (const auto& [e, id, elem] : iter_with_last_move_id_and_elem_id()) {
        group.push_back(doc.convert(elem->value));
        if (group.size() == kEventChunk) {
            out.replace(std::move(group), 0);
            group.clear();
        }
    }
    if (!group.empty()) {
        out.replace(std::move(group), 0);
    }
    return Diff{std::move(out)};
}

} // namespace kivo
