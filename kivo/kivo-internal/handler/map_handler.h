#pragma once

// The map container's handler, as far as the engine's lower layers use it:
// a detached map (its own values, no document) or a map attached to a
// document, and the read-only questions asked of either.
//
// An attached handler reaches its document's state only through
// HandlerDocState, behind the document's state lock (lock kind STATE), so
// the lock-order checks apply to every question it asks.

#include "kivo-common/container_id.h"
#include "kivo-common/container_idx.h"
#include "kivo-common/value.h"
#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/lock.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kivo {

// What a handler asks of the document state it is attached to.
class HandlerDocState {
public:
    virtual ~HandlerDocState() = default;
    // Deleted when the container, or one of its ancestors, is no longer a
    // child of its parent.
    [[nodiscard]] virtual bool is_container_deleted(ContainerIdx idx) const = 0;
    // The value under `key` of the map at `idx`; none when not set.
    [[nodiscard]] virtual std::optional<KivoValue> get_map_value(ContainerIdx idx,
                                                                 std::string_view key) const = 0;
};

// The part of a document that attached handlers share: its state behind
// the state lock.
struct HandlerDoc {
    explicit HandlerDoc(KivoLockGroup group, std::unique_ptr<HandlerDocState> state)
        : state(std::move(group), std::move(state), LOCK_KIND_STATE) {}
    KivoMutex<std::unique_ptr<HandlerDocState>> state;
};

class MapHandler {
public:
    // A new detached map: an empty map of its own under its own lock.
    [[nodiscard]] static MapHandler new_detached();
    [[nodiscard]] static MapHandler new_attached(ContainerID id, ContainerIdx idx,
                                                 std::shared_ptr<HandlerDoc> doc);
    // The map `id` of an engine document (registered in its arena).
    [[nodiscard]] static MapHandler in_doc(KivoDoc doc, ContainerID id);

    // ---- changes: a detached map changes its own entries; an attached one
    // records operations in the document's automatic transaction ----
    [[nodiscard]] std::expected<void, KivoError> insert(std::string_view key, KivoValue value) const;
    [[nodiscard]] std::expected<void, KivoError> insert_with_txn(Transaction& txn, std::string_view key,
                                                                 KivoValue value) const;
    [[nodiscard]] std::expected<void, KivoError> delete_key(std::string_view key) const;
    [[nodiscard]] std::expected<void, KivoError> delete_with_txn(Transaction& txn,
                                                                 std::string_view key) const;
    // A new child map under the key holding the detached child's entries;
    // the attached handler of the new map.
    [[nodiscard]] std::expected<MapHandler, KivoError> insert_container(std::string_view key,
                                                                        const MapHandler& child) const;
    [[nodiscard]] std::optional<ContainerID> id() const;

    [[nodiscard]] bool is_attached() const { return attached_ != nullptr || in_doc_ != nullptr; }
    // A detached map is never deleted; an attached one asks its state.
    [[nodiscard]] bool is_deleted() const;
    // The value under `key`: from the detached map, or from the state.
    [[nodiscard]] std::optional<KivoValue> get(std::string_view key) const;
    [[nodiscard]] bool contains_key(std::string_view key) const { return get(key).has_value(); }

private:
    struct Detached {
        mutable std::mutex mutex;
        std::map<std::string, KivoValue, std::less<>> values;
    };
    struct Attached {
        ContainerID id;
        ContainerIdx idx;
        std::shared_ptr<HandlerDoc> doc;
    };

    struct InDoc {
        KivoDoc doc;
        ContainerID id;
        ContainerIdx idx;
    };

    std::shared_ptr<Detached> detached_;
    std::shared_ptr<const Attached> attached_;
    std::shared_ptr<const InDoc> in_doc_;
};

} // namespace kivo
