#include "kivo-internal/encoding/fast_snapshot.h"

#include "kivo-common/internal_error.h"
#include "kivo-common/leb128.h"
#include "kivo-internal/oplog/oplog.h"

#include <algorithm>

namespace kivo::fast_snapshot {

namespace {

constexpr std::uint8_t kEmptyStateMark = 'E';

void write_u32_le(std::vector<std::uint8_t>& out, std::size_t n) {
    if (n > UINT32_MAX) {
        panic("snapshot section larger than 4 GiB");
    }
    for (int i = 0; i < 4; ++i) {
        out.push_back(std::uint8_t(n >> (8 * i)));
    }
}

void write_section(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    write_u32_le(out, bytes.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Reads one length-prefixed section at `pos`, advancing it.
std::expected<SharedBytes, KivoError> read_section(const SharedBytes& body, std::size_t& pos) {
    if (body.size() - pos < 4) {
        return std::unexpected(KivoError::DecodeDataCorruptionError{});
    }
    std::size_t len = 0;
    for (int i = 0; i < 4; ++i) {
        len |= std::size_t(body[pos + i]) << (8 * i);
    }
    pos += 4;
    if (body.size() - pos < len) {
        return std::unexpected(KivoError::DecodeDataCorruptionError{});
    }
    SharedBytes out = body.slice(pos, pos + len);
    pos += len;
    return out;
}

void sort_by_lamport(std::vector<Change>& changes) {
    std::sort(changes.begin(), changes.end(),
              [](const Change& a, const Change& b) { return a.lamport < b.lamport; });
}

} // namespace

void write_snapshot_body(Snapshot snapshot, std::vector<std::uint8_t>& out) {
    const std::size_t state_len = snapshot.state_bytes ? snapshot.state_bytes->size() : 1;
    out.reserve(out.size() + 12 + snapshot.oplog_bytes.size() + state_len +
                snapshot.shallow_root_state_bytes.size());
    write_section(out, snapshot.oplog_bytes);
    snapshot.oplog_bytes = {};
    if (snapshot.state_bytes) {
        write_section(out, *snapshot.state_bytes);
        snapshot.state_bytes.reset();
    } else {
        const std::uint8_t mark = kEmptyStateMark;
        write_section(out, std::span(&mark, 1));
    }
    write_section(out, snapshot.shallow_root_state_bytes);
}

std::expected<Snapshot, KivoError> read_snapshot_body(const SharedBytes& body) {
    std::size_t pos = 0;
    Snapshot s;
    auto oplog = read_section(body, pos);
    if (!oplog) {
        return std::unexpected(oplog.error());
    }
    auto state = read_section(body, pos);
    if (!state) {
        return std::unexpected(state.error());
    }
    auto shallow = read_section(body, pos);
    if (!shallow) {
        return std::unexpected(shallow.error());
    }
    s.oplog_bytes = std::move(*oplog);
    if (!(state->size() == 1 && (*state)[0] == kEmptyStateMark)) {
        s.state_bytes = std::move(*state);
    }
    s.shallow_root_state_bytes = std::move(*shallow);
    return s;
}

void encode_snapshot(SnapshotDoc& doc, std::vector<std::uint8_t>& out) {
    if (doc.drop_pending_events() != 0) {
        panic("encode_snapshot: the document has pending events");
    }
    Frontiers state_frontiers;
    doc.with_state([&](SnapshotStateStore& state) { state_frontiers = state.frontiers(); });
    const bool detached = doc.is_detached();

    Snapshot snapshot;
    bool shallow = false;
    Frontiers latest;
    doc.with_oplog_and_state([&](OpLog& oplog, SnapshotStateStore& state) {
        if (state.has_shallow_root_store()) {
            shallow = true;
            latest = oplog.dag().shallow_since_frontiers();
            return;
        }
        if (state.is_in_txn()) {
            panic("encode_snapshot: the state is inside a transaction");
        }
        snapshot.oplog_bytes = oplog.change_store().flush_and_export(oplog.vv(), oplog.frontiers());
        latest = oplog.frontiers();
        if (!detached) {
            snapshot.state_bytes = state.flush_and_export_store();
        }
    });
    if (shallow) {
        const std::vector<std::uint8_t> bytes = doc.export_shallow_snapshot(latest);
        out.insert(out.end(), bytes.begin(), bytes.end());
        return;
    }
    if (detached) {
        // The state section is always taken at the latest version: move
        // there, export, move back, and drop the events of both moves.
        if (auto r = doc.apply_checkout_diff(latest, false, false); !r) {
            panic_err("encode_snapshot: checkout to the latest version: " + r.error().to_string());
        }
        doc.with_state(
            [&](SnapshotStateStore& state) { snapshot.state_bytes = state.flush_and_export_store(); });
        if (auto r = doc.apply_checkout_diff(state_frontiers, false, false); !r) {
            panic_err("encode_snapshot: checkout back to the detached version: " + r.error().to_string());
        }
        (void)doc.drop_pending_events();
    }
    write_snapshot_body(std::move(snapshot), out);
}

std::expected<void, KivoError> import_oplog_section(OpLog& oplog, const SharedBytes& bytes) {
    auto imported = oplog.change_store().import_all(bytes);
    if (!imported) {
        return std::unexpected(imported.error());
    }
    std::optional<ShallowStart> start;
    if (imported->start_version) {
        start = ShallowStart{imported->start_version->first, imported->start_version->second};
    }
    return oplog.dag().set_loaded_version(imported->vv, imported->frontiers, start);
}

std::expected<void, KivoError> decode_snapshot(SnapshotDoc& doc, const SharedBytes& body,
                                               std::string_view origin) {
    auto snapshot = read_snapshot_body(body);
    if (!snapshot) {
        return std::unexpected(snapshot.error());
    }
    const bool state_absent = !snapshot->state_bytes;
    std::expected<void, KivoError> result;
    doc.with_oplog_and_state([&](OpLog& oplog, SnapshotStateStore& state) {
        if (!oplog.is_empty() || oplog.len_changes() != 0 || !oplog.arena().can_import_snapshot()) {
            panic("InternalError importing snapshot to an non-empty doc");
        }
        if (auto r = state.check_snapshot_import(); !r) {
            result = std::unexpected(r.error());
            return;
        }
        if (!state.frontiers().empty() || !oplog.frontiers().empty()) {
            panic("decode_snapshot: frontiers are not empty before a snapshot import");
        }
        if (auto r = import_oplog_section(oplog, snapshot->oplog_bytes); !r) {
            result = std::unexpected(r.error());
            return;
        }
        Frontiers version = oplog.frontiers();
        if (!snapshot->shallow_root_state_bytes.empty()) {
            auto root = state.decode_shallow_root(snapshot->shallow_root_state_bytes,
                                                  oplog.dag().shallow_since_frontiers());
            if (!root) {
                result = std::unexpected(root.error());
                return;
            }
            if (auto r = state.decode_state(snapshot->state_bytes.value_or(SharedBytes())); !r) {
                result = std::unexpected(r.error());
                return;
            }
            doc.set_history_shallow_root(snapshot->shallow_root_state_bytes);
            if (state_absent) {
                version = *root;
            }
        } else if (snapshot->state_bytes) {
            if (auto r = state.import_store_bytes(*snapshot->state_bytes); !r) {
                result = std::unexpected(r.error());
                return;
            }
        }
        state.init_at_version(version, origin);
    });
    if (!result) {
        return result;
    }
    if (state_absent) {
        doc.set_detached(true);
        return checkout_to_latest(doc, false);
    }
    return {};
}

void encode_updates(const OpLog& oplog, const VersionVector& vv, std::vector<std::uint8_t>& out) {
    VersionVector start = vv;
    // A shallow history has nothing before its start.
    for (const auto& [peer, counter] : oplog.dag().shallow_since_vv()) {
        if (start.get_or_zero(peer) < counter) {
            start.insert(peer, counter);
        }
    }
    oplog.change_store().write_blocks_between(start, oplog.dag().shallow_since_vv(), oplog.vv(), out);
}

std::expected<std::vector<Change>, KivoError>
decode_snapshot_changes(const SharedBytes& body, const SharedArena& arena, const VersionVector& vv) {
    std::size_t pos = 0;
    auto oplog = read_section(body, pos);
    if (!oplog) {
        return std::unexpected(oplog.error());
    }
    auto changes = ChangeStore::read_changes_from_export(*oplog, arena, vv);
    if (!changes) {
        return std::unexpected(changes.error());
    }
    sort_by_lamport(*changes);
    return changes;
}

std::expected<std::vector<Change>, KivoError>
decode_updates(const SharedBytes& body, const SharedArena& arena, const VersionVector& vv) {
    std::vector<Change> all;
    ByteReader reader(body.span());
    while (reader.remaining() > 0) {
        auto len = reader.read_varint64();
        if (!len || *len > reader.remaining()) {
            return std::unexpected(KivoError::DecodeDataCorruptionError{});
        }
        const std::size_t start = reader.position();
        (void)reader.take(std::size_t(*len));
        auto changes =
            ChangeStore::changes_of_block_bytes(body.slice(start, start + std::size_t(*len)), arena, vv);
        if (!changes) {
            return std::unexpected(changes.error());
        }
        all.insert(all.end(), std::make_move_iterator(changes->begin()),
                   std::make_move_iterator(changes->end()));
    }
    sort_by_lamport(all);
    return all;
}

std::expected<ImportBlobMetadata, KivoError> decode_updates_meta(const SharedBytes& body) {
    SharedArena arena;
    auto changes = decode_updates(body, arena, VersionVector());
    if (!changes) {
        return std::unexpected(changes.error());
    }
    ImportBlobMetadata meta;
    meta.mode = EncodedBlobMode::Update;
    meta.changeNum = std::uint32_t(changes->size());
    // A peer's start is the first counter of its first change here, so a
    // blob that holds several changes of a peer starts where the first one
    // does; dependencies below that (or on peers the blob does not hold)
    // are where the blob's history starts.
    for (const Change& c : *changes) {
        meta.partialEndVv.insert(c.peer(), c.ctr_end());
        const auto start = meta.partialStartVv.get(c.peer());
        if (!start || c.ctr_start() < *start) {
            meta.partialStartVv.insert(c.peer(), c.ctr_start());
        }
    }
    for (const Change& c : *changes) {
        for (const ID& dep : c.deps) {
            const auto start = meta.partialStartVv.get(dep.peer);
            if ((!start || dep.counter < *start) && !meta.startFrontiers.contains(dep)) {
                meta.startFrontiers.push(dep);
            }
        }
    }
    if (!changes->empty()) {
        meta.startTimestamp = changes->front().timestamp;
        meta.endTimestamp = changes->back().timestamp;
    }
    return meta;
}

std::expected<ImportBlobMetadata, KivoError> decode_snapshot_meta(const SharedBytes& body) {
    auto snapshot = read_snapshot_body(body);
    if (!snapshot) {
        return std::unexpected(snapshot.error());
    }
    OpLog oplog;
    if (auto r = import_oplog_section(oplog, snapshot->oplog_bytes); !r) {
        return std::unexpected(r.error());
    }
    ImportBlobMetadata meta;
    meta.partialEndVv = oplog.vv();
    if (oplog.dag().is_shallow()) {
        meta.partialStartVv = oplog.dag().shallow_since_vv().to_vv();
        meta.startFrontiers = oplog.dag().shallow_since_frontiers();
    }
    meta.startTimestamp = oplog.get_timestamp_of_version(meta.startFrontiers);
    meta.endTimestamp = oplog.get_greatest_timestamp(oplog.frontiers());
    meta.changeNum = std::uint32_t(oplog.change_store().change_num());
    meta.mode = snapshot->shallow_root_state_bytes.empty() ? EncodedBlobMode::Snapshot
                                                           : EncodedBlobMode::ShallowSnapshot;
    return meta;
}

} // namespace kivo::fast_snapshot

namespace kivo {

std::optional<BlobMetaIter::Item> BlobMetaIter::next() {
    if (error_ || pos_ >= blobs_.size()) {
        return std::nullopt;
    }
    const SharedBytes& blob = blobs_[pos_++];
    auto fail = [&](KivoError e) -> std::optional<Item> {
        error_ = std::move(e);
        return std::nullopt;
    };
    auto header = parse_blob_header(blob, false);
    if (!header) {
        return fail(header.error());
    }
    std::expected<ImportBlobMetadata, KivoError> meta;
    switch (header->mode) {
    case EncodeMode::OutdatedUpdates:
    case EncodeMode::OutdatedSnapshot:
        return fail(KivoError::ImportUnsupportedEncodingMode{});
    case EncodeMode::Snapshot:
        meta = fast_snapshot::decode_snapshot_meta(header->body);
        break;
    case EncodeMode::Updates:
        meta = fast_snapshot::decode_updates_meta(header->body);
        break;
    case EncodeMode::Unspecified:
        // No writer puts the automatic mode into a blob.
        return fail(KivoError::IncompatibleFutureEncodingError{std::size_t(EncodeMode::Unspecified)});
    }
    if (!meta) {
        return fail(meta.error());
    }
    return Item{std::move(*meta), blob};
}

} // namespace kivo
