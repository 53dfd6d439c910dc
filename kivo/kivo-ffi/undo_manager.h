#pragma once
// Local undo and redo for one document: the facade's undo manager behind
// one lock, with the caller's OnPush and OnPop objects turned into engine
// callbacks and item metadata converted at the boundary.
//
// Thread safety: one lock serialises every call; it is held while the
// engine runs an undo, redo or checkpoint and so while the callbacks they
// trigger run. It is not re-entrant: a callback (or a document subscriber
// such a call triggers) must not call the same UndoManager.

#include "kivo-ffi/callbacks.h"
#include "kivo-ffi/error.h"
#include "kivo-ffi/records.h"
#include "kivo/undo_manager.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace kivo::ffi {

class KivoDoc;

class UndoManager {
public:
    explicit UndoManager(const kivo::facade::KivoDoc& doc) : m_(doc) {}
    // A manager recording the document's local changes, 100 steps deep.
    [[nodiscard]] static Result<std::shared_ptr<UndoManager>> new_(const KivoDoc& doc);

    [[nodiscard]] Result<bool> undo();
    [[nodiscard]] Result<bool> redo();
    [[nodiscard]] Result<bool> can_undo();
    [[nodiscard]] Result<bool> can_redo();
    [[nodiscard]] Result<std::uint32_t> undo_count();
    [[nodiscard]] Result<std::uint32_t> redo_count();
    [[nodiscard]] Result<PeerID> peer();
    // UndoGroupAlreadyStarted while a group is active.
    [[nodiscard]] Result<void> group_start();
    [[nodiscard]] Result<void> group_end();
    [[nodiscard]] Result<void> record_new_checkpoint();
    [[nodiscard]] Result<void> set_max_undo_steps(std::uint32_t size);
    [[nodiscard]] Result<void> set_merge_interval(std::int64_t interval_ms);
    [[nodiscard]] Result<void> add_exclude_origin_prefix(std::string_view prefix);
    // Null removes the callback and releases the object given earlier.
    [[nodiscard]] Result<void> set_on_push(std::shared_ptr<OnPush> on_push);
    [[nodiscard]] Result<void> set_on_pop(std::shared_ptr<OnPop> on_pop);
    [[nodiscard]] Result<std::optional<UndoItemMeta>> top_undo_meta();
    [[nodiscard]] Result<std::optional<UndoItemMeta>> top_redo_meta();
    [[nodiscard]] Result<std::optional<KivoValue>> top_undo_value();
    [[nodiscard]] Result<std::optional<KivoValue>> top_redo_value();

private:
    template <class F>
    auto locked(F&& f) {
        std::lock_guard lock(mutex_);
        return guard(std::forward<F>(f));
    }

    std::mutex mutex_;
    kivo::facade::UndoManager m_;
};

} // namespace kivo::ffi
