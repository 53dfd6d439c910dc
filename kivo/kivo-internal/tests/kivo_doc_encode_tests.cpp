#include "kivo-internal/encoding/fast_snapshot.h"
#include "kivo-internal/kivo_doc.h"

#include <gtest/gtest.h>

#include <xxhash.h>

namespace kivo {
namespace {

std::expected<void, KivoError> put(const KivoDoc& doc, std::string_view map, std::string_view key,
                                   KivoValue v) {
    const ContainerIdx m = doc.arena().register_container(ContainerID::new_root(map, ContainerType::Map));
    return doc.with_txn([&](Transaction& txn) {
        return txn.apply_local_op(doc.inner(), m, RawOpContent(MapSet{InternalString(key), v}),
                                  EventHint(EventHint::Map{InternalString(key), v}));
    });
}

// A document with two root maps, edited in two commits.
KivoDoc sample_doc() {
    KivoDoc doc;
    doc.start_auto_commit();
    EXPECT_TRUE(put(doc, "notes", "title", KivoValue("Plan")).has_value());
    EXPECT_TRUE(put(doc, "notes", "count", KivoValue(std::int64_t(3))).has_value());
    doc.commit();
    EXPECT_TRUE(put(doc, "meta", "done", KivoValue(true)).has_value());
    doc.commit();
    return doc;
}

std::vector<std::uint8_t> export_or_fail(const KivoDoc& doc, ExportMode mode) {
    auto r = doc.export_blob(mode);
    EXPECT_TRUE(r.has_value()) << r.error().to_string();
    return r ? *r : std::vector<std::uint8_t>{};
}

void expect_header(const std::vector<std::uint8_t>& blob, std::uint16_t mode) {
    ASSERT_GE(blob.size(), 22u);
    EXPECT_EQ(std::string(blob.begin(), blob.begin() + 4), "kivo");
    for (std::size_t i = 4; i < 16; ++i) {
        EXPECT_EQ(blob[i], 0) << i;
    }
    const std::uint32_t seed =
        std::uint32_t('K') | std::uint32_t('I') << 8 | std::uint32_t('V') << 16 | std::uint32_t('O') << 24;
    const std::uint32_t sum = XXH32(blob.data() + 20, blob.size() - 20, seed);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(blob[16 + std::size_t(i)], std::uint8_t(sum >> (8 * i)));
    }
    EXPECT_EQ(blob[20], std::uint8_t(mode >> 8));
    EXPECT_EQ(blob[21], std::uint8_t(mode & 0xff));
}

fast_snapshot::Snapshot sections(const std::vector<std::uint8_t>& blob) {
    const SharedBytes bytes(std::vector<std::uint8_t>(blob.begin() + 22, blob.end()));
    auto s = fast_snapshot::read_snapshot_body(bytes);
    EXPECT_TRUE(s.has_value());
    return s ? *s : fast_snapshot::Snapshot{};
}

TEST(KivoDocEncode, SnapshotAndUpdatesCarryTheHeaderOfTheirMode) {
    KivoDoc doc = sample_doc();
    expect_header(export_or_fail(doc, ExportMode{ExportMode::Snapshot{}}), 3);
    expect_header(export_or_fail(doc, ExportMode{ExportMode::Updates{VersionVector()}}), 4);
    const auto nothing = export_or_fail(doc, ExportMode{ExportMode::Updates{doc.oplog_vv()}});
    expect_header(nothing, 4);
    EXPECT_EQ(nothing.size(), 22u);
    expect_header(export_or_fail(doc, ExportMode::updates_till(doc.oplog_vv())), 4);
    EXPECT_TRUE(
        std::get<ExportMode::UpdatesInRange>(ExportMode::updates_till(VersionVector()).v).spans.empty());

    auto meta =
        KivoDoc::decode_import_blob_meta(export_or_fail(doc, ExportMode{ExportMode::Snapshot{}}), true);
    ASSERT_TRUE(meta.has_value());
    EXPECT_EQ(meta->mode, EncodedBlobMode::Snapshot);
    EXPECT_EQ(meta->partialEndVv, doc.oplog_vv());
    auto umeta =
        KivoDoc::decode_import_blob_meta(export_or_fail(doc, ExportMode{ExportMode::Updates{}}), true);
    ASSERT_TRUE(umeta.has_value());
    EXPECT_EQ(umeta->mode, EncodedBlobMode::Update);
}

TEST(KivoDocEncode, SnapshotRoundTripGivesTheSameDocumentAndAnUntouchedStateExportsAgainByteForByte) {
    KivoDoc a = sample_doc();
    const auto blob = export_or_fail(a, ExportMode{ExportMode::Snapshot{}});

    auto b = KivoDoc::from_snapshot(blob);
    ASSERT_TRUE(b.has_value()) << b.error().to_string();
    EXPECT_EQ(b->get_deep_value(), a.get_deep_value());
    EXPECT_EQ(b->oplog_frontiers(), a.oplog_frontiers());
    EXPECT_EQ(b->state_frontiers(), a.oplog_frontiers());

    KivoDoc c;
    c.start_auto_commit();
    std::vector<DocDiff> events;
    Subscription sub = c.subscribe_root([&](const DocDiff& e) { events.push_back(e); });
    auto status = c.import(blob);
    ASSERT_TRUE(status.has_value()) << status.error().to_string();
    EXPECT_EQ(status->success.get(a.peer_id()), std::optional(std::pair<Counter, Counter>(0, 3)));
    EXPECT_FALSE(status->pending.has_value());
    EXPECT_EQ(c.get_deep_value(), a.get_deep_value());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].by, EventTriggerKind::Import);
    EXPECT_EQ(events[0].diffs.size(), 2u);

    const auto again = export_or_fail(*b, ExportMode{ExportMode::Snapshot{}});
    ASSERT_TRUE(sections(again).state_bytes.has_value());
    EXPECT_TRUE(std::ranges::equal(sections(again).state_bytes->span(), sections(blob).state_bytes->span()));

    // The imported document goes on editing where the history ends.
    c.start_auto_commit();
    ASSERT_TRUE(put(c, "notes", "title", KivoValue("Done")).has_value());
    c.commit();
    auto d = KivoDoc::from_snapshot(export_or_fail(c, ExportMode{ExportMode::Snapshot{}}));
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(*d->get_deep_value().as_map()->find("notes")->as_map()->find("title"), KivoValue("Done"));
}

// Every way a blob can be damaged; the document stays as it was and a good
// blob still imports afterwards.
TEST(KivoDocEncode, DamagedBlobsGiveTheirErrorsAndLeaveTheDocumentUnchanged) {
    const auto blob = export_or_fail(sample_doc(), ExportMode{ExportMode::Snapshot{}});
    KivoDoc doc;
    doc.start_auto_commit();
    const KivoValue empty = doc.get_deep_value();
    auto unchanged = [&](const std::string& what) {
        EXPECT_EQ(doc.get_deep_value(), empty) << what;
        EXPECT_TRUE(doc.oplog_frontiers().empty()) << what;
        EXPECT_TRUE(doc.can_edit()) << what;
    };
    for (std::size_t cut = 0; cut < blob.size(); ++cut) {
        std::vector<std::uint8_t> part(blob.begin(), blob.begin() + std::ptrdiff_t(cut));
        auto r = doc.import(part);
        ASSERT_FALSE(r.has_value()) << "cut at " << cut;
        EXPECT_EQ(r.error().to_string(), cut < 22
                                             ? "Decode error: (Invalid import data)"
                                             : "Decode error: Checksum mismatch. The data is corrupted.");
        unchanged("cut at " + std::to_string(cut));
    }
    for (std::size_t i = 0; i < blob.size(); ++i) {
        std::vector<std::uint8_t> bad = blob;
        bad[i] ^= 0x10;
        if (i >= 4 && i < 16) {
            // Not examined for xxHash blobs.
            EXPECT_TRUE(KivoDoc::from_snapshot(bad).has_value()) << "flip at " << i;
            continue;
        }
        auto r = doc.import(bad);
        ASSERT_FALSE(r.has_value()) << "flip at " << i;
        if (i < 4) {
            EXPECT_EQ(r.error().to_string(), "Decode error: (Invalid magic bytes)");
        } else if (i == 20 || i == 21) {
            EXPECT_TRUE(
                std::holds_alternative<KivoError::IncompatibleFutureEncodingError>(r.error().variant()));
        } else {
            EXPECT_EQ(r.error().to_string(), "Decode error: Checksum mismatch. The data is corrupted.");
        }
        unchanged("flip at " + std::to_string(i));
    }
    // The body damaged behind a valid checksum: whatever the decoders make of
    // it, the process goes on and a refused blob changes nothing.
    for (std::size_t i = 22; i < blob.size(); ++i) {
        for (std::uint8_t mask : {std::uint8_t(0x01), std::uint8_t(0x80), std::uint8_t(0xff)}) {
            std::vector<std::uint8_t> bad = blob;
            bad[i] ^= mask;
            finish_blob_checksum(bad);
            KivoDoc fresh;
            fresh.start_auto_commit();
            auto r = fresh.import(bad);
            if (!r) {
                EXPECT_TRUE(fresh.oplog_frontiers().empty());
                EXPECT_EQ(fresh.get_deep_value(), empty);
            }
        }
    }
    ASSERT_TRUE(doc.import(blob).has_value());
    EXPECT_FALSE(doc.oplog_frontiers().empty());
}

TEST(KivoDocEncode, ModesWithoutARoadAreRefused) {
    const auto blob = export_or_fail(sample_doc(), ExportMode{ExportMode::Snapshot{}});
    auto with_mode = [&](std::uint16_t mode) {
        std::vector<std::uint8_t> b = blob;
        b[20] = std::uint8_t(mode >> 8);
        b[21] = std::uint8_t(mode & 0xff);
        finish_blob_checksum(b);
        return b;
    };
    KivoDoc doc;
    auto r255 = doc.import(with_mode(255));
    ASSERT_FALSE(r255.has_value());
    EXPECT_EQ(
        r255.error().to_string(),
        "Decode error: Encoding version \"255\" is incompatible. Kivo's encoding is backward compatible but "
        "not forward compatible. Please upgrade the version of Kivo to support this version of the exported "
        "data.");
    EXPECT_FALSE(KivoDoc::decode_import_blob_meta(with_mode(255), false).has_value());
    EXPECT_FALSE(KivoDoc::from_snapshot(with_mode(255)).has_value());
    EXPECT_EQ(KivoDoc::decode_import_blob_meta(with_mode(1), false).error().to_string(),
              "Import failed: Deprecated encoding mode");
    auto five = with_mode(5);
    EXPECT_EQ(KivoDoc::decode_import_blob_meta(five, false).error().to_string().substr(0, 37),
              "Decode error: Encoding version \"5\" is");
    std::vector<std::uint8_t> moved = blob;
    moved[21] = 4; // the mode lies inside the checksummed region
    EXPECT_EQ(doc.import(moved).error().to_string(),
              "Decode error: Checksum mismatch. The data is corrupted.");
    const auto updates = export_or_fail(sample_doc(), ExportMode{ExportMode::Updates{}});
    EXPECT_EQ(KivoDoc::from_snapshot(updates).error().to_string(), "Decode error: (Invalid encode mode)");
    EXPECT_TRUE(doc.oplog_frontiers().empty());
}

TEST(KivoDocEncode, ExportsAtUnknownVersionsFailAndTheTransactionReopens) {
    KivoDoc doc = sample_doc();
    const Frontiers unknown(ID(12345, 7));
    auto r = doc.export_blob(ExportMode{ExportMode::SnapshotAt{unknown}});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().to_string(), "The frontiers are not found in this doc: [7@12345]");
    EXPECT_FALSE(doc.export_blob(ExportMode{ExportMode::ShallowSnapshot{unknown}}).has_value());
    EXPECT_FALSE(doc.export_blob(ExportMode{ExportMode::StateOnly{unknown}}).has_value());
    EXPECT_TRUE(put(doc, "notes", "after", KivoValue(1.0)).has_value());
    EXPECT_EQ(doc.get_pending_txn_len(), 1u);
    // At the latest version it is the full snapshot.
    auto at = doc.export_blob(ExportMode{ExportMode::SnapshotAt{doc.oplog_frontiers()}});
    ASSERT_TRUE(at.has_value());
    auto back = KivoDoc::from_snapshot(*at);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->get_deep_value(), doc.get_deep_value());
}

} // namespace
} // namespace kivo
