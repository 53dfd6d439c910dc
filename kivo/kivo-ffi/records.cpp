#include "kivo-ffi/records.h"

namespace kivo::ffi {

ChangeMeta ChangeMeta::from(const kivo::ChangeMeta& meta) {
    ChangeMeta out;
    out.lamport = meta.lamport;
    out.id = meta.id;
    out.timestamp = meta.timestamp;
    if (meta.message) {
        out.message = *meta.message;
    }
    out.deps = Frontiers::make(meta.deps);
    out.len = static_cast<std::uint32_t>(meta.len);
    return out;
}

ImportStatus ImportStatus::from(const kivo::KivoDoc::ImportStatus& status) {
    ImportStatus out;
    out.success = to_peer_map(status.success);
    if (status.pending) {
        out.pending = to_peer_map(*status.pending);
    }
    return out;
}

ImportBlobMetadata ImportBlobMetadata::from(const kivo::ImportBlobMetadata& meta) {
    ImportBlobMetadata out;
    out.partialStartVv = VersionVector::make(meta.partialStartVv);
    out.partialEndVv = VersionVector::make(meta.partialEndVv);
    out.startTimestamp = meta.startTimestamp;
    out.startFrontiers = Frontiers::make(meta.startFrontiers);
    out.endTimestamp = meta.endTimestamp;
    out.changeNum = meta.changeNum;
    out.mode = std::string(kivo::encoded_blob_mode_text(meta.mode));
    return out;
}

kivo::CommitOptions CommitOptions::to_kivo() const {
    kivo::CommitOptions out;
    if (origin) {
        out.origin = kivo::InternalString(*origin);
    }
    out.immediate_renew = immediateRenew;
    out.timestamp = timestamp;
    if (commitMsg) {
        out.commit_msg = std::make_shared<const std::string>(*commitMsg);
    }
    return out;
}

Result<std::shared_ptr<const Cursor>> Cursor::decode(std::span<const std::uint8_t> bytes) {
    return guard([&]() -> Result<std::shared_ptr<const Cursor>> {
        auto c = kivo::Cursor::decode(bytes);
        if (!c) {
            return std::unexpected(Error::from(kivo::KivoError(kivo::KivoError::DecodeError{c.error()})));
        }
        return make(std::move(*c));
    });
}

UndoItemMeta UndoItemMeta::from(kivo::UndoItemMeta meta) {
    UndoItemMeta out;
    out.value = KivoValue::from(meta.value);
    out.cursors.reserve(meta.cursors.size());
    for (kivo::CursorWithPos& c : meta.cursors) {
        out.cursors.push_back(
            CursorWithPos{Cursor::make(std::move(c.cursor)), AbsolutePosition::from(c.pos)});
    }
    return out;
}

kivo::UndoItemMeta UndoItemMeta::to_kivo() const {
    kivo::UndoItemMeta out;
    out.value = value.to_kivo();
    out.cursors.reserve(cursors.size());
    for (const CursorWithPos& c : cursors) {
        if (c.cursor) {
            out.cursors.push_back(kivo::CursorWithPos{c.cursor->to_kivo(), c.pos.to_kivo()});
        }
    }
    return out;
}

EphemeralStoreEvent EphemeralStoreEvent::from(const kivo::EphemeralStoreEvent& e) {
    EphemeralStoreEvent out;
    out.by = e.by;
    if (e.added) {
        out.added = *e.added;
    }
    if (e.removed) {
        out.removed = *e.removed;
    }
    if (e.updated) {
        out.updated = *e.updated;
    }
    return out;
}

} // namespace kivo::ffi
