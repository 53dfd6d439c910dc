#pragma once
// Document-state services that rest on the arena: the snapshot-import
// test, the bulk registration of stored containers, the owned copy of a
// recorded diff and the difference between two versions by checkout.
// Each is written against the few members it needs of the document state,
// so the state can use it as it is.
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kivo-common/container_id.h"
#include "kivo-common/internal_error.h"
#include "kivo-internal/event/event_index.h"
#include "kivo-internal/oplog/frontiers.h"
#include "kivo-internal/shared_arena.h"

namespace kivo {

// The state may import a snapshot only outside a transaction, with an
// empty arena (no text, no values), no further held reference and an empty
// container store. The import reports why not.
[[nodiscard]] std::expected<void, std::string> check_snapshot_import(bool in_txn, const SharedArena& arena,
                                                                     bool extra_reference_empty,
                                                                     bool store_can_import);
[[nodiscard]] inline bool can_import_snapshot(bool in_txn, const SharedArena& arena,
                                              bool extra_reference_empty, bool store_can_import) {
    return check_snapshot_import(in_txn, arena, extra_reference_empty, store_can_import).has_value();
}

// One stored container as a key-value scan gives it: the binary form of
// its ContainerID and its stored bytes.
struct StoredContainerEntry {
    std::span<const uint8_t> key;
    std::span<const uint8_t> value;
};

// Full load after a snapshot import, with the arena's guards held: every
// entry is registered with its parent (decode gives the container and its
// optional parent id), linked, given its depth and handed to insert under
// its index. A key that is not a container id is a decode error.
template <class Container>
[[nodiscard]] std::expected<void, KivoError> load_all_containers(
    const SharedArena& arena, std::span<const StoredContainerEntry> entries,
    const std::function<std::expected<std::pair<Container, std::optional<ContainerID>>, KivoError>(
        const ContainerID&, std::span<const uint8_t>)>& decode,
    const std::function<void(ContainerIdx, Container)>& insert) {
    auto guards = arena.get_arena_guards();
    for (const auto& entry : entries) {
        auto id = ContainerID::from_bytes(entry.key);
        if (!id) {
            return std::unexpected(id.error());
        }
        auto decoded = decode(*id, entry.value);
        if (!decoded) {
            return std::unexpected(decoded.error());
        }
        ContainerIdx idx = guards.register_container(*id);
        std::optional<ContainerIdx> parent;
        if (decoded->second) {
            parent = guards.register_container(*decoded->second);
        }
        guards.set_parent(idx, parent);
        insert(idx, std::move(decoded->first));
    }
    return {};
}

// Load of what is not yet decoded: every entry is registered; those whose
// index the state does not hold yet are decoded and inserted.
template <class Container>
[[nodiscard]] std::expected<void, KivoError> load_missing_containers(
    const SharedArena& arena, std::span<const StoredContainerEntry> entries,
    const std::function<bool(ContainerIdx)>& holds,
    const std::function<std::expected<Container, KivoError>(const ContainerID&, std::span<const uint8_t>)>&
        decode,
    const std::function<void(ContainerIdx, Container)>& insert) {
    auto guards = arena.get_arena_guards();
    for (const auto& entry : entries) {
        auto id = ContainerID::from_bytes(entry.key);
        if (!id) {
            return std::unexpected(id.error());
        }
        ContainerIdx idx = guards.register_container(*id);
        if (holds(idx)) {
            continue;
        }
        auto decoded = decode(*id, entry.value);
        if (!decoded) {
            return std::unexpected(decoded.error());
        }
        insert(idx, std::move(*decoded));
    }
    return {};
}

// One recorded document diff: its origin, what caused it, the container
// diffs and the new version. While it is built, the diffs and the version
// may be borrowed.
template <class ContainerDiff>
struct RecordedDiff {
    InternalString origin;
    event::EventTriggerKind by = event::EventTriggerKind::Local;
    std::variant<std::span<const ContainerDiff>, std::vector<ContainerDiff>> diff;
    std::variant<const Frontiers*, Frontiers> new_version;

    [[nodiscard]] std::span<const ContainerDiff> diffs() const {
        if (const auto* s = std::get_if<std::span<const ContainerDiff>>(&diff)) {
            return *s;
        }
        return std::get<std::vector<ContainerDiff>>(diff);
    }
    [[nodiscard]] const Frontiers& version() const {
        if (const auto* p = std::get_if<const Frontiers*>(&new_version)) {
            return **p;
        }
        return std::get<Frontiers>(new_version);
    }

    // Owns every part: copies of the diffs, a copy of the version (which
    // shares a many-id version's list).
    [[nodiscard]] RecordedDiff into_owned() && {
        std::vector<ContainerDiff> owned(diffs().begin(), diffs().end());
        Frontiers v = version();
        return RecordedDiff{std::move(origin), by, std::move(owned), std::move(v)};
    }
};

// The change between versions a and b, as the undo manager asks for it:
// check out a, start recording, check out b, take the recorded events and
// build the batch from them. A failed checkout stops.
//
// Doc provides: apply_checkout_diff(const Frontiers&) -> std::expected<void,
// E>; with_state(f) calling f(state) under the state's lock, where state
// has is_recording(), start_recording(), take_events() and clear_recorder();
// and a DiffBatch built from the events by make_batch.
template <class Doc, class MakeBatch>
auto diff_via_checkout(Doc& doc, const Frontiers& a, const Frontiers& b, MakeBatch make_batch) {
    if (!doc.apply_checkout_diff(a)) {
        internal_error("diff_via_checkout: checking out the first version failed");
    }
    doc.with_state([](auto& state) {
        if (!state.is_recording()) {
            state.start_recording();
        }
    });
    if (!doc.apply_checkout_diff(b)) {
        internal_error("diff_via_checkout: checking out the second version failed");
    }
    using Events = decltype(std::declval<Doc&>().with_state([](auto& state) { return state.take_events(); }));
    Events events = doc.with_state([](auto& state) {
        Events taken{};
        if (state.is_recording()) {
            taken = state.take_events();
            state.clear_recorder();
        }
        return taken;
    });
    return make_batch(std::move(events));
}

} // namespace kivo
