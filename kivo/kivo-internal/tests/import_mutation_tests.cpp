// Mutations of exported blobs and JSON changes through the importers. Any
// mutation (of a binary blob behind a repaired body checksum, which would
// otherwise stop every one of them) either imports to a document whose
// exports import again to an equal one, or is refused with a decode error
// and leaves the document exactly as it was.
//
// KIVO_IMPORT_MUTATIONS sets the number of mutations per importer and blob
// (small by default, for the sanitizer build of CI); KIVO_IMPORT_MUTATION_SEED
// chooses another run than the default one (a failure names its seed).
#include "hostile_input_support.h"

#include "kivo-internal/encoding/blob_header.h"
#include "kivo-internal/handler/counter_handler.h"
#include "kivo-internal/handler/movable_list_handler.h"
#include "kivo-internal/handler/tree_handler.h"

#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

namespace kivo {
namespace import_mutation_tests {

using namespace hostile_input;

std::uint64_t setting(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

std::uint64_t mutations() {
    return setting("KIVO_IMPORT_MUTATIONS", 100);
}

// A fixed seed by default, so that a run in CI repeats the last one.
std::uint64_t seed() {
    return setting("KIVO_IMPORT_MUTATION_SEED", 20261217);
}

Handler root(const KivoDoc& doc, std::string_view name, ContainerType type) {
    return Handler::new_attached(ContainerID::new_root(name, type), doc);
}

// Two peers' edits of every container kind, merged: list and text inserts
// and deletes, style marks, movable-list moves and sets, tree moves and
// deletes, counter increments, a map holding a nested container.
struct Source {
    KivoDoc doc;
    VersionVector first_part; // what the second updates blob starts from
};

Source make_source() {
    KivoDoc a;
    EXPECT_TRUE(a.set_peer_id(1).has_value());
    *a.config().text_style_config = StyleConfigMap::default_rich_text_config();
    a.start_auto_commit();
    const Handler text = root(a, "t", ContainerType::Text);
    EXPECT_TRUE(text.as_text()->insert_unicode(0, "hello world, a text").has_value());
    EXPECT_TRUE(text.as_text()->mark(0, 5, "bold", KivoValue(true)).has_value());
    const Handler list = root(a, "list", ContainerType::List);
    for (std::int64_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(list.as_list()->push(KivoValue(i)).has_value());
    }
    const Handler ml = root(a, "ml", ContainerType::MovableList);
    for (const char* s : {"a", "b", "c"}) {
        EXPECT_TRUE(ml.as_movable_list()->insert(0, KivoValue(std::string(s))).has_value());
    }
    const Handler tree = root(a, "tree", ContainerType::Tree);
    auto parent = tree.as_tree()->create(TreeParentId::root());
    EXPECT_TRUE(parent.has_value());
    auto child = tree.as_tree()->create(TreeParentId::from_node(*parent));
    EXPECT_TRUE(child.has_value());
    const Handler map = root(a, "m", ContainerType::Map);
    EXPECT_TRUE(map.as_map()->insert("k", KivoValue(std::int64_t(1))).has_value());
    a.commit();
    const VersionVector first = a.oplog_vv();

    auto b = a.fork();
    EXPECT_TRUE(b.has_value());
    EXPECT_TRUE(b->set_peer_id(2).has_value());
    const Handler b_text = root(*b, "t", ContainerType::Text);
    EXPECT_TRUE(b_text.as_text()->delete_unicode(0, 2).has_value());
    const Handler b_ml = root(*b, "ml", ContainerType::MovableList);
    EXPECT_TRUE(b_ml.as_movable_list()->mov(0, 2).has_value());
    EXPECT_TRUE(b_ml.as_movable_list()->set(1, KivoValue(std::string("B"))).has_value());
    const Handler b_tree = root(*b, "tree", ContainerType::Tree);
    EXPECT_TRUE(b_tree.as_tree()->mov(*child, TreeParentId::root()).has_value());
    const Handler cnt = root(*b, "cnt", ContainerType::Counter);
    EXPECT_TRUE(cnt.as_counter()->increment(1.5).has_value());
    b->commit();

    EXPECT_TRUE(list.as_list()->delete_range(1, 2).has_value());
    EXPECT_TRUE(text.as_text()->insert_unicode(5, ",").has_value());
    EXPECT_TRUE(tree.as_tree()->delete_node(*parent).has_value());
    a.commit();
    EXPECT_TRUE(a.merge(*b).has_value());
    return Source{a, first};
}

enum class Mutation { Flip, Set, Insert, Erase };

// One to four byte edits past `from` (for a blob the header's magic and
// checksum stay, and the checksum is repaired after).
std::string mutate(std::string bytes, std::size_t from, std::mt19937_64& rng) {
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits && bytes.size() > from; ++e) {
        const std::size_t at = from + rng() % (bytes.size() - from);
        switch (Mutation(rng() % 4)) {
        case Mutation::Flip:
            bytes[at] = char(std::uint8_t(bytes[at]) ^ std::uint8_t(1u << (rng() % 8)));
            break;
        case Mutation::Set:
            bytes[at] = char(rng() % 256);
            break;
        case Mutation::Insert:
            bytes.insert(bytes.begin() + std::ptrdiff_t(at), char(rng() % 256));
            break;
        case Mutation::Erase:
            bytes.erase(bytes.begin() + std::ptrdiff_t(at));
            break;
        }
    }
    return bytes;
}

std::string repaired(std::string bytes) {
    if (bytes.size() >= 22) {
        std::vector<std::uint8_t> blob(bytes.begin(), bytes.end());
        finish_blob_checksum(blob);
        bytes.assign(blob.begin(), blob.end());
    }
    return bytes;
}

bool is_decode_error(const KivoError& e) {
    return e.is<KivoError::DecodeError>() || e.is<KivoError::DecodeDataCorruptionError>() ||
           e.is<KivoError::DecodeChecksumMismatchError>() || e.is<KivoError::DecodeVersionVectorError>() ||
           e.is<KivoError::IncompatibleFutureEncodingError>() ||
           e.is<KivoError::ImportUnsupportedEncodingMode>() || e.is<KivoError::InvalidJsonSchema>();
}

// What broke the property, or nothing. Refused: a decode error, and the
// document exactly as it was and still usable. Accepted: the document goes
// through a snapshot into a new document that shows the same, and, when
// its state was computed from the imported changes (`replay`), through its
// updates too. A snapshot's own state section is taken as written (checking
// it against the history would replay the whole history on every load), so
// a mutated one may show what the history does not say.
std::optional<std::string> violation(const KivoDoc& doc, const Observed& before,
                                     const std::expected<KivoDoc::ImportStatus, KivoError>& r, bool replay) {
    std::ostringstream out;
    if (!r) {
        if (!is_decode_error(r.error())) {
            return "refused with " + r.error().to_string();
        }
        if (const Observed after = observe(doc); !(after == before)) {
            out << "refused with " << r.error().to_string() << " but changed the document: ";
            PrintTo(after, &out);
            return out.str();
        }
        doc.checkout_to_latest();
        edit(doc, "after", 9);
        return std::nullopt;
    }
    doc.checkout_to_latest();
    auto snapshot = doc.export_blob(ExportMode{ExportMode::Snapshot{}});
    if (!snapshot) {
        return "accepted, but its snapshot does not export";
    }
    auto copy = KivoDoc::from_snapshot(*snapshot);
    if (!copy) {
        return "accepted, but its snapshot does not import: " + copy.error().to_string();
    }
    // A snapshot's history is decoded when first needed, and the roots its
    // changes name are listed from then on; where a mutated state section
    // lacks them, what is listed depends on how much of the history has
    // been read. Both read all of it before they are compared.
    (void)observe(doc);
    (void)observe(*copy);
    if (!(copy->get_deep_value() == doc.get_deep_value()) || !(copy->oplog_vv() == doc.oplog_vv()) ||
        !(copy->oplog_frontiers() == doc.oplog_frontiers())) {
        out << "accepted, but its snapshot imports as " << copy->get_deep_value() << " instead of "
            << doc.get_deep_value();
        return out.str();
    }
    if (!replay) {
        return std::nullopt;
    }
    KivoDoc fresh;
    auto again = fresh.import(updates_since(doc, VersionVector()));
    if (!again) {
        return "accepted, but its updates do not import: " + again.error().to_string();
    }
    if (!(fresh.get_deep_value() == doc.get_deep_value()) || !(fresh.oplog_vv() == doc.oplog_vv())) {
        out << "accepted, but its updates import as " << fresh.get_deep_value() << " instead of "
            << doc.get_deep_value();
        return out.str();
    }
    return std::nullopt;
}

struct Blob {
    const char* name;
    Importer importer;
    std::string bytes;
    // The document it is imported into, fresh for every mutation.
    std::function<KivoDoc()> target;
    // Whether the target computes its state from the blob's changes (not a
    // snapshot into an empty document, which takes the state it carries).
    bool replay = true;
};

// Every mutation is tried; the violations are counted and the first few
// described, with the seed and the mutation's number to replay them.
void run_mutations(const std::vector<Blob>& blobs, std::uint64_t salt) {
    const std::uint64_t count = mutations();
    std::mt19937_64 rng(seed() ^ salt);
    std::cout << "[ mutations ] " << count << " per blob, seed " << seed() << "\n";
    for (const Blob& blob : blobs) {
        std::uint64_t refused = 0;
        std::uint64_t broken = 0;
        std::string first;
        for (std::uint64_t i = 0; i < count; ++i) {
            const bool binary = blob.importer == Importer::Binary;
            std::string bytes = mutate(blob.bytes, binary ? 20 : 0, rng);
            if (binary) {
                bytes = repaired(std::move(bytes));
            }
            KivoDoc doc = blob.target();
            const Observed before = observe(doc);
            auto r = import_into(doc, blob.importer, bytes);
            refused += r ? 0 : 1;
            if (auto v = violation(doc, before, r, blob.replay)) {
                if (++broken <= 3) {
                    first += "\n  mutation " + std::to_string(i) + ": " + *v;
                }
            }
        }
        std::cout << "[ mutations ] " << blob.name << ": " << refused << " of " << count << " refused\n";
        EXPECT_EQ(broken, 0u) << blob.name << ", seed " << seed() << ": " << broken << " of " << count
                              << " mutations break the property" << first;
    }
}

KivoDoc empty_doc() {
    return doc_in(Setting::Empty);
}

TEST(ImportMutations, BlobsEitherImportToADocumentThatExportsEqualOrAreRefusedLeavingItAsItWas) {
    const Source source = make_source();
    const auto as_text = [](std::vector<std::uint8_t> v) { return std::string(v.begin(), v.end()); };
    const std::string updates = as_text(updates_since(source.doc, VersionVector()));
    const std::string later = as_text(updates_since(source.doc, source.first_part));
    auto snapshot = source.doc.export_blob(ExportMode{ExportMode::Snapshot{}});
    ASSERT_TRUE(snapshot.has_value());
    const auto holding_first_part = [&] {
        KivoDoc doc = empty_doc();
        auto part = source.doc.export_blob(ExportMode::updates_till(source.first_part));
        EXPECT_TRUE(part.has_value() && doc.import(*part).has_value());
        return doc;
    };
    run_mutations(
        {
            {"updates into an empty document", Importer::Binary, updates, empty_doc},
            {"updates into a document with history", Importer::Binary, updates,
             [] { return doc_in(Setting::WithHistory); }},
            {"updates into a detached document", Importer::Binary, updates,
             [] { return doc_in(Setting::Detached); }},
            {"later updates onto their start", Importer::Binary, later, holding_first_part},
            {"snapshot into an empty document", Importer::Binary, as_text(*snapshot), empty_doc, false},
            {"snapshot into a document with history", Importer::Binary, as_text(*snapshot),
             [] { return doc_in(Setting::WithHistory); }},
        },
        1);
}

TEST(ImportMutations, JsonChangesEitherImportToADocumentThatExportsEqualOrAreRefusedLeavingItAsItWas) {
    const Source source = make_source();
    const std::string all =
        json::to_json_text(source.doc.export_json_updates(VersionVector(), source.doc.oplog_vv(), true));
    run_mutations(
        {
            {"JSON changes into an empty document", Importer::Json, all, empty_doc},
            {"JSON changes into a document with history", Importer::Json, all,
             [] { return doc_in(Setting::WithHistory); }},
        },
        2);
}

} // namespace import_mutation_tests
} // namespace kivo
