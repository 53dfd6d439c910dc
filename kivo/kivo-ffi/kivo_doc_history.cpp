// KivoDoc: moving the state through the history, diffs between versions
// and the history caches.
#include "kivo-ffi/kivo_doc.h"

#include "kivo-internal/dag/spans_between_versions.h"
#include "kivo-internal/oplog/oplog.h"

namespace kivo::ffi {

template <class F>
void KivoDoc::while_stopped(F&& f) const {
    const kivo::KivoDoc& core = doc_.core();
    std::optional<kivo::CommitOptions> options;
    {
        auto [kept, slot] = core.commit_then_stop();
        options = std::move(kept);
        f(core);
    }
    core.resume_auto_commit(std::move(options));
}

Result<void> KivoDoc::checkout(const Frontiers& frontiers) const {
    return guard([&] { return lift(doc_.checkout(frontiers.to_kivo())); });
}

Result<void> KivoDoc::checkout_to_latest() const {
    return guard([&] { doc_.checkout_to_latest(); });
}

Result<void> KivoDoc::detach() const {
    return guard([&] { while_stopped([](const kivo::KivoDoc& core) { core.set_detached(true); }); });
}

Result<bool> KivoDoc::is_detached() const {
    return guard([&] { return doc_.core().is_detached(); });
}

Result<void> KivoDoc::revert_to(const Frontiers& version) const {
    return guard([&] { return lift(doc_.core().revert_to(version.to_kivo())); });
}

Result<std::shared_ptr<DiffBatch>> KivoDoc::diff(const Frontiers& a, const Frontiers& b) const {
    return guard([&]() -> Result<std::shared_ptr<DiffBatch>> {
        auto batch = doc_.core().diff(a.to_kivo(), b.to_kivo());
        if (!batch) {
            return std::unexpected(Error::from(batch.error()));
        }
        return std::make_shared<DiffBatch>(kivo::facade::DiffBatch::from_core(std::move(*batch)));
    });
}

Result<void> KivoDoc::apply_diff(const DiffBatch& diff) const {
    return guard([&] {
        kivo::facade::DiffBatch copy = diff.to_facade();
        kivo::ContainerRemap remap;
        return lift(doc_.core()._apply_diff(std::move(copy).to_core(), remap, true));
    });
}

Result<VersionVectorDiff> KivoDoc::find_id_spans_between(const Frontiers& from, const Frontiers& to) const {
    return guard([&]() -> Result<VersionVectorDiff> {
        auto oplog = doc_.core().inner().oplog.lock();
        auto spans = kivo::dag::spans_between_versions((*oplog)->dag(), from.to_kivo(), to.to_kivo());
        if (!spans) {
            return std::unexpected(
                Error::kivo("NotFoundError", "A version is not in the history of the document"));
        }
        return VersionVectorDiff::from(*spans);
    });
}

Result<bool> KivoDoc::has_history_cache() const {
    return guard([&] { return doc_.core().has_history_cache(); });
}

Result<void> KivoDoc::free_history_cache() const {
    return guard([&] { doc_.core().free_history_cache(); });
}

Result<void> KivoDoc::free_diff_calculator() const {
    return guard([&] { doc_.core().free_diff_calculator(); });
}

Result<void> KivoDoc::compact_change_store() const {
    return guard([&] {
        while_stopped([](const kivo::KivoDoc& core) {
            auto oplog = core.inner().oplog.lock();
            const kivo::VersionVector vv = (*oplog)->vv();
            const kivo::Frontiers frontiers = (*oplog)->frontiers();
            (*oplog)->change_store().flush_and_compact(vv, frontiers);
        });
    });
}

Result<void> KivoDoc::check_state_correctness_slow() const {
    return guard([&] { doc_.core().check_state_diff_calc_consistency_slow(); });
}

} // namespace kivo::ffi
