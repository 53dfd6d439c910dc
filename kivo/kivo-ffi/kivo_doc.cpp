#include "kivo-ffi/kivo_doc.h"

#include "kivo-internal/handler/handler.h"
#include "kivo-internal/oplog/kivo_dag.h"
#include "kivo-internal/oplog/oplog.h"
#include "kivo-internal/state/doc_state.h"

#include <limits>

namespace kivo::ffi {

namespace {

std::shared_ptr<VersionVector> doc_vv(kivo::VersionVector vv) {
    return VersionVector::make(std::move(vv));
}

std::uint64_t doc_counter_sum(const kivo::VersionVector& vv) {
    std::uint64_t sum = 0;
    for (const auto& [peer, end] : vv) {
        sum += static_cast<std::uint64_t>(std::max<kivo::Counter>(end, 0));
    }
    return sum;
}

Error doc_transfer_error(const kivo::KivoDoc::TransferError& e) {
    return std::visit([](const auto& x) { return Error::from(x); }, e);
}

} // namespace

KivoDoc::KivoDoc() = default;

Result<std::shared_ptr<KivoDoc>> KivoDoc::new_() {
    return guard([] { return std::make_shared<KivoDoc>(); });
}

Result<std::shared_ptr<KivoDoc>> KivoDoc::fork() const {
    return guard([&]() -> Result<std::shared_ptr<KivoDoc>> {
        auto forked = doc_.core().fork();
        if (!forked) {
            return std::unexpected(doc_transfer_error(forked.error()));
        }
        return std::make_shared<KivoDoc>(kivo::facade::KivoDoc(std::move(*forked)));
    });
}

Result<std::shared_ptr<KivoDoc>> KivoDoc::fork_at(const Frontiers& frontiers) const {
    const kivo::Frontiers version = frontiers.to_kivo();
    return guard([&]() -> Result<std::shared_ptr<KivoDoc>> {
        auto forked = doc_.fork_at(version);
        if (!forked) {
            return std::unexpected(doc_transfer_error(forked.error()));
        }
        return std::make_shared<KivoDoc>(std::move(*forked));
    });
}

// ---- peer and configuration ----

Result<PeerID> KivoDoc::peer_id() const {
    return guard([&] { return doc_.peer_id(); });
}

Result<void> KivoDoc::set_peer_id(PeerID peer) const {
    return guard([&] { return lift(doc_.set_peer_id(peer)); });
}

std::shared_ptr<Configure> KivoDoc::config() const {
    return std::make_shared<Configure>(doc_.core().config());
}

Result<void> KivoDoc::config_text_style(const StyleConfigMap& text_style) const {
    kivo::StyleConfigMap table = text_style.to_kivo();
    return guard([&] {
        const kivo::Configure& config = doc_.core().config();
        std::unique_lock lock(*config.text_style_lock);
        *config.text_style_config = std::move(table);
    });
}

Result<void> KivoDoc::config_default_text_style(std::optional<StyleConfig> text_style) const {
    return guard([&] { doc_.config_default_text_style(text_style); });
}

void KivoDoc::set_record_timestamp(bool record) const {
    doc_.core().config().set_record_timestamp(record);
}

void KivoDoc::set_change_merge_interval(std::int64_t interval) const {
    doc_.core().config().set_merge_interval(interval);
}

Result<void> KivoDoc::set_hide_empty_root_containers(bool hide) const {
    return guard([&] { doc_.set_hide_empty_root_containers(hide); });
}

// ---- commits ----

Result<void> KivoDoc::commit() const {
    return guard([&] { doc_.commit(); });
}

Result<void> KivoDoc::commit_with(const CommitOptions& options) const {
    kivo::CommitOptions engine = options.to_kivo();
    return guard([&] {
        auto [handed, slot] = doc_.core().commit_with(std::move(engine));
        if (slot) {
            slot->release();
        }
    });
}

Result<void> KivoDoc::set_next_commit_message(std::string_view message) const {
    return guard([&] { doc_.set_next_commit_message(message); });
}

Result<void> KivoDoc::set_next_commit_origin(std::string_view origin) const {
    return guard([&] { doc_.set_next_commit_origin(origin); });
}

Result<void> KivoDoc::set_next_commit_timestamp(std::int64_t timestamp) const {
    return guard([&] { doc_.set_next_commit_timestamp(timestamp); });
}

Result<void> KivoDoc::set_next_commit_options(const CommitOptions& options) const {
    const kivo::CommitOptions engine = options.to_kivo();
    return guard([&] { doc_.set_next_commit_options(engine); });
}

Result<void> KivoDoc::clear_next_commit_options() const {
    return guard([&] { doc_.clear_next_commit_options(); });
}

Result<std::uint32_t> KivoDoc::get_pending_txn_len() const {
    return guard([&] { return static_cast<std::uint32_t>(doc_.get_pending_txn_len()); });
}

// ---- containers ----

template <class H>
Result<std::shared_ptr<H>> KivoDoc::typed_container(const ContainerIdLike& like, ContainerType kind) const {
    return guard([&]() -> Result<std::shared_ptr<H>> {
        // The caller's identifier is asked before any engine lock is taken.
        const kivo::ContainerID id = like.as_container_id(kind).to_kivo();
        if (!doc_.core().has_container(id)) {
            return std::unexpected(
                Error::kivo("NotFoundError", "Container " + id.to_string() + " is not in the document"));
        }
        if (id.container_type() != kind) {
            return std::unexpected(Error::kivo("ArgErr", "Container " + id.to_string() + " is a " +
                                                             id.container_type().to_string() + ", not a " +
                                                             kind.to_string()));
        }
        const kivo::Handler handler = kivo::Handler::new_attached(id, doc_.core());
        auto typed = H::Facade::from_handler(handler);
        if (!typed) {
            return std::unexpected(
                Error::kivo("ArgErr", "Container " + id.to_string() + " is not a " + kind.to_string()));
        }
        return std::make_shared<H>(std::move(*typed));
    });
}

Result<std::shared_ptr<KivoMap>> KivoDoc::get_map(const ContainerIdLike& id) const {
    return typed_container<KivoMap>(id, ContainerType::Map);
}
Result<std::shared_ptr<KivoList>> KivoDoc::get_list(const ContainerIdLike& id) const {
    return typed_container<KivoList>(id, ContainerType::List);
}
Result<std::shared_ptr<KivoText>> KivoDoc::get_text(const ContainerIdLike& id) const {
    return typed_container<KivoText>(id, ContainerType::Text);
}
Result<std::shared_ptr<KivoTree>> KivoDoc::get_tree(const ContainerIdLike& id) const {
    return typed_container<KivoTree>(id, ContainerType::Tree);
}
Result<std::shared_ptr<KivoMovableList>> KivoDoc::get_movable_list(const ContainerIdLike& id) const {
    return typed_container<KivoMovableList>(id, ContainerType::MovableList);
}
Result<std::shared_ptr<KivoCounter>> KivoDoc::get_counter(const ContainerIdLike& id) const {
    return typed_container<KivoCounter>(id, ContainerType::Counter);
}

Result<ValueOrContainerRef> KivoDoc::get_container(const ContainerID& id) const {
    return guard([&]() -> ValueOrContainerRef {
        const kivo::ContainerID engine = id.to_kivo();
        if (!doc_.core().has_container(engine)) {
            return nullptr;
        }
        const kivo::Handler handler = kivo::Handler::new_attached(engine, doc_.core());
        return std::make_shared<ValueOrContainer>(kivo::facade::Container::from_handler(handler));
    });
}

Result<bool> KivoDoc::has_container(const ContainerID& id) const {
    return guard([&] { return doc_.has_container(id.to_kivo()); });
}

Result<void> KivoDoc::delete_root_container(const ContainerID& cid) const {
    return guard([&] { doc_.delete_root_container(cid.to_kivo()); });
}

// ---- values and paths ----

Result<KivoValue> KivoDoc::get_value() const {
    return guard([&] { return KivoValue::from(doc_.core().get_value()); });
}

Result<KivoValue> KivoDoc::get_deep_value() const {
    return guard([&] { return KivoValue::from(doc_.get_deep_value()); });
}

Result<KivoValue> KivoDoc::get_deep_value_with_id() const {
    return guard([&] { return KivoValue::from(doc_.get_deep_value_with_id()); });
}

Result<ValueOrContainerRef> KivoDoc::get_by_path(const std::vector<Index>& path) const {
    return guard([&]() -> ValueOrContainerRef {
        const std::vector<kivo::event::Index> engine = to_kivo_path(path);
        auto found = doc_.core().get_by_path(engine);
        return found ? ValueOrContainer::from(*found) : nullptr;
    });
}

Result<ValueOrContainerRef> KivoDoc::get_by_str_path(std::string_view path) const {
    return guard([&]() -> ValueOrContainerRef {
        auto found = doc_.core().get_by_str_path(path);
        return found ? ValueOrContainer::from(*found) : nullptr;
    });
}

Result<std::optional<std::vector<ContainerPath>>>
KivoDoc::get_path_to_container(const ContainerID& id) const {
    return guard([&]() -> std::optional<std::vector<ContainerPath>> {
        auto path = doc_.get_path_to_container(id.to_kivo());
        if (!path) {
            return std::nullopt;
        }
        std::vector<ContainerPath> out;
        out.reserve(path->size());
        for (const auto& [cid, index] : *path) {
            out.push_back(ContainerPath{ContainerID::from(cid), Index::from(index)});
        }
        return out;
    });
}

Result<std::vector<ValueOrContainerRef>> KivoDoc::jsonpath(std::string_view path) const {
    return guard([&]() -> Result<std::vector<ValueOrContainerRef>> {
        auto found = doc_.jsonpath(path);
        if (!found) {
            return std::unexpected(Error::from(found.error()));
        }
        std::vector<ValueOrContainerRef> out;
        out.reserve(found->size());
        for (const auto& node : *found) {
            out.push_back(ValueOrContainer::from(node));
        }
        return out;
    });
}

Result<PosQueryResult> KivoDoc::get_cursor_pos(const Cursor& cursor) const {
    return guard([&]() -> Result<PosQueryResult> {
        auto pos = doc_.core().query_pos(cursor.to_kivo());
        if (!pos) {
            return std::unexpected(Error::from(pos.error()));
        }
        PosQueryResult out;
        if (pos->update) {
            out.update = Cursor::make(std::move(*pos->update));
        }
        out.current = AbsolutePosition::from(pos->current);
        return out;
    });
}

// ---- versions ----

Result<std::shared_ptr<VersionVector>> KivoDoc::state_vv() const {
    return guard([&]() -> Result<std::shared_ptr<VersionVector>> {
        auto oplog = doc_.core().inner().oplog.lock();
        auto state = doc_.core().inner().state.lock();
        auto vv = (*oplog)->dag().frontiers_to_vv((*state)->frontiers());
        if (!vv) {
            return std::unexpected(Error::internal("the state's version is not in the history"));
        }
        return doc_vv(std::move(*vv));
    });
}

Result<std::shared_ptr<VersionVector>> KivoDoc::oplog_vv() const {
    return guard([&] { return doc_vv(doc_.oplog_vv()); });
}

Result<std::shared_ptr<const Frontiers>> KivoDoc::state_frontiers() const {
    return guard([&] { return Frontiers::make(doc_.state_frontiers()); });
}

Result<std::shared_ptr<const Frontiers>> KivoDoc::oplog_frontiers() const {
    return guard([&] { return Frontiers::make(doc_.oplog_frontiers()); });
}

Result<std::shared_ptr<VersionVector>> KivoDoc::frontiers_to_vv(const Frontiers& frontiers) const {
    return guard([&]() -> std::shared_ptr<VersionVector> {
        auto oplog = doc_.core().inner().oplog.lock();
        auto vv = (*oplog)->dag().frontiers_to_vv(frontiers.to_kivo());
        return vv ? doc_vv(std::move(*vv)) : nullptr;
    });
}

Result<std::shared_ptr<const Frontiers>> KivoDoc::vv_to_frontiers(const VersionVector& vv) const {
    const kivo::VersionVector copy = vv.to_kivo();
    return guard([&] {
        auto oplog = doc_.core().inner().oplog.lock();
        return Frontiers::make((*oplog)->dag().vv_to_frontiers(copy));
    });
}

Result<FrontiersOrID> KivoDoc::minimize_frontiers(const Frontiers& frontiers) const {
    return guard([&] {
        FrontiersOrID out;
        {
            // The engine keeps a single id as it is; an id the history does
            // not hold is reported whatever the form.
            auto oplog = doc_.core().inner().oplog.lock();
            for (const ID& id : frontiers.to_kivo()) {
                if (!(*oplog)->vv().includes_id(id)) {
                    out.id = id;
                    return out;
                }
            }
        }
        auto r = doc_.minimize_frontiers(frontiers.to_kivo());
        if (r) {
            out.frontiers = Frontiers::make(std::move(*r));
        } else {
            out.id = r.error();
        }
        return out;
    });
}

Result<std::optional<VvOrdering>> KivoDoc::cmp_frontiers(const Frontiers& a, const Frontiers& b) const {
    return guard([&]() -> Result<std::optional<VvOrdering>> {
        auto oplog = doc_.core().inner().oplog.lock();
        auto r = (*oplog)->dag().cmp_frontiers(a.to_kivo(), b.to_kivo());
        if (!r) {
            return std::unexpected(Error::kivo("FrontiersNotIncluded", r.error().to_string()));
        }
        return *r;
    });
}

Result<VvOrdering> KivoDoc::cmp_with_frontiers(const Frontiers& other) const {
    return guard([&] {
        auto oplog = doc_.core().inner().oplog.lock();
        return (*oplog)->cmp_with_frontiers(other.to_kivo());
    });
}

Result<bool> KivoDoc::is_shallow() const {
    return guard([&] { return doc_.is_shallow(); });
}

Result<std::shared_ptr<VersionVector>> KivoDoc::shallow_since_vv() const {
    return guard([&] { return doc_vv(doc_.core().shallow_since_vv().to_vv()); });
}

Result<std::uint64_t> KivoDoc::len_ops() const {
    return guard([&] {
        auto oplog = doc_.core().inner().oplog.lock();
        const auto& dag = (*oplog)->dag();
        const std::uint64_t all = doc_counter_sum(dag.vv());
        const std::uint64_t before = dag.is_shallow() ? doc_counter_sum(dag.shallow_since_vv().to_vv()) : 0;
        return all - std::min(all, before);
    });
}

Result<std::uint64_t> KivoDoc::len_changes() const {
    return guard([&] {
        auto oplog = doc_.core().inner().oplog.lock();
        return static_cast<std::uint64_t>((*oplog)->len_changes());
    });
}

Result<std::optional<ChangeMeta>> KivoDoc::get_change(ID id) const {
    return guard([&]() -> std::optional<ChangeMeta> {
        auto meta = doc_.get_change(id);
        return meta ? std::optional<ChangeMeta>(ChangeMeta::from(*meta)) : std::nullopt;
    });
}

std::string get_version() {
    return "1.0.0";
}

} // namespace kivo::ffi
