// DocState::get_relative_position: where a cursor points in the current
// state of its container, without any history. The document's cursor query
// (kivo_doc_cursor.cpp) asks this first and searches the history only when
// the anchor element is gone.
#include "kivo-common/internal_error.h"
#include "kivo-internal/state/doc_state.h"

namespace kivo {

std::optional<std::size_t> DocState::get_relative_position(const Cursor& cursor, bool use_event_index) {
    const ContainerIdx idx = arena_.register_container(cursor.container);
    State* state = state_if_any(idx);
    if (state == nullptr) {
        return std::nullopt;
    }
    if (cursor.id) {
        const ID anchor = *cursor.id;
        if (const auto* list = state->as<ListState>()) {
            return list->get_index_of_id(anchor);
        }
        if (const auto* movable = state->as<MovableListState>()) {
            // Every item in op order; only those holding an element count.
            using Unit = MovableListState::IndexUnit;
            const std::size_t n = movable->inner.len(Unit::Op);
            std::size_t visible = 0;
            for (std::size_t i = 0; i < n; ++i) {
                if (movable->list_item_op_id_at(i, Unit::Op) == anchor) {
                    return visible;
                }
                visible += movable->get_elem_id_at(i, Unit::Op).has_value() ? 1 : 0;
            }
            return std::nullopt;
        }
        if (const auto* text = state->as<state::RichtextState>()) {
            auto pos = text->get_text_index_of_id(anchor, use_event_index);
            if (!pos) {
                return std::nullopt;
            }
            return std::size_t(*pos);
        }
        panic_unreachable();
    }
    if (cursor.side == Side::Left) {
        if (state->as<ListState>() || state->as<MovableListState>() || state->as<state::RichtextState>()) {
            return 0;
        }
        panic_unreachable();
    }
    if (const auto* list = state->as<ListState>()) {
        return list->len();
    }
    if (const auto* movable = state->as<MovableListState>()) {
        return movable->len();
    }
    if (auto* text = state->as_mut<state::RichtextState>()) {
        auto& rope = text->rope(); // loads the text in full
        return std::size_t(use_event_index ? rope.len_event() : rope.len_unicode());
    }
    panic_unreachable();
}

} // namespace kivo
