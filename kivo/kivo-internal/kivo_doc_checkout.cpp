// Version travel: moving a document's state to another version of its
// history by a computed diff, and back to the latest version.
//
// Every move of the state goes through move_state_to_version; the document
// entry points add the locks, the detached flag, the peer of detached
// editing and the events.
//
// Events of a checkout are handed out after the transaction slot is
// released and the automatic transaction reopened: a subscriber may then
// edit, commit, export or check out the document from inside them instead
// of taking the slot a second time on its own thread.

#include "kivo-common/internal_error.h"
#include "kivo-internal/diff_calc/calculators.h"
#include "kivo-internal/kivo_doc.h"

#include <atomic>
#include <sstream>
#include <type_traits>

namespace kivo {

std::unique_ptr<DiffCalculator> new_doc_diff_calculator(bool persist) {
    return make_diff_calculator(persist);
}

std::expected<bool, KivoError> move_state_to_version(const OpLog& oplog, DocState& state,
                                                     DiffCalculator& calc, Frontiers target,
                                                     bool to_shrink_frontiers) {
    const Frontiers current = state.frontiers();
    if (current == target) {
        return false;
    }
    const AppDag& dag = oplog.dag();
    if (dag.is_in_trimmed_history(target)) {
        return std::unexpected(KivoError(KivoError::SwitchToVersionBeforeShallowRoot{}));
    }
    if (to_shrink_frontiers) {
        if (auto r = shrink_frontiers(target, dag); !r) {
            return std::unexpected(r.error());
        }
    }
    if (current == target) {
        return false;
    }
    for (const ID& id : target) {
        if (!oplog.vv().includes_id(id)) {
            return std::unexpected(KivoError(KivoError::FrontiersNotFound{id}));
        }
    }
    auto before = dag.frontiers_to_vv(current);
    if (!before) {
        panic_missing("the version vector of the state's own version");
    }
    auto after = dag.frontiers_to_vv(target);
    if (!after) {
        std::ostringstream os;
        os << "Cannot find the specified version " << target;
        return std::unexpected(KivoError(KivoError::NotFoundError{os.str()}));
    }
    auto [results, mode] = calc.calc_diff_internal(oplog, *before, current, *after, target);
    DocStateDiff diff{target, container_state_diffs(std::move(results)), InternalString("checkout"),
                      EventTriggerKind::Checkout};
    state.apply_diff(std::move(diff), mode);
    return true;
}

std::expected<void, KivoError> KivoDoc::checkout_without_emitting(const Frontiers& frontiers,
                                                                  bool to_shrink_frontiers,
                                                                  bool /*to_commit_then_renew*/) const {
    if (!inner_->txn.is_locked()) {
        panic("assertion failed: self.txn.is_locked()");
    }
    if (state_frontiers() == frontiers) {
        return {};
    }
    auto oplog = inner_->oplog.lock();
    auto state = inner_->state.lock();
    auto calc = inner_->diff_calculator.lock();
    auto moved = move_state_to_version(**oplog, **state, **calc, frontiers, to_shrink_frontiers);
    if (!moved) {
        return std::unexpected(moved.error());
    }
    if (*moved) {
        set_detached(true);
    }
    return {};
}

std::expected<void, KivoError> KivoDoc::checkout(const Frontiers& frontiers) const {
    auto [options, slot] = commit_then_stop();
    if (auto r = checkout_without_emitting(frontiers, true, true); !r) {
        slot.release();
        resume_auto_commit(std::move(options));
        return r;
    }
    slot.release();
    if (is_detached_editing_enabled()) {
        set_random_peer();
        resume_auto_commit(std::move(options));
    } else if (!is_detached()) {
        resume_auto_commit(std::move(options));
    }
    // Otherwise the document stays read-only until it is attached again.
    emit_events();
    return {};
}

void KivoDoc::checkout_to_latest() const {
    auto [options, slot] = commit_then_stop();
    if (is_detached()) {
        attach_to_latest(true);
    }
    slot.release();
    resume_auto_commit(std::move(options));
    emit_events();
}

void KivoDoc::attach_to_latest(bool to_commit_then_renew) const {
    const Frontiers latest = oplog_frontiers();
    if (auto r = checkout_without_emitting(latest, false, to_commit_then_renew); !r) {
        panic_err("checkout to the latest version: " + r.error().to_string());
    }
    if (is_detached_editing_enabled()) {
        set_random_peer();
    }
    set_detached(false);
}

} // namespace kivo

// ---- the self-check --------------------------------------------------------------

namespace kivo {

namespace {

// One check at a time in the whole process, taken by an atomic exchange
// so that two threads cannot both find it clear.
std::atomic<bool> g_state_check_running{false};

void expect_same_deep_value(const KivoDoc& a, const KivoDoc& b) {
    const KivoValue left = a.get_deep_value();
    const KivoValue right = b.get_deep_value();
    if (!(left == right)) {
        std::ostringstream os;
        os << "assertion failed: `(left == right)`\n  left: `" << left << "`,\n right: `" << right << "`";
        panic(os.str());
    }
}

template <class T, class E>
T checked(std::expected<T, E> r, const char* what) {
    if (!r) {
        panic_err(std::string(what) + ": " + r.error().to_string());
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*r);
    }
}

void expect_same_states(const KivoDoc& fresh, const KivoDoc& doc) {
    auto theirs = fresh.inner().state.lock();
    auto mine = doc.inner().state.lock();
    (*mine)->check_is_the_same(**theirs);
}

} // namespace

void KivoDoc::check_state_diff_calc_consistency_slow() const {
    if (g_state_check_running.exchange(true)) {
        return;
    }
    struct ClearFlag {
        ~ClearFlag() { g_state_check_running.store(false); }
    } clear_flag;
    auto [options, slot] = commit_then_stop();
    slot.release();
    {
        auto oplog = inner_->oplog.lock();
        (*oplog)->check_dag_correctness();
    }
    if (is_shallow()) {
        const Frontiers start = shallow_since_frontiers();
        const auto state_only =
            checked(export_blob(ExportMode{ExportMode::StateOnly{start}}), "state-only export of the check");
        KivoDoc fresh;
        (void)checked(fresh.import(state_only), "state-only import of the check");
        checked(checkout(start), "checkout to the shallow start");
        expect_same_deep_value(fresh, *this);
        const auto updates = checked(export_blob(ExportMode{ExportMode::Updates{VersionVector()}}),
                                     "updates export of the check");
        (void)checked(fresh.import(updates), "updates import of the check");
        checkout_to_latest();
        expect_same_deep_value(fresh, *this);
        expect_same_states(fresh, *this);
    } else {
        const Frontiers shown = state_frontiers();
        VersionVector vv;
        {
            auto oplog = inner_->oplog.lock();
            auto converted = (*oplog)->dag().frontiers_to_vv(shown);
            if (!converted) {
                panic_missing("the version vector of the state's version");
            }
            vv = std::move(*converted);
        }
        const auto updates =
            checked(export_blob(ExportMode::updates_till(vv)), "updates export of the check");
        KivoDoc fresh;
        (void)checked(fresh.import(updates), "updates import of the check");
        expect_same_states(fresh, *this);
    }
    // The exports above reopened an empty automatic transaction; the one
    // that follows the check gets the options the check took.
    auto [unused, again] = commit_then_stop();
    again.release();
    resume_auto_commit(std::move(options));
}

} // namespace kivo
