// Applying diff batches to a document as local changes, and the batches
// themselves.

#include "kivo-common/internal_error.h"
#include "kivo-internal/diff_batch.h"
#include "kivo-internal/handler/apply_diff.h"
#include "kivo-internal/kivo_doc.h"

namespace kivo {

ContainerID resolve_remap(const ContainerRemap& remap, ContainerID id) {
    // A table is made of fresh ids and has no cycles; the bound only keeps
    // a broken one from hanging.
    for (std::size_t steps = 0; steps <= remap.size(); ++steps) {
        const auto next = remap.find(id);
        if (next == remap.end()) {
            return id;
        }
        id = next->second;
    }
    panic("the container remap table has a cycle");
}

void DiffBatch::push(ContainerID id, Diff diff) {
    if (!cid_to_events.emplace(id, std::move(diff)).second) {
        panic("assertion failed: old.is_none()");
    }
    order.push_back(std::move(id));
}

DiffBatch DiffBatch::from_events(const std::vector<DocDiff>& events) {
    DiffBatch batch;
    for (const DocDiff& event : events) {
        for (const ContainerDiffEvent& d : event.diffs) {
            batch.push(d.id, d.diff);
        }
    }
    return batch;
}

std::expected<void, KivoError> KivoDoc::_apply_diff(DiffBatch batch, ContainerRemap& remap,
                                                    bool skip_unreachable) const {
    if (!can_edit()) {
        return std::unexpected(KivoError(KivoError::EditWhenDetached{}));
    }
    std::expected<void, KivoError> pending;
    std::vector<ContainerID> missing;
    for (const ContainerID& named : batch.order) {
        auto entry = batch.cid_to_events.find(named);
        if (entry == batch.cid_to_events.end()) {
            panic("a diff batch names a container without its diff");
        }
        Diff diff = std::move(entry->second);
        batch.cid_to_events.erase(entry);
        const ContainerID id = resolve_remap(remap, named);
        const bool remapped = !(id == named);
        if (id.is_normal() && !inner_->arena.id_to_idx(id)) {
            auto state = inner_->state.lock();
            if (!(*state)->store().contains_id(id)) {
                missing.push_back(id);
                continue;
            }
            (*state)->store().ensure_container(id);
        }
        if (skip_unreachable && !remapped) {
            auto state = inner_->state.lock();
            if (!(*state)->is_container_attached(id)) {
                continue;
            }
        }
        if (!has_container(id)) {
            return std::unexpected(KivoError(KivoError::ContainersNotFound({id})));
        }
        if (auto r = apply_diff_to_container(*this, id, std::move(diff), remap); !r) {
            pending = std::move(r);
        }
    }
    if (!missing.empty()) {
        return std::unexpected(KivoError(KivoError::ContainersNotFound(std::move(missing))));
    }
    return pending;
}

} // namespace kivo
