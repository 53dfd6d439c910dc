#include "kivo-internal/kivo_doc.h"

#include "kivo-common/internal_error.h"
#include "kivo-common/overloaded.h"
#include "kivo-internal/encoding/fast_snapshot.h"
#include "kivo-internal/event/jsonpath_subscription.h"
#include "kivo-internal/handler/handler.h"
#include "kivo-internal/jsonpath/parser.h"

#include <iostream>
#include <sstream>

namespace kivo {

namespace {

std::unique_ptr<DiffCalculator> new_diff_calculator() {
    return new_doc_diff_calculator(true);
}

} // namespace

KivoDocInner::KivoDocInner(SharedArena a, Configure c, KivoLockGroup g, std::unique_ptr<OpLog> log)
    : arena(std::move(a)), config(std::move(c)), group(g), txn(g, std::nullopt, LOCK_KIND_TXN),
      oplog(g, std::move(log), LOCK_KIND_OPLOG), state(g, nullptr, LOCK_KIND_STATE),
      observer(std::make_shared<Observer>(arena)),
      diff_calculator(g, new_diff_calculator(), LOCK_KIND_DIFF_CALC), local_update_subscribers() {}

// ---- ExportMode --------------------------------------------------------------

ExportMode ExportMode::updates_till(const VersionVector& vv) {
    UpdatesInRange r;
    for (const auto& [peer, counter] : vv) {
        if (counter > 0) {
            r.spans.push_back(IdSpan(peer, 0, counter));
        }
    }
    return ExportMode{std::move(r)};
}

// ---- creation and release -------------------------------------------------------

namespace {

void release_inner(KivoDocInner* inner) {
    try {
        // The last handle: commit what is pending, open nothing.
        KivoDoc::TxnGuard slot = inner->txn.lock();
        if (inner->auto_commit.load() && slot->has_value()) {
            Transaction txn = std::move(**slot);
            slot->reset();
            Transaction::OnCommit on_commit = txn.take_on_commit();
            (void)txn.commit(*inner);
        }
        slot.release();
    } catch (const InternalError& e) {
        abort_on_internal_error(e, "releasing the last document handle");
    }
    delete inner;
}

} // namespace

KivoDoc::KivoDoc() {
    SharedArena arena;
    Configure config = Configure::default_config();
    auto oplog = std::make_unique<OpLog>(arena, config.oplog_settings());
    KivoLockGroup group;
    inner_ = std::shared_ptr<KivoDocInner>(new KivoDocInner(arena, config, group, std::move(oplog)),
                                           release_inner);
    inner_->peer = std::make_shared<std::atomic<PeerID>>(random_peer());
    std::weak_ptr<const void> weak = std::static_pointer_cast<const void>(inner_);
    auto state = inner_->state.lock();
    *state = std::make_unique<DocState>(inner_->peer, arena, config, weak);
}

std::optional<KivoDoc> KivoDoc::from_weak(const std::weak_ptr<KivoDocInner>& weak) {
    if (auto strong = weak.lock()) {
        return KivoDoc(std::move(strong));
    }
    return std::nullopt;
}

// ---- flags and queries ------------------------------------------------------------

bool KivoDoc::can_edit() const {
    return !inner_->detached.load() || inner_->config.detached_editing();
}
bool KivoDoc::is_detached() const {
    return inner_->detached.load();
}
void KivoDoc::set_detached(bool flag) const {
    inner_->detached.store(flag);
}
bool KivoDoc::is_detached_editing_enabled() const {
    return inner_->config.detached_editing();
}
void KivoDoc::set_hide_empty_root_containers(bool flag) const {
    inner_->config.set_hide_empty_root_containers(flag);
}
bool KivoDoc::auto_commit_started() const {
    return inner_->auto_commit.load();
}
const Configure& KivoDoc::config() const {
    return inner_->config;
}
const SharedArena& KivoDoc::arena() const {
    return inner_->arena;
}

Frontiers KivoDoc::oplog_frontiers() const {
    auto oplog = inner_->oplog.lock();
    return (*oplog)->frontiers();
}
VersionVector KivoDoc::oplog_vv() const {
    auto oplog = inner_->oplog.lock();
    return (*oplog)->vv();
}
Frontiers KivoDoc::state_frontiers() const {
    auto state = inner_->state.lock();
    return (*state)->frontiers();
}
Timestamp KivoDoc::state_timestamp() const {
    Frontiers f = state_frontiers();
    auto oplog = inner_->oplog.lock();
    return (*oplog)->get_timestamp_of_version(f);
}
KivoValue KivoDoc::get_deep_value() const {
    auto state = inner_->state.lock();
    return (*state)->get_deep_value();
}
KivoValue KivoDoc::get_value() const {
    auto state = inner_->state.lock();
    return (*state)->get_value();
}
bool KivoDoc::is_shallow() const {
    auto oplog = inner_->oplog.lock();
    return (*oplog)->dag().is_shallow();
}
ImVersionVector KivoDoc::shallow_since_vv() const {
    auto oplog = inner_->oplog.lock();
    return (*oplog)->dag().shallow_since_vv();
}
Frontiers KivoDoc::shallow_since_frontiers() const {
    auto oplog = inner_->oplog.lock();
    return (*oplog)->dag().shallow_since_frontiers();
}
bool KivoDoc::has_history_cache() const {
    auto oplog = inner_->oplog.lock();
    return (*oplog)->has_history_cache();
}
void KivoDoc::free_history_cache() const {
    auto oplog = inner_->oplog.lock();
    (*oplog)->free_history_cache();
}
void KivoDoc::free_diff_calculator() const {
    auto calc = inner_->diff_calculator.lock();
    *calc = new_diff_calculator();
}
std::vector<DocDiff> KivoDoc::take_recorded_events() const {
    auto state = inner_->state.lock();
    return (*state)->take_events();
}
PeerID KivoDoc::peer_id() const {
    return inner_->peer->load();
}

std::expected<void, KivoError> KivoDoc::set_peer_id(PeerID peer) const {
    if (peer == std::numeric_limits<PeerID>::max()) {
        return std::unexpected(KivoError(KivoError::InvalidPeerID{}));
    }
    if (peer == peer_id()) {
        return {};
    }
    auto [options, slot] = commit_then_stop();
    inner_->peer->store(peer);
    Counter next = 0;
    {
        auto oplog = inner_->oplog.lock();
        next = (*oplog)->next_id(peer).counter;
    }
    slot.release();
    inner_->peer_id_change_subscribers.emit(ID(peer, next));
    resume_auto_commit(std::move(options));
    return {};
}

void KivoDoc::set_random_peer() const {
    PeerID peer = random_peer();
    while (peer == std::numeric_limits<PeerID>::max()) {
        peer = random_peer();
    }
    inner_->peer->store(peer);
    Counter next = 0;
    {
        auto oplog = inner_->oplog.lock();
        next = (*oplog)->next_id(peer).counter;
    }
    inner_->peer_id_change_subscribers.emit(ID(peer, next));
}

bool KivoDoc::has_container(const ContainerID& id) const {
    if (id.is_root()) {
        return true;
    }
    if (inner_->arena.id_to_idx(id)) {
        return true;
    }
    auto state = inner_->state.lock();
    return (*state)->store().contains_id(id);
}

std::string KivoDoc::debug_string() const {
    std::ostringstream os;
    os << "KivoDoc { config: " << inner_->config.debug_string()
       << ", auto_commit: " << (inner_->auto_commit.load() ? "true" : "false")
       << ", detached: " << (inner_->detached.load() ? "true" : "false") << " }";
    return os.str();
}

void KivoDoc::adopt_config(const Configure& source) const {
    StyleConfigMap copy;
    {
        std::shared_lock lock(*source.text_style_lock);
        if (source.text_style_config) {
            copy = *source.text_style_config;
        }
    }
    {
        std::unique_lock lock(*inner_->config.text_style_lock);
        *inner_->config.text_style_config = std::move(copy);
    }
    inner_->config.set_record_timestamp(source.get_record_timestamp());
    inner_->config.set_merge_interval(source.merge_interval());
    set_detached_editing(source.detached_editing());
}

// ---- the automatic transaction ---------------------------------------------------------

std::expected<Transaction, KivoError> KivoDoc::txn_with_origin(std::string_view origin) const {
    if (!can_edit()) {
        return std::unexpected(KivoError(KivoError::TransactionError{
            "KivoDoc is in readonly detached mode. To make it writable in detached mode, call "
            "`set_detached_editing(true)`."}));
    }
    Transaction txn = Transaction::new_with_origin(*inner_, InternalString(origin));
    std::shared_ptr<Observer> observer = inner_->observer;
    WeakQueuedSubscriberSet<std::vector<std::uint8_t>, std::monostate> subscribers =
        inner_->local_update_subscribers.downgrade();
    KivoDocInner* doc = inner_.get();
    txn.set_on_commit([observer, subscribers, doc](const IdSpan& span) {
        std::vector<DocDiff> events;
        {
            auto state = doc->state.lock();
            events = (*state)->take_events();
        }
        for (const DocDiff& e : events) {
            observer->emit(e);
        }
        auto subs = subscribers.upgrade();
        if (!subs || subs->is_empty()) {
            return;
        }
        std::vector<std::uint8_t> blob;
        {
            auto oplog = doc->oplog.lock();
            begin_blob(blob, EncodeMode::Updates);
            (*oplog)->change_store().write_blocks_for_spans(std::span(&span, 1), blob);
            finish_blob_checksum(blob);
        }
        subs->emit(blob);
    });
    return txn;
}

void KivoDoc::start_auto_commit() const {
    inner_->auto_commit.store(true);
    TxnGuard slot = inner_->txn.lock();
    if (slot->has_value() || !can_edit()) {
        return;
    }
    auto txn = txn_with_origin("");
    if (!txn) {
        panic_err(txn.error().to_string());
    }
    slot->emplace(std::move(*txn));
}

void KivoDoc::resume_auto_commit(std::optional<CommitOptions> options) const {
    if (!inner_->auto_commit.load() || !can_edit()) {
        return;
    }
    resume_auto_commit_locked(std::move(options), inner_->txn.lock());
}

void KivoDoc::resume_auto_commit_locked(std::optional<CommitOptions> options, TxnGuard lock) const {
    if (!inner_->auto_commit.load() || !can_edit() || lock->has_value()) {
        return;
    }
    auto txn = txn_with_origin("");
    if (!txn) {
        panic_err(txn.error().to_string());
    }
    if (options) {
        txn->set_options(*options);
    }
    lock->emplace(std::move(*txn));
}

KivoDoc::CommitResult KivoDoc::commit_internal(CommitOptions options, bool preserve_on_empty) const {
    if (!inner_->auto_commit.load()) {
        return {std::nullopt, inner_->txn.lock()};
    }
    while (true) {
        std::optional<TxnGuard> slot(inner_->txn.lock());
        if (!(*slot)->has_value()) {
            return {std::nullopt, std::move(slot)};
        }
        if ((**slot)->first_appearance()) {
            (void)(**slot)->take_first_appearance();
            slot->release();
            slot.reset();
            const PeerID peer = peer_id();
            inner_->first_commit_subscribers.emit(FirstCommitFromPeerPayload{peer});
        } else {
            slot->release();
            slot.reset();
        }
        slot.emplace(inner_->txn.lock());
        if (!(*slot)->has_value()) {
            return {std::nullopt, std::move(slot)};
        }
        Transaction txn = std::move(***slot);
        (*slot)->reset();
        Transaction::OnCommit on_commit = txn.take_on_commit();
        if (options.origin) {
            txn.fields().origin = *options.origin;
        }
        if (options.timestamp) {
            txn.fields().timestamp = options.timestamp;
        }
        if (options.commit_msg) {
            txn.fields().msg = *options.commit_msg;
        }
        const IdSpan span(txn.peer(), txn.start_counter(), txn.next_counter());
        // An empty commit records nothing, so there is nothing to announce.
        if (txn.is_empty()) {
            on_commit = nullptr;
        }
        auto committed = txn.commit(*inner_);
        if (!committed) {
            panic_err("commit: " + committed.error().to_string());
        }
        std::optional<CommitOptions> handed = std::move(*committed);
        if (handed) {
            if (options.origin) {
                handed->origin.reset();
            }
            if (!preserve_on_empty) {
                handed.reset();
            }
        }
        if (options.immediate_renew) {
            if (!can_edit()) {
                panic("a renewal on a document that cannot be edited");
            }
            auto next = txn_with_origin("");
            if (!next) {
                panic_err(next.error().to_string());
            }
            if (handed) {
                next->set_options(*handed);
            }
            (*slot)->emplace(std::move(*next));
        }
        if (on_commit) {
            slot->release();
            slot.reset();
            on_commit(span);
            slot.emplace(inner_->txn.lock());
            if (options.immediate_renew) {
                slot->release();
                return {std::move(handed), std::nullopt};
            }
            if ((*slot)->has_value()) {
                handed.reset();
                slot->release();
                slot.reset();
                continue;
            }
            return {std::move(handed), std::move(slot)};
        }
        if (options.immediate_renew) {
            slot->release();
            return {std::move(handed), std::nullopt};
        }
        return {std::move(handed), std::move(slot)};
    }
}

KivoDoc::CommitResult KivoDoc::commit_with(CommitOptions options) const {
    return commit_internal(std::move(options), false);
}

void KivoDoc::commit() const {
    CommitOptions options;
    options.immediate_renew = true;
    auto [handed, slot] = commit_internal(std::move(options), false);
    if (slot) {
        slot->release();
    }
}

std::pair<std::optional<CommitOptions>, KivoDoc::TxnGuard> KivoDoc::commit_then_stop() const {
    CommitOptions empty;
    empty.immediate_renew = false;
    auto [options, slot] = commit_internal(std::move(empty), true);
    if (!slot) {
        panic_missing("the transaction slot lock after commit-and-hold");
    }
    return {std::move(options), std::move(*slot)};
}

void KivoDoc::set_next_commit_origin(std::string_view origin) const {
    TxnGuard slot = inner_->txn.lock();
    if (slot->has_value()) {
        (*slot)->fields().origin = InternalString(origin);
    }
}
void KivoDoc::set_next_commit_message(std::string_view message) const {
    TxnGuard slot = inner_->txn.lock();
    if (slot->has_value()) {
        (*slot)->fields().msg = message.empty() ? nullptr : std::make_shared<const std::string>(message);
    }
}
void KivoDoc::set_next_commit_timestamp(Timestamp timestamp) const {
    TxnGuard slot = inner_->txn.lock();
    if (slot->has_value()) {
        (*slot)->fields().timestamp = timestamp;
    }
}
void KivoDoc::set_next_commit_options(const CommitOptions& options) const {
    TxnGuard slot = inner_->txn.lock();
    if (slot->has_value()) {
        (*slot)->set_options(options);
    }
}
void KivoDoc::clear_next_commit_options() const {
    set_next_commit_options(CommitOptions{});
}
std::size_t KivoDoc::get_pending_txn_len() const {
    TxnGuard slot = inner_->txn.lock();
    if (!slot->has_value()) {
        return 0;
    }
    return std::size_t((*slot)->next_counter() - (*slot)->start_counter());
}

std::expected<void, KivoError>
KivoDoc::with_txn(const std::function<std::expected<void, KivoError>(Transaction&)>& f) const {
    std::optional<TxnGuard> slot(inner_->txn.lock());
    if (!(*slot)->has_value()) {
        if (!can_edit()) {
            return std::unexpected(KivoError(KivoError::EditWhenDetached{}));
        }
        slot->release();
        slot.reset();
        start_auto_commit();
        slot.emplace(inner_->txn.lock());
        if (!(*slot)->has_value()) {
            return std::unexpected(KivoError(KivoError::AutoCommitNotStarted{}));
        }
    }
    return f(***slot);
}

void KivoDoc::set_detached_editing(bool flag) const {
    inner_->config.set_detached_editing(flag);
    if (!is_detached()) {
        return;
    }
    if (!flag) {
        // The edits made while the shown version was editable are
        // committed; a read-only detached document keeps no transaction
        // open, so later edits are refused and no commit has to renew one.
        auto [options, slot] = commit_then_stop();
        slot.release();
        return;
    }
    auto [options, slot] = commit_then_stop();
    set_random_peer();
    slot.release();
    resume_auto_commit(std::move(options));
}

CommitWhenDrop::~CommitWhenDrop() {
    try {
        {
            KivoDoc::TxnGuard slot = doc_.inner().txn.lock();
            if (slot->has_value()) {
                (*slot)->fill_unset_options(options_);
            }
        }
        CommitOptions renew;
        renew.immediate_renew = true;
        auto [handed, slot] = doc_.commit_internal(std::move(renew), false);
        if (slot) {
            slot->release();
        }
    } catch (const InternalError& e) {
        abort_on_internal_error(e, "committing on release of a commit guard");
    }
}

// ---- subscriptions ---------------------------------------------------------------------

Subscription KivoDoc::subscribe(const ContainerID& id, Observer::Callback cb) const {
    auto state = inner_->state.lock();
    (*state)->start_recording();
    return inner_->observer->subscribe(id, std::move(cb));
}

Subscription KivoDoc::subscribe_root(Observer::Callback cb) const {
    auto state = inner_->state.lock();
    (*state)->start_recording();
    return inner_->observer->subscribe_root(std::move(cb));
}

Subscription KivoDoc::subscribe_root(std::function<void(const DocDiff&)> cb) const {
    return subscribe_root(
        Observer::Callback([cb = std::move(cb)](const DiffEvent& e) { cb(*e.event_meta); }));
}

std::expected<Subscription, KivoError> KivoDoc::subscribe_jsonpath(std::string_view path,
                                                                   std::function<void()> cb) const {
    auto query = jsonpath::JSONPathParser().parse(path);
    if (!query) {
        return std::unexpected(KivoError(KivoError::ArgErr{query.error().to_string()}));
    }
    JsonPathSubscription sub{
        std::make_shared<const std::vector<JsonPathStep>>(JsonPathStep::from_query(*query)),
        std::make_shared<const std::function<void()>>(std::move(cb))};
    return subscribe_root(
        Observer::Callback([sub = std::move(sub)](const DiffEvent& e) { sub.on_event(e); }));
}

Subscription KivoDoc::subscribe_local_update(std::function<bool(const std::vector<std::uint8_t>&)> cb) const {
    return inner_->local_update_subscribers.subscribe(std::move(cb));
}
Subscription KivoDoc::subscribe_pre_commit(std::function<bool(const PreCommitCallbackPayload&)> cb) const {
    return inner_->pre_commit_subscribers.subscribe(std::move(cb));
}
Subscription
KivoDoc::subscribe_first_commit_from_peer(std::function<bool(const FirstCommitFromPeerPayload&)> cb) const {
    return inner_->first_commit_subscribers.subscribe(std::move(cb));
}
Subscription KivoDoc::subscribe_peer_id_change(std::function<bool(const ID&)> cb) const {
    return inner_->peer_id_change_subscribers.subscribe(std::move(cb));
}

void KivoDoc::emit_events() const {
    std::vector<DocDiff> events;
    {
        auto state = inner_->state.lock();
        events = (*state)->take_events();
    }
    for (const DocDiff& e : events) {
        inner_->observer->emit(e);
    }
}

} // namespace kivo

namespace kivo {

void KivoDoc::delete_root_container(const ContainerID& id) const {
    if (!id.is_root() || !has_container(id)) {
        return;
    }
    if (auto r = Handler::new_attached(id, *this).clear(); !r) {
        std::cerr << "Failed to clear handler: " << r.error().to_string() << '\n';
        return;
    }
    inner_->config.add_deleted_root(id);
}

} // namespace kivo
