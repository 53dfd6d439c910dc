#include "kivo-ffi/undo_manager.h"

#include "kivo-ffi/kivo_doc.h"

namespace kivo::ffi {

namespace {

std::optional<UndoItemMeta> undo_meta(std::optional<kivo::UndoItemMeta> meta) {
    return meta ? std::optional<UndoItemMeta>(UndoItemMeta::from(std::move(*meta))) : std::nullopt;
}

std::optional<KivoValue> undo_value(const std::optional<kivo::KivoValue>& value) {
    return value ? std::optional<KivoValue>(KivoValue::from(*value)) : std::nullopt;
}

} // namespace

Result<std::shared_ptr<UndoManager>> UndoManager::new_(const KivoDoc& doc) {
    return guard([&] { return std::make_shared<UndoManager>(doc.facade()); });
}

Result<bool> UndoManager::undo() {
    return locked([&] { return lift(m_.undo()); });
}
Result<bool> UndoManager::redo() {
    return locked([&] { return lift(m_.redo()); });
}
Result<bool> UndoManager::can_undo() {
    return locked([&] { return m_.can_undo(); });
}
Result<bool> UndoManager::can_redo() {
    return locked([&] { return m_.can_redo(); });
}
Result<std::uint32_t> UndoManager::undo_count() {
    return locked([&] { return static_cast<std::uint32_t>(m_.undo_count()); });
}
Result<std::uint32_t> UndoManager::redo_count() {
    return locked([&] { return static_cast<std::uint32_t>(m_.redo_count()); });
}
Result<PeerID> UndoManager::peer() {
    return locked([&] { return m_.peer(); });
}
Result<void> UndoManager::group_start() {
    return locked([&] { return lift(m_.group_start()); });
}
Result<void> UndoManager::group_end() {
    return locked([&] { m_.group_end(); });
}
Result<void> UndoManager::record_new_checkpoint() {
    return locked([&] { return lift(m_.record_new_checkpoint()); });
}
Result<void> UndoManager::set_max_undo_steps(std::uint32_t size) {
    return locked([&] { m_.set_max_undo_steps(size); });
}
Result<void> UndoManager::set_merge_interval(std::int64_t interval_ms) {
    return locked([&] { m_.set_merge_interval(interval_ms); });
}
Result<void> UndoManager::add_exclude_origin_prefix(std::string_view prefix) {
    return locked([&] { m_.add_exclude_origin_prefix(prefix); });
}

Result<void> UndoManager::set_on_push(std::shared_ptr<OnPush> on_push) {
    return locked([&] {
        if (!on_push) {
            m_.set_on_push(std::nullopt);
            return;
        }
        m_.set_on_push(
            [on_push](kivo::UndoOrRedo kind, kivo::CounterSpan span, const kivo::facade::DiffEvent* event) {
                std::optional<DiffEvent> converted;
                if (event != nullptr) {
                    converted = DiffEvent::from(*event);
                }
                return on_push->on_push(kind, span, converted).to_kivo();
            });
    });
}

Result<void> UndoManager::set_on_pop(std::shared_ptr<OnPop> on_pop) {
    return locked([&] {
        if (!on_pop) {
            m_.set_on_pop(std::nullopt);
            return;
        }
        m_.set_on_pop([on_pop](kivo::UndoOrRedo kind, kivo::CounterSpan span, kivo::UndoItemMeta meta) {
            on_pop->on_pop(kind, span, UndoItemMeta::from(std::move(meta)));
        });
    });
}

Result<std::optional<UndoItemMeta>> UndoManager::top_undo_meta() {
    return locked([&] { return undo_meta(m_.top_undo_meta()); });
}
Result<std::optional<UndoItemMeta>> UndoManager::top_redo_meta() {
    return locked([&] { return undo_meta(m_.top_redo_meta()); });
}
Result<std::optional<KivoValue>> UndoManager::top_undo_value() {
    return locked([&] { return undo_value(m_.top_undo_value()); });
}
Result<std::optional<KivoValue>> UndoManager::top_redo_value() {
    return locked([&] { return undo_value(m_.top_redo_value()); });
}

} // namespace kivo::ffi
