// The fast-snapshot body of a movable-list container.
//
//   body       := values  peer_count:varint  peer:u64le * peer_count  structure
//   values     := varint count, then each visible value in list order in the
//                 compact value encoding (first, so the document can read the
//                 value without building the state)
//   structure  := columnar struct of 4 fields (varint 4, then):
//     items          row table, 3 columns: hidden_after (delta-RLE u64),
//                    pos_is_elem (bool RLE), value_id_is_elem (bool RLE).
//                    A leading record {invisible positions before the first
//                    visible one, true, true}, then one record per visible
//                    position {invisible positions up to the next visible
//                    one, position id == element id, value id == element id}
//     list_item_ids  row table, 3 columns: peer_idx (delta-RLE u64), counter
//                    (delta-RLE i32), lamport - counter (delta-RLE i32, 32-bit
//                    wrapping): every ListItem in list order
//     elem_ids       row table, 2 columns: peer_idx (delta-RLE u64), lamport
//                    (delta-RLE u32): element ids where pos_is_elem is false
//     value_ids      the same, for value ids where value_id_is_elem is false
//
// Peers are numbered on first registration, in the order position, element,
// value id of each visible position (and position alone for invisible ones).
// An unedited list stores no element ids and no value ids.

#include "kivo-columnar/table.h"
#include "kivo-internal/encoded_readers.h"
#include "kivo-internal/encoding/value_register.h"
#include "kivo-internal/state/movable_list_state.h"
#include "kivo-internal/state/peer_table.h"

namespace kivo {

namespace {

struct EncodedItemForFastSnapshot {
    std::uint64_t hidden_after = 0;
    bool pos_is_elem = true;
    bool value_id_is_elem = true;
};

struct EncodedId {
    std::uint64_t peer_idx = 0;
    std::uint32_t lamport = 0;
};

using ItemTable = columnar::RowTable<
    EncodedItemForFastSnapshot,
    columnar::Field<&EncodedItemForFastSnapshot::hidden_after, columnar::DeltaRleColumn<std::uint64_t>>,
    columnar::Field<&EncodedItemForFastSnapshot::pos_is_elem, columnar::BoolRleColumn>,
    columnar::Field<&EncodedItemForFastSnapshot::value_id_is_elem, columnar::BoolRleColumn>>;
using IdTable =
    columnar::RowTable<EncodedId,
                       columnar::Field<&EncodedId::peer_idx, columnar::DeltaRleColumn<std::uint64_t>>,
                       columnar::Field<&EncodedId::lamport, columnar::DeltaRleColumn<std::uint32_t>>>;

// Positions a decoded body may hold; a corrupt run count cannot make the
// decoder build more.
constexpr std::size_t kMaxDecodedPositions = std::size_t(1) << 24;

constexpr const char* kDecodeListValueFailed = "Decode list value failed";

KivoError movable_list_snapshot_corrupt() {
    return KivoError(KivoError::DecodeDataCorruptionError{});
}

} // namespace

void MovableListState::encode_snapshot_body(std::vector<std::uint8_t>& out) const {
    const auto visible = iter_with_last_move_id_and_elem_id();
    write_varint(out, visible.size());
    for (const auto& [e, id, elem] : visible) {
        elem->value.serialize(out);
    }

    ValueRegister<PeerID> peers;
    std::vector<EncodedItemForFastSnapshot> items{{0, true, true}};
    std::vector<EncodedListId> list_item_ids;
    std::vector<EncodedId> elem_ids;
    std::vector<EncodedId> value_ids;
    inner.list.for_each([&](const ListItem& item) {
        const EncodedListId encoded{
            peers.register_value(item.id.peer), item.id.counter,
            static_cast<std::int32_t>(item.id.lamport - static_cast<std::uint32_t>(item.id.counter))};
        if (!item.pointed_by) {
            ++items.back().hidden_after;
            list_item_ids.push_back(encoded);
            return;
        }
        const IdLp e = *item.pointed_by;
        const auto found = inner.elements.find(e);
        if (found == inner.elements.end()) {
            panic("a visible movable-list position points at a missing element");
        }
        const bool pos_is_elem = item.id.idlp() == e;
        const bool value_id_is_elem = found->second.value_id == e;
        items.push_back({0, pos_is_elem, value_id_is_elem});
        list_item_ids.push_back(encoded);
        if (!pos_is_elem) {
            elem_ids.push_back({peers.register_value(e.peer), e.lamport});
        }
        if (!value_id_is_elem) {
            value_ids.push_back(
                {peers.register_value(found->second.value_id.peer), found->second.value_id.lamport});
        }
    });

    columnar::ColumnarEncoder enc;
    columnar::write_record_header(enc, 4);
    if (!ItemTable::encode(enc, items) || !EncodedListIdTable::encode(enc, list_item_ids) ||
        !IdTable::encode(enc, elem_ids) || !IdTable::encode(enc, value_ids)) {
        panic("movable-list snapshot columns did not encode");
    }
    write_peer_table(out, peers.values());
    out.insert(out.end(), enc.bytes().begin(), enc.bytes().end());
}

std::expected<DecodedValue, KivoError> MovableListState::decode_value(std::span<const std::uint8_t> body) {
    const auto fail = [] {
        return std::unexpected(KivoError(KivoError::DecodeError{kDecodeListValueFailed}));
    };
    ByteReader reader(body);
    const auto count = reader.read_varint64();
    if (!count) {
        return fail();
    }
    std::vector<KivoValue> values;
    values.reserve(std::min<std::uint64_t>(*count, reader.remaining()));
    for (std::uint64_t i = 0; i < *count; ++i) {
        auto v = KivoValue::deserialize(reader);
        if (!v) {
            return fail();
        }
        values.push_back(std::move(*v));
    }
    return DecodedValue{KivoValue(std::move(values)), reader.rest()};
}

std::expected<MovableListState, KivoError>
MovableListState::decode_snapshot_fast(ContainerIdx idx, DecodedValue value, const StateDecodeContext&) {
    const KivoListValue* values = value.value.as_list();
    if (values == nullptr) {
        return std::unexpected(movable_list_snapshot_corrupt());
    }
    ByteReader reader(value.rest);
    auto peer_table = read_peer_table(reader);
    if (!peer_table) {
        return std::unexpected(movable_list_snapshot_corrupt());
    }
    const std::vector<PeerID> peers = std::move(*peer_table);

    columnar::ColumnarDecoder dec(reader.rest());
    if (auto h = columnar::read_record_header(dec, 4); !h) {
        return std::unexpected(KivoError::from(h.error()));
    }
    auto items = ItemTable::decode_iter(dec);
    if (!items) {
        return std::unexpected(KivoError::from(items.error()));
    }
    auto list_ids = EncodedListIdTable::decode_iter(dec);
    if (!list_ids) {
        return std::unexpected(KivoError::from(list_ids.error()));
    }
    auto elem_ids = IdTable::decode_iter(dec);
    if (!elem_ids) {
        return std::unexpected(KivoError::from(elem_ids.error()));
    }
    auto value_ids = IdTable::decode_iter(dec);
    if (!value_ids) {
        return std::unexpected(KivoError::from(value_ids.error()));
    }

    MovableListState state(idx);
    auto& inner = state.inner;
    std::size_t next_value = 0;
    std::size_t positions = 0;
    // The next record of a column; a missing one or a bad index is corrupt.
    const auto next_list_id = [&]() -> std::expected<IdFull, KivoError> {
        auto row = list_ids->next();
        if (!row) {
            return std::unexpected(KivoError::from(row.error()));
        }
        if (!*row || (*row)->peer_idx >= peers.size() || ++positions > kMaxDecodedPositions) {
            return std::unexpected(movable_list_snapshot_corrupt());
        }
        const Counter counter = (*row)->counter;
        const IdFull id(peers[(*row)->peer_idx], counter,
                        static_cast<Lamport>(static_cast<std::uint32_t>(counter) +
                                             static_cast<std::uint32_t>((*row)->lamport_sub_counter)));
        if (inner.id_to_list_leaf.contains(id.idlp())) {
            return std::unexpected(movable_list_snapshot_corrupt());
        }
        return id;
    };
    const auto next_id = [&](IdTable::Iter& it) -> std::expected<IdLp, KivoError> {
        auto row = it.next();
        if (!row) {
            return std::unexpected(KivoError::from(row.error()));
        }
        if (!*row || (*row)->peer_idx >= peers.size()) {
            return std::unexpected(movable_list_snapshot_corrupt());
        }
        return IdLp(peers[(*row)->peer_idx], (*row)->lamport);
    };

    bool leading = true;
    while (true) {
        auto row = items->next();
        if (!row) {
            return std::unexpected(KivoError::from(row.error()));
        }
        if (!*row) {
            break;
        }
        const EncodedItemForFastSnapshot item = **row;
        if (!leading) {
            const auto id = next_list_id();
            if (!id) {
                return std::unexpected(id.error());
            }
            IdLp elem = id->idlp();
            if (!item.pos_is_elem) {
                const auto e = next_id(*elem_ids);
                if (!e) {
                    return std::unexpected(e.error());
                }
                elem = *e;
            }
            IdLp value_id = elem;
            if (!item.value_id_is_elem) {
                const auto v = next_id(*value_ids);
                if (!v) {
                    return std::unexpected(v.error());
                }
                value_id = *v;
            }
            // Two positions never show one element.
            if (next_value >= values->size() || inner.elements.contains(elem)) {
                return std::unexpected(movable_list_snapshot_corrupt());
            }
            inner.push_item(*id, std::make_tuple(elem, (*values)[next_value++], value_id));
        }
        leading = false;
        if (item.hidden_after > kMaxDecodedPositions) {
            return std::unexpected(movable_list_snapshot_corrupt());
        }
        for (std::uint64_t h = 0; h < item.hidden_after; ++h) {
            const auto id = next_list_id();
            if (!id) {
                return std::unexpected(id.error());
            }
            inner.push_item(*id, std::nullopt);
        }
    }
    return state;
}

} // namespace kivo
