#include "kivo/undo_manager.h"

namespace kivo::facade {

UndoManager::UndoManager(const KivoDoc& doc) : core_(doc.core()) {
    core_.set_max_undo_steps(100);
}

void UndoManager::set_on_push(std::optional<OnPush> listener) {
    if (!listener) {
        core_.set_on_push(std::nullopt);
        return;
    }
    core_.set_on_push(
        [listener = std::move(*listener)](UndoOrRedo kind, CounterSpan span, const DocDiff* event) {
            if (event == nullptr) {
                return listener(kind, span, nullptr);
            }
            const DiffEvent facade_event = DiffEvent::from_ref(*event);
            return listener(kind, span, &facade_event);
        });
}

} // namespace kivo::facade
