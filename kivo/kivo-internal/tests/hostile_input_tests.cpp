// Updates from peers and files that do not fit the document they are
// imported into (tests/data/hostile-inputs, found by fuzzing the importers):
// each is refused with a decode error, the document is left exactly as it
// was, stays editable, and releasing its last handle ends nothing.
#include "hostile_input_support.h"

#include "kivo-internal/json_schema/json_writer.h"

#include <gtest/gtest.h>

namespace kivo {
namespace hostile_input_tests {

using namespace hostile_input;

struct Case {
    const char* file;
    Importer importer;
    const char* holds;
};

// What each file holds is the fault the importer must catch.
const Case kRefused[] = {
    {"json_updates-1.bin", Importer::Json, "a list delete on an empty list"},
    {"json_updates-2.bin", Importer::Json, "a movable-list set of an element never inserted"},
    {"json_updates-3.bin", Importer::Json, "a text insert past the end of an empty text"},
    {"json_updates-4.bin", Importer::Json, "a list delete of length 0"},
    {"json_updates-5.bin", Importer::Json, "a list insert past the end of an empty list"},
    {"json_updates-6.bin", Importer::Json, "a text delete on an empty text"},
    {"json_updates-7.bin", Importer::Json, "a movable-list move of an unknown element"},
    {"json_updates-8.bin", Importer::Json, "a text mark end without its start"},
    {"doc_import-1.bin", Importer::Binary, "a text insert whose position was changed"},
    {"doc_import-2.bin", Importer::Binary, "a list insert of a length near 2^30"},
    {"doc_import-3.bin", Importer::Binary, "a movable-list element without a position"},
    {"doc_import-4.bin", Importer::Binary, "a movable-list delete past the end"},
    {"doc_import-5.bin", Importer::Binary, "a text delete past the end"},
    {"doc_import-6.bin", Importer::Binary, "a style whose start anchor is missing"},
    {"doc_import-7.bin", Importer::Binary, "tree moves that make a cycle"},
    {"doc_import-8.bin", Importer::Binary, "a root container of an unknown kind"},
};

// Into an empty document and into one with history of its own, attached
// and checked out to an older version.
TEST(HostileInput, EveryInputIsRefusedAndLeavesTheDocumentAsItWas) {
    for (const Case& c : kRefused) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.holds);
        const std::string input = read_input(c.file);
        ASSERT_FALSE(input.empty());
        for (const Setting setting : {Setting::Empty, Setting::WithHistory, Setting::Detached}) {
            SCOPED_TRACE(int(setting));
            KivoDoc doc = doc_in(setting);
            const Observed before = observe(doc);
            auto r = import_into(doc, c.importer, input);
            ASSERT_FALSE(r.has_value());
            EXPECT_TRUE(r.error().is<KivoError::DecodeError>() ||
                        r.error().is<KivoError::DecodeDataCorruptionError>())
                << r.error().to_string();
            EXPECT_EQ(observe(doc), before);
            expect_usable(doc);
        }
    }
}

// The same through a batch, beside a blob that fits: the one that fits is
// imported, the other refused.
TEST(HostileInput, ABatchImportsTheBlobsThatFitAndRefusesTheOthers) {
    KivoDoc source = doc_in(Setting::WithHistory);
    ASSERT_TRUE(source.set_peer_id(21).has_value());
    edit(source, "from-source", 5);
    const auto good = updates_since(source, VersionVector());
    for (const Case& c : kRefused) {
        if (c.importer != Importer::Binary) {
            continue;
        }
        SCOPED_TRACE(c.file);
        const std::string input = read_input(c.file);
        for (const Setting setting : {Setting::Empty, Setting::Detached}) {
            KivoDoc doc = doc_in(setting);
            auto r = doc.import_batch({std::vector<std::uint8_t>(input.begin(), input.end()), good});
            ASSERT_FALSE(r.has_value());
            EXPECT_TRUE(r.error().is<KivoError::DecodeError>()) << r.error().to_string();
            EXPECT_EQ(doc.oplog_vv(), source.oplog_vv());
            doc.checkout_to_latest();
            EXPECT_EQ(doc.get_deep_value(), source.get_deep_value());
            expect_usable(doc);
        }
    }
}

} // namespace hostile_input_tests
} // namespace kivo
