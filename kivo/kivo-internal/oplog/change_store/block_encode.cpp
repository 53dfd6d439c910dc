#include "kivo-internal/oplog/change_store/block_encode.h"

#include "kivo-columnar/table.h"
#include "kivo-common/container_kinds.h"
#include "kivo-common/internal_error.h"
#include "kivo-internal/encoded_readers.h"
#include "kivo-internal/encoding/outdated_encode_reordered.h"
#include "kivo-internal/encoding/tree_op_encoding.h"
#include "kivo-internal/encoding/value.h"

#include <iostream>
#include <limits>
#include <set>

namespace kivo {

namespace {

std::unexpected<KivoError> corrupt_block() {
    return std::unexpected(KivoError(KivoError::DecodeDataCorruptionError{}));
}

KivoError block_error(const ColumnarError& e) {
    return KivoError(KivoError::DecodeError{"Decode block error " + e.to_string()});
}

} // namespace

std::expected<EncodedBlock, ColumnarError> EncodedBlock::parse(std::span<const std::uint8_t> bytes) {
    columnar::ColumnarDecoder dec(bytes);
    EncodedBlock b;
    std::uint32_t* numbers[] = {&b.counter_start, &b.counter_len, &b.lamport_start, &b.lamport_len,
                                &b.change_count};
    for (std::uint32_t* n : numbers) {
        auto v = dec.read_u32();
        if (!v) {
            return std::unexpected(std::move(v.error()));
        }
        *n = *v;
    }
    std::span<const std::uint8_t>* sections[] = {
        &b.header, &b.change_meta, &b.cids, &b.keys, &b.positions, &b.ops, &b.delete_id_starts, &b.values};
    for (auto* s : sections) {
        auto v = dec.read_bytes();
        if (!v) {
            return std::unexpected(std::move(v.error()));
        }
        *s = *v;
    }
    return b;
}

void EncodedBlock::serialize(std::vector<std::uint8_t>& out) const {
    for (std::uint32_t n : {counter_start, counter_len, lamport_start, lamport_len, change_count}) {
        write_varint(out, n);
    }
    for (auto s : {header, change_meta, cids, keys, positions, ops, delete_id_starts, values}) {
        write_bytes(out, s);
    }
}

namespace block_encode {

namespace {

struct EncodedOpParts {
    std::int32_t prop = 0;
    encoding::Value value;
};

// The inverse of decode_op: the prop and value a change block stores for an
// op, registering keys and peers on the way.
EncodedOpParts encode_content(const Op& op, const SharedArena& arena, Registers& reg,
                              ValueRegister<InternalString>& keys,
                              std::vector<EncodedDeleteStartId>& deletes) {
    using namespace encoding;
    if (const auto* list = op.content.as_list()) {
        return std::visit(
            [&](const auto& l) -> EncodedOpParts {
                using L = std::decay_t<decltype(l)>;
                if constexpr (std::is_same_v<L, InnerListOp::InsertText>) {
                    return {std::int32_t(l.pos), StrValue{l.slice.as_str()}};
                } else if constexpr (std::is_same_v<L, InnerListOp::Insert>) {
                    auto values = arena.get_values(l.slice.start, l.slice.end);
                    return {std::int32_t(l.pos), NestedValue{KivoValue(std::move(values))}};
                } else if constexpr (std::is_same_v<L, InnerListOp::Delete>) {
                    deletes.push_back({reg.peer.register_value(l.span.id_start.peer), l.span.id_start.counter,
                                       l.span.span.signed_len});
                    return {std::int32_t(l.span.span.pos), DeleteSeqValue{}};
                } else if constexpr (std::is_same_v<L, InnerListOp::Move>) {
                    return {std::int32_t(l.to),
                            ListMove{l.from, reg.peer.register_value(l.elem_id.peer), l.elem_id.lamport}};
                } else if constexpr (std::is_same_v<L, InnerListOp::Set>) {
                    return {0, ListSet{reg.peer.register_value(l.elem_id.peer), l.elem_id.lamport, l.value}};
                } else if constexpr (std::is_same_v<L, InnerListOp::StyleStart>) {
                    return {std::int32_t(l.start), MarkStart{l.end - l.start, l.key, l.value, l.info}};
                } else {
                    return {0, NullValue{}};
                }
            },
            list->v);
    }
    if (const auto* map = std::get_if<MapSet>(&op.content.v)) {
        const auto prop = std::int32_t(keys.register_value(map->key));
        if (map->value) {
            return {prop, NestedValue{*map->value}};
        }
        return {prop, DeleteOnceValue{}};
    }
    if (const auto* tree = std::get_if<std::shared_ptr<const TreeOp>>(&op.content.v)) {
        return {0, RawTreeMoveValue{reg.encode_tree_op(**tree)}};
    }
    const auto& future = std::get<FutureInnerContent>(op.content.v);
    if (const auto* counter = std::get_if<FutureInnerContent::Counter>(&future.v)) {
        return {0, F64Value{counter->value}};
    }
    const auto& unknown = std::get<FutureInnerContent::Unknown>(future.v);
    return {unknown.prop, NestedValue{unknown.value ? *unknown.value : KivoValue()}};
}

template <typename Table, typename Row>
std::vector<std::uint8_t> encode_record_table(const std::vector<Row>& rows) {
    columnar::ColumnarEncoder enc;
    columnar::write_record_header(enc, 1);
    if (!Table::encode(enc, rows)) {
        panic_err("column did not encode");
    }
    return std::move(enc).into_bytes();
}

} // namespace

std::vector<std::uint8_t> encode_block(std::span<const Change> changes, const SharedArena& arena) {
    if (changes.empty()) {
        panic("Empty block");
    }
    const Change& first = changes.front();
    const Change& last = changes.back();
    Registers reg;
    reg.peer.register_value(first.id.peer);
    ValueRegister<InternalString> keys;
    ValueRegister<ContainerID> cids;

    std::set<std::vector<std::uint8_t>> positions;
    for (const Change& c : changes) {
        for (const Op& op : c.ops.elements()) {
            if (const auto* tree = std::get_if<std::shared_ptr<const TreeOp>>(&op.content.v)) {
                if ((*tree)->kind != TreeOp::Kind::Delete) {
                    positions.insert((*tree)->position);
                }
            }
        }
    }
    for (const auto& p : positions) {
        reg.position.register_value(p);
    }

    std::vector<EncodedOp> ops;
    std::vector<EncodedDeleteStartId> deletes;
    std::vector<std::uint8_t> values;
    for (const Change& c : changes) {
        for (const Op& op : c.ops.elements()) {
            auto cid = arena.get_container_id(op.container);
            if (!cid) {
                panic_missing("container id of an encoded op");
            }
            const auto cidx = std::uint32_t(cids.register_value(*cid));
            auto parts = encode_content(op, arena, reg, keys, deletes);
            auto [kind, size] = encoding::write_value_content(parts.value, values, keys);
            (void)size;
            ops.push_back(EncodedOp{cidx, parts.prop, kind, std::uint32_t(op.atom_len())});
        }
    }

    std::vector<std::uint8_t> cids_bytes;
    write_varint(cids_bytes, cids.size());
    for (const ContainerID& id : cids.values()) {
        write_varint(cids_bytes, 4);
        cids_bytes.push_back(id.is_root() ? 1 : 0);
        cids_bytes.push_back(container_kinds::to_code_byte(id.container_type()));
        if (const auto* root = id.as_root()) {
            write_varint(cids_bytes, 0);
            write_zigzag32(cids_bytes, std::int32_t(keys.register_value(root->name)));
        } else {
            const auto* normal = id.as_normal();
            write_varint(cids_bytes, reg.peer.register_value(normal->peer));
            write_zigzag32(cids_bytes, normal->counter);
        }
    }

    std::vector<std::uint8_t> positions_bytes;
    if (!positions.empty()) {
        std::vector<EncodedPositionDelta> rows;
        const std::vector<std::uint8_t>* prev = nullptr;
        for (const auto& p : reg.position.values()) {
            std::size_t common = 0;
            if (prev != nullptr) {
                while (common < prev->size() && common < p.size() && (*prev)[common] == p[common]) {
                    ++common;
                }
            }
            rows.push_back({common, std::vector<std::uint8_t>(p.begin() + std::ptrdiff_t(common), p.end())});
            prev = &p;
        }
        positions_bytes = encode_record_table<PositionDeltaTable>(rows);
    }
    const auto ops_bytes = encode_record_table<EncodedOpTable>(ops);
    std::vector<std::uint8_t> deletes_bytes;
    if (!deletes.empty()) {
        deletes_bytes = encode_record_table<EncodedDeleteStartIdTable>(deletes);
    }

    auto meta = block_meta_encode::encode_block_meta(changes, reg.peer);

    std::vector<std::uint8_t> keys_bytes;
    for (const InternalString& k : keys.values()) {
        write_str(keys_bytes, k.as_str());
    }

    EncodedBlock block;
    block.counter_start = std::uint32_t(first.id.counter);
    block.counter_len = std::uint32_t(last.ctr_end()) - std::uint32_t(first.id.counter);
    block.lamport_start = first.lamport;
    block.lamport_len = std::uint32_t(last.lamport + last.atom_len()) - first.lamport;
    block.change_count = std::uint32_t(changes.size());
    block.header = meta.header;
    block.change_meta = meta.change_meta;
    block.cids = cids_bytes;
    block.keys = keys_bytes;
    block.positions = positions_bytes;
    block.ops = ops_bytes;
    block.delete_id_starts = deletes_bytes;
    block.values = values;
    std::vector<std::uint8_t> out;
    block.serialize(out);
    return out;
}

std::expected<std::vector<InternalString>, KivoError> decode_keys(std::span<const std::uint8_t> bytes) {
    columnar::ColumnarDecoder dec(bytes);
    std::vector<InternalString> out;
    while (!dec.cursor().at_end()) {
        auto s = dec.read_str();
        if (!s) {
            return corrupt_block();
        }
        out.emplace_back(*s);
    }
    return out;
}

std::expected<std::vector<ContainerID>, KivoError>
decode_container_ids(std::span<const std::uint8_t> bytes, std::span<const PeerID> peers,
                     std::span<const InternalString> keys) {
    columnar::Cursor c(bytes);
    auto count = c.read_varint_u64();
    // A row takes at least five bytes.
    if (!count || *count > c.remaining() / 5) {
        return corrupt_block();
    }
    std::vector<ContainerID> out;
    out.reserve(*count);
    for (std::uint64_t i = 0; i < *count; ++i) {
        auto fields = c.read_varint_u64();
        if (!fields || *fields < 4) {
            return corrupt_block();
        }
        auto is_root = c.pop();
        auto kind = c.pop();
        if (!is_root || !kind || *is_root > 1) {
            return corrupt_block();
        }
        auto index = c.read_varint_u64();
        if (!index) {
            return corrupt_block();
        }
        auto key_or_counter = c.read_zigzag_i32();
        if (!key_or_counter) {
            return corrupt_block();
        }
        const ContainerType type = container_kinds::from_code_byte(*kind);
        if (*is_root == 1) {
            if (*key_or_counter < 0 || std::size_t(*key_or_counter) >= keys.size()) {
                return corrupt_block();
            }
            out.push_back(ContainerID::new_root(keys[std::size_t(*key_or_counter)].as_str(), type));
        } else {
            if (*index >= peers.size()) {
                return corrupt_block();
            }
            out.push_back(ContainerID::new_normal(ID(peers[*index], *key_or_counter), type));
        }
    }
    return out;
}

std::expected<BlockHead, KivoError> decode_block_head(std::span<const std::uint8_t> bytes) {
    auto block = EncodedBlock::parse(bytes);
    if (!block) {
        return std::unexpected(block_error(block.error()));
    }
    return block_meta_encode::decode_block_meta(block->header, block->change_count, block->counter_start,
                                                block->counter_len, block->lamport_start, block->lamport_len);
}

std::expected<BlockRanges, KivoError> read_block_ranges(std::span<const std::uint8_t> bytes) {
    columnar::Cursor c(bytes);
    std::uint32_t n[4];
    for (auto& v : n) {
        auto r = c.read_varint_u32();
        if (!r) {
            return std::unexpected(KivoError(KivoError::DecodeError{"Decode block error: bad block ranges"}));
        }
        v = *r;
    }
    // The ranges that decode_block_meta accepts: counters non-negative
    // 32-bit, Lamport times unsigned 32-bit.
    if (std::uint64_t(n[0]) + n[1] > std::uint64_t(std::numeric_limits<Counter>::max()) ||
        std::uint64_t(n[2]) + n[3] > std::uint64_t(std::numeric_limits<Lamport>::max())) {
        return std::unexpected(KivoError(KivoError::DecodeError{"Decode block error: bad block ranges"}));
    }
    return BlockRanges{Counter(n[0]), Counter(std::uint32_t(n[0] + n[1])), n[2], Lamport(n[2] + n[3])};
}

std::expected<std::vector<Change>, KivoError> decode_block(std::span<const std::uint8_t> bytes,
                                                           const SharedArena& arena, const BlockHead* meta) {
    auto block = EncodedBlock::parse(bytes);
    if (!block) {
        return std::unexpected(block_error(block.error()));
    }
    std::optional<BlockHead> own_head;
    if (meta == nullptr) {
        auto head = block_meta_encode::decode_block_meta(block->header, block->change_count,
                                                         block->counter_start, block->counter_len,
                                                         block->lamport_start, block->lamport_len);
        if (!head) {
            return std::unexpected(std::move(head.error()));
        }
        own_head.emplace(std::move(*head));
        meta = &*own_head;
    }
    const std::size_t n = meta->change_count;
    if (n != block->change_count || meta->counters.size() != n + 1 || meta->lamports.size() != n ||
        meta->deps.size() != n) {
        return corrupt_block();
    }
    auto keys = meta->keys(block->keys);
    if (!keys) {
        return std::unexpected(std::move(keys.error()));
    }
    auto cids = meta->container_ids(block->cids, block->keys);
    if (!cids) {
        return std::unexpected(std::move(cids.error()));
    }

    // change_meta: timestamps, message lengths, message bytes.
    auto ts_dec = columnar::DeltaOfDeltaDecoder::new_(block->change_meta);
    if (!ts_dec) {
        return std::unexpected(block_error(ts_dec.error()));
    }
    auto timestamps = std::move(*ts_dec).take_n_finalize_i64(n);
    if (!timestamps) {
        return std::unexpected(block_error(timestamps.error()));
    }
    auto msg_lens = columnar::RleDecoder<std::uint32_t>(timestamps->second).take_n_finalize(n);
    if (!msg_lens) {
        return std::unexpected(block_error(msg_lens.error()));
    }
    columnar::Cursor msg_bytes(msg_lens->second);

    std::vector<std::vector<std::uint8_t>> positions;
    if (!block->positions.empty()) {
        columnar::ColumnarDecoder dec(block->positions);
        if (auto h = columnar::read_record_header(dec, 1); !h) {
            return std::unexpected(block_error(h.error()));
        }
        auto rows = PositionDeltaTable::decode(dec);
        if (!rows) {
            return std::unexpected(block_error(rows.error()));
        }
        for (auto& row : *rows) {
            std::vector<std::uint8_t> p;
            if (!positions.empty()) {
                const auto& prev = positions.back();
                if (row.common_prefix_length > prev.size()) {
                    return corrupt_block();
                }
                p.assign(prev.begin(), prev.begin() + std::ptrdiff_t(row.common_prefix_length));
            }
            p.insert(p.end(), row.rest.begin(), row.rest.end());
            positions.push_back(std::move(p));
        }
    }

    columnar::ColumnarDecoder ops_dec(block->ops);
    if (auto h = columnar::read_record_header(ops_dec, 1); !h) {
        return std::unexpected(block_error(h.error()));
    }
    auto op_rows = EncodedOpTable::decode_iter(ops_dec);
    if (!op_rows) {
        return std::unexpected(block_error(op_rows.error()));
    }

    std::optional<IterableEncodedDeleteStartId> delete_rows;
    if (!block->delete_id_starts.empty()) {
        columnar::ColumnarDecoder dec(block->delete_id_starts);
        if (auto h = columnar::read_record_header(dec, 1); !h) {
            return std::unexpected(block_error(h.error()));
        }
        auto it = EncodedDeleteStartIdTable::decode_iter(dec);
        if (!it) {
            return std::unexpected(block_error(it.error()));
        }
        delete_rows.emplace(std::move(*it));
    }
    const DeleteStartSource next_delete =
        [&]() -> std::expected<std::optional<EncodedDeleteStartId>, KivoError> {
        if (!delete_rows) {
            return std::optional<EncodedDeleteStartId>{};
        }
        auto r = delete_rows->next();
        if (!r) {
            return std::unexpected(block_error(r.error()));
        }
        return *r;
    };

    std::vector<Change> changes(n);
    for (std::size_t i = 0; i < n; ++i) {
        Change& c = changes[i];
        c.id = ID(meta->peer, meta->counters[i]);
        c.lamport = meta->lamports[i];
        c.deps = meta->deps[i];
        c.timestamp = timestamps->first[i];
        if (const std::uint32_t len = msg_lens->first[i]; len != 0) {
            auto text = msg_bytes.try_take_n(len);
            if (!text) {
                return corrupt_block();
            }
            if (!is_valid_utf8(*text)) {
                std::cerr << "Invalid UTF8 String\n";
                return corrupt_block();
            }
            c.commit_msg = std::make_shared<const std::string>(text->begin(), text->end());
        }
    }

    const ValueDecodeArena tables{**keys, meta->peers};
    columnar::Cursor values(block->values);
    std::int64_t counter = block->counter_start;
    const std::int64_t counter_end = std::int64_t(block->counter_start) + block->counter_len;
    std::size_t i = 0;
    while (true) {
        auto row = op_rows->next();
        if (!row) {
            return std::unexpected(block_error(row.error()));
        }
        if (!*row) {
            break;
        }
        const EncodedOp& op = **row;
        while (i + 1 < n && counter >= std::int64_t(meta->counters[i + 1])) {
            ++i;
        }
        if (counter + op.len > counter_end || op.container_index >= (*cids)->size() || op.len == 0) {
            return corrupt_block();
        }
        const ID id(meta->peer, Counter(counter));
        auto value = encoding::read_value_content(op.value_type, values, tables.keys, id.peer, id.counter);
        if (!value) {
            return std::unexpected(std::move(value.error()));
        }
        const ContainerID& cid = (**cids)[op.container_index];
        auto content = decode_op(cid, std::move(*value), next_delete, arena, tables, positions, op.prop, id);
        if (!content) {
            return std::unexpected(std::move(content.error()));
        }
        if (content->content_len() != op.len) {
            return corrupt_block();
        }
        const ContainerIdx idx = arena.register_container(cid);
        changes[i].ops.push(Op{Counter(counter), idx, std::move(*content)});
        counter += op.len;
    }
    if (counter != counter_end) {
        return corrupt_block();
    }
    // Every change must span exactly its counters.
    for (std::size_t k = 0; k < n; ++k) {
        if (changes[k].atom_len() != std::size_t(std::int64_t(meta->counters[k + 1]) - meta->counters[k])) {
            return corrupt_block();
        }
    }
    return changes;
}

} // namespace block_encode
} // namespace kivo
