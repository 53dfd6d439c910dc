#pragma once
// The plain records of the object API and their conversions from the
// engine's records of the same meaning. Records own their texts, lists and
// maps; a field that is an object (frontiers, version vector, cursor) holds
// a shared reference to it. Field names are the ones the application sees.
//
// Widths: PeerID 64-bit unsigned; counters 32-bit signed; Lamport times,
// lengths and positions 32-bit unsigned; timestamps 64-bit signed seconds.
//
// Thread safety: plain values; Cursor is an immutable shared object.

#include "kivo-ffi/error.h"
#include "kivo-ffi/value.h"
#include "kivo-ffi/version.h"
#include "kivo-internal/awareness.h"
#include "kivo-internal/cursor.h"
#include "kivo-internal/encoding/blob_header.h"
#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/pre_commit.h"
#include "kivo-internal/txn.h"
#include "kivo-internal/undo.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::ffi {

using kivo::EphemeralEventTrigger;
using kivo::Side;
using kivo::UndoOrRedo;

struct ChangeMeta {
    std::uint32_t lamport = 0;
    ID id;
    std::int64_t timestamp = 0; // 0 when none was recorded
    std::optional<std::string> message;
    std::shared_ptr<const Frontiers> deps;
    std::uint32_t len = 0;

    [[nodiscard]] static ChangeMeta from(const kivo::ChangeMeta& meta);
};

struct ImportStatus {
    PeerMap success;
    std::optional<PeerMap> pending; // none when the engine reports none
    [[nodiscard]] static ImportStatus from(const kivo::KivoDoc::ImportStatus& status);
};

struct ImportBlobMetadata {
    std::shared_ptr<VersionVector> partialStartVv;
    std::shared_ptr<VersionVector> partialEndVv;
    std::int64_t startTimestamp = 0;
    std::shared_ptr<const Frontiers> startFrontiers;
    std::int64_t endTimestamp = 0;
    std::uint32_t changeNum = 0;
    // "snapshot", "outdated-snapshot", "shallow-snapshot", "outdated-update"
    // or "update".
    std::string mode;
    [[nodiscard]] static ImportBlobMetadata from(const kivo::ImportBlobMetadata& meta);
};

struct CommitOptions {
    std::optional<std::string> origin;
    bool immediateRenew = true;
    std::optional<std::int64_t> timestamp;
    std::optional<std::string> commitMsg;
    // No defaults are supplied: absent stays absent.
    [[nodiscard]] kivo::CommitOptions to_kivo() const;
};

struct ContainerPath {
    ContainerID id;
    Index path;
};

// The string elements of a list read in one piece: their UTF-8 bytes back
// to back in one buffer instead of one string object each. Text k is
// bytes[ends[k-1], ends[k]) (from 0 for k = 0) and sits at list position
// positions[k]; `len` counts every element of the list, strings or not, so
// size() < len tells that the list also holds other values.
struct ListTexts {
    std::string bytes;
    std::vector<std::size_t> ends;
    std::vector<std::uint32_t> positions;
    std::uint32_t len = 0;

    [[nodiscard]] std::size_t size() const { return ends.size(); }
    [[nodiscard]] std::string_view text(std::size_t k) const {
        const std::size_t start = k == 0 ? 0 : ends[k - 1];
        return std::string_view(bytes).substr(start, ends[k] - start);
    }
};

// Exactly one of the two is present.
struct FrontiersOrID {
    std::shared_ptr<const Frontiers> frontiers;
    std::optional<ID> id;
};

struct AbsolutePosition {
    std::uint32_t pos = 0;
    Side side = Side::Middle;
    bool operator==(const AbsolutePosition&) const = default;
    [[nodiscard]] static AbsolutePosition from(const kivo::AbsolutePosition& p) {
        return AbsolutePosition{static_cast<std::uint32_t>(p.pos), p.side};
    }
    [[nodiscard]] kivo::AbsolutePosition to_kivo() const { return kivo::AbsolutePosition{pos, side}; }
};

// A stable position in a text, list or movable list; never changes.
class Cursor {
public:
    explicit Cursor(kivo::Cursor c) : c_(std::move(c)) {}
    [[nodiscard]] static std::shared_ptr<const Cursor> make(kivo::Cursor c) {
        return std::make_shared<const Cursor>(std::move(c));
    }
    // A cursor from its parts; a root container's name is interned.
    [[nodiscard]] static std::shared_ptr<const Cursor>
    new_(std::optional<ID> id, const ContainerID& container, Side side, std::uint32_t origin_pos) {
        return make(kivo::Cursor{id, container.to_kivo(), side, origin_pos});
    }
    // Bytes: anchor flag (0/1), anchor peer varint and counter zigzag
    // varint when present, container, side (0 Left, 1 Middle, 2 Right),
    // origin position varint (kivo-internal/cursor.h).
    [[nodiscard]] std::vector<std::uint8_t> encode() const { return c_.encode(); }
    // DecodeError with the reader's text for bytes that are not a cursor.
    [[nodiscard]] static Result<std::shared_ptr<const Cursor>> decode(std::span<const std::uint8_t> bytes);
    [[nodiscard]] ContainerID container() const { return ContainerID::from(c_.container); }
    [[nodiscard]] std::optional<ID> id() const { return c_.id; }
    [[nodiscard]] Side side() const { return c_.side; }
    [[nodiscard]] std::uint32_t origin_pos() const { return static_cast<std::uint32_t>(c_.origin_pos); }
    [[nodiscard]] const kivo::Cursor& to_kivo() const { return c_; }

private:
    kivo::Cursor c_;
};

struct PosQueryResult {
    std::shared_ptr<const Cursor> update; // a re-anchored cursor, or none
    AbsolutePosition current;
};

struct CursorWithPos {
    std::shared_ptr<const Cursor> cursor;
    AbsolutePosition pos;
};

struct UndoItemMeta {
    KivoValue value;
    std::vector<CursorWithPos> cursors;

    [[nodiscard]] static UndoItemMeta from(kivo::UndoItemMeta meta);
    [[nodiscard]] kivo::UndoItemMeta to_kivo() const;
};

struct EphemeralStoreEvent {
    EphemeralEventTrigger by = EphemeralEventTrigger::Local;
    std::vector<std::string> added;
    std::vector<std::string> removed;
    std::vector<std::string> updated;
    [[nodiscard]] static EphemeralStoreEvent from(const kivo::EphemeralStoreEvent& e);
};

struct FirstCommitFromPeerPayload {
    PeerID peer = 0;
};

} // namespace kivo::ffi
