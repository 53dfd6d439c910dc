#include "kivo-common/internal_error.h"
#include "kivo-internal/change.h"
#include "kivo-internal/kivo_doc.h"

namespace kivo {

namespace {

struct HistoryOfContainer {
    std::uint64_t atoms = 0;
    std::optional<Timestamp> last_edit;
};

} // namespace

DocAnalysis DocAnalysis::analyze(const KivoDoc& doc) {
    KivoDocInner& inner = doc.inner();
    std::unordered_map<ContainerIdx, HistoryOfContainer> history;
    {
        auto oplog = inner.oplog.lock();
        (*oplog)->change_store().visit_all_changes([&](const Change& change) {
            for (const Op& op : change.ops) {
                HistoryOfContainer& h = history[op.container];
                h.atoms += op.atom_len();
                if (!h.last_edit || *h.last_edit < change.timestamp) {
                    h.last_edit = change.timestamp;
                }
            }
        });
    }
    DocAnalysis out;
    auto state = inner.state.lock();
    const std::unordered_set<ContainerID> alive = (*state)->get_all_alive_containers();
    for (auto& [idx, wrapper] : (*state)->store().all_containers()) {
        const std::optional<ContainerID> id = inner.arena.get_container_id(idx);
        if (!id) {
            panic("internal error: a stored container has no id in the arena");
        }
        const auto h = history.find(idx);
        ContainerAnalysis a;
        a.op_count = h == history.end() ? 0 : std::uint32_t(h->second.atoms);
        a.last_edit_timestamp = h == history.end() ? 0 : h->second.last_edit.value_or(0);
        a.dropped = !alive.contains(*id);
        a.depth = std::uint32_t(wrapper.depth());
        a.stored_size = std::uint32_t(wrapper.encode().size());
        out.containers.insert_or_assign(*id, a);
    }
    return out;
}

std::size_t DocAnalysis::dropped_len() const {
    return std::size_t(std::count_if(containers.begin(), containers.end(),
                                     [](const auto& entry) { return entry.second.dropped; }));
}

std::size_t DocAnalysis::tiny_container_len() const {
    return std::size_t(std::count_if(containers.begin(), containers.end(),
                                     [](const auto& entry) { return entry.second.stored_size < 128; }));
}

std::size_t DocAnalysis::large_container_len() const {
    return std::size_t(std::count_if(containers.begin(), containers.end(),
                                     [](const auto& entry) { return entry.second.stored_size >= 1024; }));
}

} // namespace kivo
