#include "kivo/kivo_doc.h"

#include "kivo-internal/json_schema/json_schema.h"
#include "kivo-internal/oplog/kivo_dag.h"
#include "kivo/container.h"
#include "kivo/event.h"

#include <mutex>
#include <shared_mutex>

namespace kivo::facade {

KivoDoc::KivoDoc() {
    core_.start_auto_commit();
}

KivoDoc::KivoDoc(kivo::KivoDoc core) : core_(std::move(core)) {
    core_.start_auto_commit();
}

std::expected<KivoDoc, KivoError> KivoDoc::from_snapshot(std::span<const std::uint8_t> bytes) {
    auto core = kivo::KivoDoc::from_snapshot(bytes);
    if (!core) {
        return std::unexpected(std::move(core.error()));
    }
    return KivoDoc(std::move(*core));
}

std::expected<KivoDoc, kivo::KivoDoc::TransferError> KivoDoc::fork_at(const Frontiers& version) const {
    auto core = core_.fork_at(version);
    if (!core) {
        return std::unexpected(std::move(core.error()));
    }
    return KivoDoc(std::move(*core));
}

std::optional<ChangeMeta> KivoDoc::get_change(ID id) const {
    std::optional<BlockChangeRef> change;
    {
        auto oplog = core_.inner().oplog.lock();
        change = (*oplog)->get_change_at(id);
    }
    // The reference keeps its block alive after the lock is gone.
    if (!change) {
        return std::nullopt;
    }
    return ChangeMeta::from_change(**change);
}

std::expected<Frontiers, ID> KivoDoc::minimize_frontiers(const Frontiers& frontiers) const {
    Frontiers out = frontiers;
    auto oplog = core_.inner().oplog.lock();
    if (auto r = shrink_frontiers(out, (*oplog)->dag()); !r) {
        if (const auto* missing = r.error().as<KivoError::FrontiersNotFound>()) {
            return std::unexpected(missing->id);
        }
        panic("shrinking frontiers failed with " + r.error().to_string());
    }
    return out;
}

KivoValue KivoDoc::get_deep_value_with_id() const {
    auto state = core_.inner().state.lock();
    return (*state)->get_deep_value_with_id();
}

std::vector<json::JsonChange> KivoDoc::export_json_in_id_span(IdSpan span) const {
    return core_.export_json_in_id_span(span);
}

json::JsonSchema KivoDoc::export_json_updates(const VersionVector& start, const VersionVector& end,
                                              bool with_peer_compression) const {
    return core_.export_json_updates(start, end, with_peer_compression);
}

std::expected<kivo::KivoDoc::ImportStatus, KivoError>
KivoDoc::import_json_updates(std::string_view text) const {
    return core_.import_json_updates(text);
}

void KivoDoc::config_default_text_style(std::optional<StyleConfig> style) const {
    const Configure& config = core_.config();
    std::unique_lock lock(*config.text_style_lock);
    config.text_style_config->set_default_style(style);
}

KivoMap KivoDoc::get_map(std::string_view name) const {
    return KivoMap(MapHandler(BasicHandler::new_in(ContainerID::new_root(name, ContainerType::Map), core_)));
}

KivoList KivoDoc::get_list(std::string_view name) const {
    return KivoList(
        ListHandler(BasicHandler::new_in(ContainerID::new_root(name, ContainerType::List), core_)));
}

KivoText KivoDoc::get_text(std::string_view name) const {
    return KivoText(TextHandler::in_doc(core_, ContainerID::new_root(name, ContainerType::Text)));
}

KivoTree KivoDoc::get_tree(std::string_view name) const {
    return KivoTree(
        TreeHandler(BasicHandler::new_in(ContainerID::new_root(name, ContainerType::Tree), core_)));
}

KivoMovableList KivoDoc::get_movable_list(std::string_view name) const {
    return KivoMovableList(
        MovableListHandler::new_attached(core_, ContainerID::new_root(name, ContainerType::MovableList)));
}

KivoCounter KivoDoc::get_counter(std::string_view name) const {
    return KivoCounter(
        CounterHandler(BasicHandler::new_in(ContainerID::new_root(name, ContainerType::Counter), core_)));
}

Subscription KivoDoc::subscribe_root(std::function<void(const DiffEvent&)> cb) const {
    return core_.subscribe_root(
        [cb = std::move(cb)](const DocDiff& event) { cb(DiffEvent::from_ref(event)); });
}

} // namespace kivo::facade
