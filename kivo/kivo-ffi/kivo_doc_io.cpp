// KivoDoc: import and export of bytes and JSON changes, and the history
// walks over changes.
#include "kivo-ffi/kivo_doc.h"

#include "kivo-internal/json_schema/json_redact.h"
#include "kivo-internal/json_schema/json_schema.h"
#include "kivo-internal/json_schema/json_writer.h"

namespace kivo::ffi {

namespace {

Result<ImportStatus> io_status(std::expected<kivo::KivoDoc::ImportStatus, kivo::KivoError> r) {
    if (!r) {
        return std::unexpected(Error::from(r.error()));
    }
    return ImportStatus::from(*r);
}

} // namespace

Result<ImportStatus> KivoDoc::import(std::span<const std::uint8_t> bytes) const {
    return guard([&] { return io_status(doc_.import(bytes)); });
}

Result<ImportStatus> KivoDoc::import_with(std::span<const std::uint8_t> bytes,
                                          std::string_view origin) const {
    return guard([&] { return io_status(doc_.core().import_with(bytes, origin)); });
}

Result<ImportStatus> KivoDoc::import_batch(const std::vector<Bytes>& bytes) const {
    return guard([&] { return io_status(doc_.core().import_batch(bytes)); });
}

Result<Bytes> KivoDoc::export_mode(kivo::ExportMode mode) const {
    return guard([&] { return lift(doc_.export_(mode)); });
}

Result<Bytes> KivoDoc::export_snapshot() const {
    return export_mode(kivo::ExportMode{kivo::ExportMode::Snapshot{}});
}

Result<Bytes> KivoDoc::export_updates(const VersionVector& vv) const {
    return export_mode(kivo::ExportMode{kivo::ExportMode::Updates{vv.to_kivo()}});
}

Result<Bytes> KivoDoc::export_updates_in_range(const std::vector<IdSpan>& spans) const {
    return export_mode(kivo::ExportMode{kivo::ExportMode::UpdatesInRange{spans}});
}

Result<Bytes> KivoDoc::export_shallow_snapshot(const Frontiers& frontiers) const {
    return export_mode(kivo::ExportMode{kivo::ExportMode::ShallowSnapshot{frontiers.to_kivo()}});
}

Result<Bytes> KivoDoc::export_state_only(const Frontiers* frontiers) const {
    std::optional<kivo::Frontiers> at;
    if (frontiers != nullptr) {
        at = frontiers->to_kivo();
    }
    return export_mode(kivo::ExportMode{kivo::ExportMode::StateOnly{std::move(at)}});
}

Result<Bytes> KivoDoc::export_snapshot_at(const Frontiers& frontiers) const {
    return export_mode(kivo::ExportMode{kivo::ExportMode::SnapshotAt{frontiers.to_kivo()}});
}

Result<std::string> KivoDoc::export_json_updates(const VersionVector& start_vv,
                                                 const VersionVector& end_vv) const {
    return export_json(start_vv, end_vv, true);
}

Result<std::string> KivoDoc::export_json_updates_without_peer_compression(const VersionVector& start_vv,
                                                                          const VersionVector& end_vv) const {
    return export_json(start_vv, end_vv, false);
}

Result<std::string> KivoDoc::export_json(const VersionVector& start_vv, const VersionVector& end_vv,
                                         bool with_peer_compression) const {
    // Each version copied under its own read lock before the engine's.
    const kivo::VersionVector start = start_vv.to_kivo();
    const kivo::VersionVector end = end_vv.to_kivo();
    return guard([&] {
        std::string out;
        out.reserve(128);
        kivo::json::write_json(doc_.export_json_updates(start, end, with_peer_compression), out);
        return out;
    });
}

Result<std::vector<std::string>> KivoDoc::export_json_in_id_span(IdSpan id_span) const {
    return guard([&] {
        std::vector<std::string> out;
        for (const kivo::json::JsonChange& change : doc_.export_json_in_id_span(id_span)) {
            std::string text;
            text.reserve(128);
            kivo::json::write_json(change, text);
            out.push_back(std::move(text));
        }
        return out;
    });
}

Result<ImportStatus> KivoDoc::import_json_updates(std::string_view json) const {
    return guard([&] { return io_status(doc_.import_json_updates(json)); });
}

Result<std::string> KivoDoc::redact_json_updates(std::string_view json,
                                                 const VersionRange& version_range) const {
    const kivo::VersionRange range = version_range.to_kivo();
    return guard([&] { return lift(kivo::json::redact_json_updates(json, range)); });
}

Result<void> KivoDoc::travel_change_ancestors(const std::vector<ID>& ids,
                                              std::shared_ptr<ChangeAncestorsTraveler> f) const {
    return guard([&]() -> Result<void> {
        // The engine's walk stops on true; the traveler answers true to go on.
        auto r = doc_.travel_change_ancestors(
            ids, [&f](kivo::ChangeMeta meta) { return !f->travel(ChangeMeta::from(meta)); });
        return lift(std::move(r));
    });
}

Result<std::vector<ContainerID>> KivoDoc::get_changed_containers_in(ID id, std::uint32_t len) const {
    return guard([&] {
        std::vector<ContainerID> out;
        for (const kivo::ContainerID& cid : doc_.get_changed_containers_in(id, len)) {
            out.push_back(ContainerID::from(cid));
        }
        return out;
    });
}

Result<ImportBlobMetadata> decode_import_blob_meta(std::span<const std::uint8_t> bytes, bool check_checksum) {
    return guard([&]() -> Result<ImportBlobMetadata> {
        auto meta = kivo::KivoDoc::decode_import_blob_meta(bytes, check_checksum);
        if (!meta) {
            return std::unexpected(Error::from(meta.error()));
        }
        return ImportBlobMetadata::from(*meta);
    });
}

} // namespace kivo::ffi
