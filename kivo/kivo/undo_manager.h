#pragma once
// The facade's undo manager: the engine's undo manager for one document,
// with a step limit of 100 until the caller sets another, and push events
// handed to the listener in the facade form (valid during the call only).
// Every other operation returns the engine's result unchanged.

#include "kivo-internal/undo.h"
#include "kivo/event.h"
#include "kivo/kivo_doc.h"

#include <functional>
#include <optional>
#include <string_view>

namespace kivo::facade {

class UndoManager {
public:
    using OnPush = std::function<UndoItemMeta(UndoOrRedo, CounterSpan, const DiffEvent*)>;
    using OnPop = kivo::UndoManager::OnPop;

    explicit UndoManager(const KivoDoc& doc);

    [[nodiscard]] std::expected<bool, KivoError> undo() { return core_.undo(); }
    [[nodiscard]] std::expected<bool, KivoError> redo() { return core_.redo(); }
    [[nodiscard]] bool can_undo() const { return core_.can_undo(); }
    [[nodiscard]] bool can_redo() const { return core_.can_redo(); }
    [[nodiscard]] std::size_t undo_count() const { return core_.undo_count(); }
    [[nodiscard]] std::size_t redo_count() const { return core_.redo_count(); }
    [[nodiscard]] std::expected<void, KivoError> group_start() { return core_.group_start(); }
    void group_end() { core_.group_end(); }
    void clear() { core_.clear(); }
    [[nodiscard]] PeerID peer() const { return core_.peer(); }
    [[nodiscard]] std::expected<void, KivoError> record_new_checkpoint() {
        return core_.record_new_checkpoint();
    }
    void add_exclude_origin_prefix(std::string_view prefix) { core_.add_exclude_origin_prefix(prefix); }
    void set_max_undo_steps(std::size_t n) { core_.set_max_undo_steps(n); }
    void set_merge_interval(std::int64_t ms) { core_.set_merge_interval(ms); }
    [[nodiscard]] std::optional<UndoItemMeta> top_undo_meta() const { return core_.top_undo_meta(); }
    [[nodiscard]] std::optional<UndoItemMeta> top_redo_meta() const { return core_.top_redo_meta(); }
    [[nodiscard]] std::optional<KivoValue> top_undo_value() const { return core_.top_undo_value(); }
    [[nodiscard]] std::optional<KivoValue> top_redo_value() const { return core_.top_redo_value(); }
    void set_on_push(std::optional<OnPush> listener);
    void set_on_pop(std::optional<OnPop> listener) { core_.set_on_pop(std::move(listener)); }

private:
    kivo::UndoManager core_;
};

} // namespace kivo::facade
