#pragma once
// Shared by the hostile-input regressions and the mutation tests of the
// importers: documents to import into, what "left as it was" compares, and
// the check that a document is still usable.
#include "kivo-internal/handler/handler.h"
#include "kivo-internal/handler/list_handler.h"
#include "kivo-internal/handler/map_handler.h"
#include "kivo-internal/handler/text_handler.h"
#include "kivo-internal/json_schema/json_schema.h"
#include "kivo-internal/json_schema/json_writer.h"
#include "kivo-internal/kivo_doc.h"

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace kivo::hostile_input {

inline std::string read_input(const std::string& name) {
    std::ifstream in(std::string(KIVO_HOSTILE_INPUTS_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

enum class Importer { Binary, Json };

inline std::expected<KivoDoc::ImportStatus, KivoError> import_into(const KivoDoc& doc, Importer importer,
                                                                   std::string_view bytes) {
    if (importer == Importer::Json) {
        return doc.import_json_updates(bytes);
    }
    return doc.import(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

inline void edit(const KivoDoc& doc, std::string_view key, std::int64_t n) {
    const Handler map = Handler::new_attached(ContainerID::new_root("own", ContainerType::Map), doc);
    ASSERT_TRUE(map.as_map()->insert(key, KivoValue(n)).has_value());
    doc.commit();
}

// A document with a map, a text and a list of its own, three commits.
inline KivoDoc doc_with_history() {
    KivoDoc doc;
    EXPECT_TRUE(doc.set_peer_id(7).has_value());
    doc.start_auto_commit();
    edit(doc, "a", 1);
    const Handler text = Handler::new_attached(ContainerID::new_root("note", ContainerType::Text), doc);
    EXPECT_TRUE(text.as_text()->insert_unicode(0, "hello there").has_value());
    doc.commit();
    const Handler list = Handler::new_attached(ContainerID::new_root("items", ContainerType::List), doc);
    EXPECT_TRUE(list.as_list()->push(KivoValue(std::int64_t(3))).has_value());
    EXPECT_TRUE(text.as_text()->delete_unicode(0, 6).has_value());
    doc.commit();
    return doc;
}

enum class Setting { Empty, WithHistory, Detached };

inline KivoDoc doc_in(Setting setting) {
    if (setting == Setting::Empty) {
        KivoDoc doc;
        EXPECT_TRUE(doc.set_peer_id(7).has_value());
        doc.start_auto_commit();
        return doc;
    }
    KivoDoc doc = doc_with_history();
    if (setting == Setting::Detached) {
        EXPECT_TRUE(doc.checkout(Frontiers(ID(7, 0))).has_value());
    }
    return doc;
}

inline std::vector<std::uint8_t> updates_since(const KivoDoc& doc, VersionVector from) {
    auto r = doc.export_blob(ExportMode{ExportMode::Updates{std::move(from)}});
    EXPECT_TRUE(r.has_value());
    return r ? *r : std::vector<std::uint8_t>{};
}

// Everything a caller can see of a document: its value, its history (as
// JSON changes) and versions, where its state is and whether it is
// detached.
struct Observed {
    KivoValue value;
    VersionVector vv;
    Frontiers frontiers;
    Frontiers state_frontiers;
    bool detached = false;
    std::string changes;
    friend bool operator==(const Observed&, const Observed&) = default;
    friend void PrintTo(const Observed& o, std::ostream* os) {
        *os << "value " << o.value << ", frontiers " << o.frontiers << ", state at " << o.state_frontiers
            << (o.detached ? " (detached)" : "") << ", changes " << o.changes;
    }
};

inline Observed observe(const KivoDoc& doc) {
    return Observed{doc.get_deep_value(),
                    doc.oplog_vv(),
                    doc.oplog_frontiers(),
                    doc.state_frontiers(),
                    doc.is_detached(),
                    json::to_json_text(doc.export_json_updates(VersionVector(), doc.oplog_vv(), false))};
}

// Edits and commits (back at the latest version first when detached), and
// the result goes through a snapshot into a new document unchanged.
inline void expect_usable(const KivoDoc& doc) {
    doc.checkout_to_latest();
    edit(doc, "after", 9);
    auto snapshot = doc.export_blob(ExportMode{ExportMode::Snapshot{}});
    ASSERT_TRUE(snapshot.has_value());
    auto copy = KivoDoc::from_snapshot(*snapshot);
    ASSERT_TRUE(copy.has_value()) << copy.error().to_string();
    EXPECT_EQ(copy->get_deep_value(), doc.get_deep_value());
    EXPECT_EQ(copy->oplog_frontiers(), doc.oplog_frontiers());
}

} // namespace kivo::hostile_input
