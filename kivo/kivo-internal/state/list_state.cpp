#include "kivo-internal/state/list_state.h"
#include "kivo-internal/state/peer_table.h"

#include "kivo-columnar/serde.h"
#include "kivo-common/internal_error.h"
#include "kivo-common/leb128.h"
#include "kivo-internal/encoding/list_ids.h"

#include <algorithm>
#include <unordered_map>

namespace kivo {

namespace {

KivoError list_decode_error(const char* text) {
    return KivoError(KivoError::DecodeError{text});
}

constexpr const char* kBadListBody = "Decode list state failed";

IdFull advance_list_id(IdFull id, std::size_t k) {
    return IdFull(id.peer, static_cast<Counter>(id.counter + static_cast<Counter>(k)),
                  static_cast<Lamport>(id.lamport + static_cast<Lamport>(k)));
}

} // namespace

void ListState::index_child(const ListStateElem& elem, btree::LeafIndex leaf) {
    if (const ContainerID* id = elem.value.as_container()) {
        child_index_.insert_or_assign(*id, leaf);
    }
}

void ListState::unindex_child(const KivoValue& value) {
    if (const ContainerID* id = value.as_container()) {
        child_index_.erase(*id);
    }
}

void ListState::insert(std::size_t pos, KivoValue value, IdFull id) {
    if (pos > len()) {
        panic("list insert past the end: " + std::to_string(pos) + " > " + std::to_string(len()));
    }
    if (pos == len()) {
        push(std::move(value), id);
        return;
    }
    ListStateElem elem{std::move(value), id};
    const bool is_container = elem.value.is_container();
    const auto [found, q] = list_.query<ListFinder>(pos);
    if (!found) {
        panic_missing("query result for the insert position");
    }
    ListStateElem copy = is_container ? elem : ListStateElem{};
    const auto [cursor, split] = list_.insert_by_cursor(found->cursor, std::move(elem));
    (void)split;
    if (is_container) {
        index_child(copy, cursor.leaf);
    }
}

void ListState::insert_batch(std::size_t pos, std::span<const KivoValue> values, IdFull first) {
    for (std::size_t k = 0; k < values.size(); ++k) {
        insert(pos + k, values[k], advance_list_id(first, k));
    }
}

void ListState::push(KivoValue value, IdFull id) {
    ListStateElem elem{std::move(value), id};
    const bool is_container = elem.value.is_container();
    ListStateElem copy = is_container ? elem : ListStateElem{};
    const btree::Cursor cursor = list_.push(std::move(elem));
    if (is_container) {
        index_child(copy, cursor.leaf);
    }
}

KivoValue ListState::delete_at(std::size_t pos) {
    if (pos >= len()) {
        panic("list delete past the end: " + std::to_string(pos) + " >= " + std::to_string(len()));
    }
    const auto [found, q] = list_.query<ListFinder>(pos);
    if (!found) {
        panic_missing("query result for the deleted position");
    }
    std::optional<ListStateElem> elem = list_.remove_leaf(found->cursor.leaf);
    if (!elem) {
        panic_missing("leaf of the deleted element");
    }
    unindex_child(elem->value);
    return std::move(elem->value);
}

void ListState::delete_range(std::size_t start, std::size_t end, std::vector<ContainerID>* deleted) {
    if (start >= end) {
        return;
    }
    if (end > len()) {
        panic("list delete past the end: " + std::to_string(end) + " > " + std::to_string(len()));
    }
    if (end - start == 1) {
        KivoValue v = delete_at(start);
        if (deleted != nullptr) {
            if (const ContainerID* id = v.as_container()) {
                deleted->push_back(*id);
            }
        }
        return;
    }
    auto from = list_.query<ListFinder>(start).first;
    auto to = list_.query<ListFinder>(end).first;
    std::vector<ContainerID> removed;
    {
        auto drain = list_.drain(from, to);
        while (std::optional<ListStateElem> elem = drain.next()) {
            if (const ContainerID* id = elem->value.as_container()) {
                removed.push_back(*id);
            }
        }
    }
    for (const ContainerID& id : removed) {
        child_index_.erase(id);
    }
    if (deleted != nullptr) {
        deleted->insert(deleted->end(), removed.begin(), removed.end());
    }
}

std::optional<KivoValue> ListState::get(std::size_t pos) const {
    if (pos >= len()) {
        return std::nullopt;
    }
    const auto [found, q] = list_.query<ListFinder>(pos);
    if (!found) {
        return std::nullopt;
    }
    return list_.get_elem(found->cursor.leaf).value;
}

std::optional<IdFull> ListState::get_id_at(std::size_t pos) const {
    if (pos >= len()) {
        return std::nullopt;
    }
    const auto [found, q] = list_.query<ListFinder>(pos);
    if (!found) {
        return std::nullopt;
    }
    return list_.get_elem(found->cursor.leaf).id;
}

std::optional<std::size_t> ListState::get_index_of_id(ID id) const {
    std::size_t i = 0;
    std::optional<std::size_t> out;
    auto it = list_.iter();
    while (const ListStateElem* e = it.next()) {
        if (e->id.peer == id.peer && e->id.counter == id.counter) {
            out = i;
            break;
        }
        ++i;
    }
    return out;
}

std::vector<KivoValue> ListState::iter() const {
    std::vector<KivoValue> out;
    out.reserve(len());
    list_.for_each([&](const ListStateElem& e) { out.push_back(e.value); });
    return out;
}

std::vector<ListStateElem> ListState::iter_with_id() const {
    return list_.to_vec();
}

bool ListState::contains_child_container(const ContainerID& id) const {
    auto it = child_index_.find(id);
    return it != child_index_.end() && list_.contains_leaf(it->second);
}

std::optional<std::size_t> ListState::get_child_container_index(const ContainerID& id) const {
    auto it = child_index_.find(id);
    if (it == child_index_.end() || !list_.contains_leaf(it->second)) {
        return std::nullopt;
    }
    std::size_t pos = 0;
    list_.sum_caches_before_leaf(
        btree::Cursor{it->second, 0},
        [&](const std::uint64_t& cache) { pos += static_cast<std::size_t>(cache); },
        [](const ListStateElem&, std::uint64_t) {});
    return pos;
}

void ListState::apply_list_diff(const ListInternalDiff& diff, const DiffApplyContext& ctx, ListDiff* event) {
    std::size_t cursor = 0;
    for (const auto& item : diff.delta.items()) {
        if (item.is_retain()) {
            const std::size_t n = item.as_retain().retain;
            cursor += n;
            if (event != nullptr) {
                event->retain(n);
            }
        } else if (item.is_insert()) {
            const SliceWithId& slice = item.as_insert().insert;
            std::vector<KivoValue> values;
            if (const auto* range = std::get_if<SliceRange>(&slice.values)) {
                if (ctx.doc.arena == nullptr) {
                    panic("a list diff names shared values but no arena was given");
                }
                values = ctx.doc.arena->get_values(range->start, range->end);
            } else {
                values.push_back(std::get<KivoValue>(slice.values));
            }
            insert_batch(cursor, values, slice.id);
            cursor += values.size();
            if (event != nullptr) {
                for (std::size_t at = 0; at < values.size(); at += kListEventChunk) {
                    const std::size_t stop = std::min(values.size(), at + kListEventChunk);
                    std::vector<ValueOrHandler> group;
                    group.reserve(stop - at);
                    for (std::size_t k = at; k < stop; ++k) {
                        group.push_back(ctx.doc.convert(values[k]));
                    }
                    event->replace(std::move(group), 0);
                }
            }
        } else {
            const std::size_t n = item.as_delete().delete_;
            delete_range(cursor, cursor + n);
            if (event != nullptr) {
                event->replace({}, n);
            }
        }
    }
}

Diff ListState::apply_diff_and_convert(const InternalDiff& diff, const DiffApplyContext& ctx) {
    ListDiff event;
    if (const auto* list = dynamic_cast<const ListInternalDiff*>(&diff)) {
        apply_list_diff(*list, ctx, &event);
    }
    return Diff{std::move(event)};
}

void ListState::apply_diff(const InternalDiff& diff, const DiffApplyContext& ctx) {
    if (const auto* list = dynamic_cast<const ListInternalDiff*>(&diff)) {
        apply_list_diff(*list, ctx, nullptr);
    }
}

std::expected<ApplyLocalOpReturn, KivoError> ListState::apply_local_op(const RawOp& raw, const Op& /*op*/) {
    ApplyLocalOpReturn out;
    const auto* list_op = std::get_if<ListOp>(&raw.content.v);
    if (list_op == nullptr) {
        panic_unreachable("a list state got a non-list operation");
    }
    if (const auto* ins = std::get_if<ListOp::Insert>(&list_op->v)) {
        const auto* values = std::get_if<ListSlice::RawValues>(&ins->slice.v);
        if (values == nullptr) {
            panic_unreachable("a list state got inserted text");
        }
        insert_batch(ins->pos, values->view(), IdFull(raw.id.peer, raw.id.counter, raw.lamport));
    } else if (const auto* del = std::get_if<DeleteSpanWithId>(&list_op->v)) {
        const auto start = static_cast<std::size_t>(del->span.start());
        delete_range(start, start + del->span.atom_len(), &out.deleted_containers);
    } else {
        panic_unreachable("a list state got a list operation other than insert or delete");
    }
    return out;
}

Diff ListState::to_diff(const DocRef& doc) {
    ListDiff event;
    std::vector<ValueOrHandler> group;
    list_.for_each([&](const ListStateElem& e) {
        group.push_back(doc.convert(e.value));
        if (group.size() == kListEventChunk) {
            event.replace(std::move(group), 0);
            group.clear();
        }
    });
    if (!group.empty()) {
        event.replace(std::move(group), 0);
    }
    return Diff{std::move(event)};
}

KivoValue ListState::get_value() {
    return KivoValue(iter());
}

std::optional<event::Index> ListState::get_child_index(const ContainerID& id) {
    if (auto pos = get_child_container_index(id)) {
        return event::Index(event::Index::Seq{*pos});
    }
    return std::nullopt;
}

std::vector<ContainerID> ListState::get_child_containers() const {
    std::vector<ContainerID> out;
    list_.for_each([&](const ListStateElem& e) {
        if (const ContainerID* id = e.value.as_container()) {
            out.push_back(*id);
        }
    });
    return out;
}

ListState ListState::fork(const Configure& /*config*/) const {
    return *this;
}

// Snapshot body:
//   value   := varint n, then the n element values in the compact value form
//              (no value-kind byte before the count)
//   peers   := varint n, n x u64 little-endian, in first-met list order
//   ids     := a one-field columnar record: per element, in list order, the
//              peer index, the counter and the Lamport minus the counter
void ListState::encode_snapshot_body(std::vector<std::uint8_t>& out) {
    write_varint(out, len());
    list_.for_each([&](const ListStateElem& e) { e.value.serialize(out); });
    std::vector<PeerID> peers;
    std::unordered_map<PeerID, std::uint64_t> peer_index;
    std::vector<EncodedListId> rows;
    rows.reserve(len());
    list_.for_each([&](const ListStateElem& e) {
        auto [it, fresh] = peer_index.try_emplace(e.id.peer, peers.size());
        if (fresh) {
            peers.push_back(e.id.peer);
        }
        const auto lamport_sub_counter =
            static_cast<std::int32_t>(e.id.lamport - static_cast<std::uint32_t>(e.id.counter));
        rows.push_back(EncodedListId{it->second, e.id.counter, lamport_sub_counter});
    });
    write_peer_table(out, peers);
    EncodedListIds::serialize(rows, out);
}

std::expected<DecodedValue, KivoError> ListState::decode_value(std::span<const std::uint8_t> body) {
    const auto fail = [] { return std::unexpected(list_decode_error("Decode list value failed")); };
    ByteReader reader(body);
    const auto count = reader.read_varint64();
    if (!count) {
        return fail();
    }
    std::vector<KivoValue> values;
    // Every value takes at least one byte, so the bytes left bound the count.
    if (*count > reader.remaining()) {
        return fail();
    }
    values.reserve(static_cast<std::size_t>(*count));
    for (std::uint64_t i = 0; i < *count; ++i) {
        auto v = KivoValue::deserialize(reader);
        if (!v) {
            return fail();
        }
        values.push_back(std::move(*v));
    }
    return DecodedValue{KivoValue(std::move(values)), reader.rest()};
}

std::expected<ListState, KivoError> ListState::decode_snapshot_fast(ContainerIdx idx, DecodedValue value,
                                                                    const StateDecodeContext& /*ctx*/) {
    const auto* list = value.value.as_list();
    if (list == nullptr) {
        return std::unexpected(list_decode_error("Decode list value failed"));
    }
    ByteReader reader(value.rest);
    auto peer_table = read_peer_table(reader);
    if (!peer_table) {
        return std::unexpected(list_decode_error(kBadListBody));
    }
    const std::vector<PeerID> peers = std::move(*peer_table);
    columnar::ColumnarDecoder dec(reader.rest());
    auto rows = EncodedListIds::deserialize(dec);
    if (!rows) {
        return std::unexpected(KivoError::from(std::move(rows.error())));
    }
    ListState state(idx);
    const auto& values = *list;
    std::vector<ListStateElem> elems;
    for (std::size_t i = 0;; ++i) {
        auto row = rows->next();
        if (!row) {
            return std::unexpected(KivoError::from(std::move(row.error())));
        }
        if (!row->has_value()) {
            if (i != values.size()) {
                return std::unexpected(list_decode_error(kBadListBody));
            }
            break;
        }
        const EncodedListId& r = **row;
        if (i >= values.size() || r.peer_idx >= peers.size()) {
            return std::unexpected(list_decode_error(kBadListBody));
        }
        const auto lamport = static_cast<Lamport>(static_cast<std::uint32_t>(r.counter) +
                                                  static_cast<std::uint32_t>(r.lamport_sub_counter));
        state.push(values[i], IdFull(peers[static_cast<std::size_t>(r.peer_idx)], r.counter, lamport));
    }
    return state;
}

} // namespace kivo
