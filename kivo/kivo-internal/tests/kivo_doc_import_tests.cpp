#include "kivo-internal/encoding/fast_snapshot.h"
#include "kivo-internal/kivo_doc.h"

#include <gtest/gtest.h>

namespace kivo {
namespace doc_import_tests {

std::expected<void, KivoError> set_in(const KivoDoc& doc, std::string_view map, std::string_view key,
                                      KivoValue v) {
    const ContainerIdx m = doc.arena().register_container(ContainerID::new_root(map, ContainerType::Map));
    return doc.with_txn([&](Transaction& txn) {
        return txn.apply_local_op(doc.inner(), m, RawOpContent(MapSet{InternalString(key), v}),
                                  EventHint(EventHint::Map{InternalString(key), v}));
    });
}

void put(const KivoDoc& doc, std::string_view key, std::int64_t n) {
    ASSERT_TRUE(set_in(doc, "m", key, KivoValue(n)).has_value());
    doc.commit();
}

KivoDoc new_doc(PeerID peer) {
    KivoDoc doc;
    EXPECT_TRUE(doc.set_peer_id(peer).has_value());
    doc.start_auto_commit();
    return doc;
}

std::vector<std::uint8_t> exported(const KivoDoc& doc, ExportMode mode) {
    auto r = doc.export_blob(mode);
    EXPECT_TRUE(r.has_value()) << r.error().to_string();
    return r ? *r : std::vector<std::uint8_t>{};
}

std::vector<std::uint8_t> updates_of(const KivoDoc& doc, VersionVector from = {}) {
    return exported(doc, ExportMode{ExportMode::Updates{std::move(from)}});
}

std::vector<std::uint8_t> snapshot_of(const KivoDoc& doc) {
    return exported(doc, ExportMode{ExportMode::Snapshot{}});
}

std::vector<std::uint8_t> span_of(const KivoDoc& doc, PeerID peer, Counter from, Counter to) {
    return exported(doc, ExportMode{ExportMode::UpdatesInRange{{IdSpan(peer, from, to)}}});
}

TEST(KivoDocImport, UpdatesIntoADocumentWithHistoryMoveItsStateAndReportWhatTheyApplied) {
    KivoDoc a = new_doc(1);
    put(a, "x", 1);
    put(a, "y", 2);
    KivoDoc b = new_doc(2);
    put(b, "z", 3);
    std::vector<DocDiff> events;
    Subscription sub = b.subscribe_root([&](const DocDiff& e) { events.push_back(e); });

    auto r = b.import(updates_of(a));
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    EXPECT_EQ(r->success.get(1), std::optional(std::pair<Counter, Counter>(0, 2)));
    EXPECT_FALSE(r->success.get(2).has_value());
    EXPECT_FALSE(r->pending.has_value());
    ASSERT_TRUE(a.import(updates_of(b)).has_value());
    EXPECT_EQ(a.get_deep_value(), b.get_deep_value());
    EXPECT_EQ(a.oplog_vv(), b.oplog_vv());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].by, EventTriggerKind::Import);

    // The same updates again: nothing new, no event.
    auto again = b.import(updates_of(a));
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->success.empty());
    EXPECT_EQ(events.size(), 1u);
    // A snapshot into a document with history takes the update road.
    auto snap = b.import(snapshot_of(a));
    ASSERT_TRUE(snap.has_value()) << snap.error().to_string();
    EXPECT_TRUE(snap->success.empty());
    EXPECT_EQ(a.get_deep_value(), b.get_deep_value());
    b.check_state_diff_calc_consistency_slow();
}

TEST(KivoDocImport, ChangesWaitingForDependenciesAreReportedAndAppliedWhenTheyArrive) {
    KivoDoc a = new_doc(1);
    put(a, "x", 1);
    put(a, "y", 2);
    put(a, "z", 3);
    KivoDoc b = new_doc(2);
    put(b, "own", 0);
    const KivoValue before = b.get_deep_value();

    auto late = b.import(span_of(a, 1, 1, 3));
    ASSERT_TRUE(late.has_value()) << late.error().to_string();
    EXPECT_TRUE(late->success.empty());
    ASSERT_TRUE(late->pending.has_value());
    EXPECT_EQ(late->pending->get(1), std::optional(std::pair<Counter, Counter>(1, 3)));
    EXPECT_EQ(b.get_deep_value(), before);
    EXPECT_FALSE(b.oplog_vv().get(1).has_value());

    auto first = b.import(span_of(a, 1, 0, 1));
    ASSERT_TRUE(first.has_value()) << first.error().to_string();
    EXPECT_EQ(first->success.get(1), std::optional(std::pair<Counter, Counter>(0, 3)));
    EXPECT_FALSE(first->pending.has_value());
    ASSERT_TRUE(a.import(updates_of(b)).has_value());
    EXPECT_EQ(b.get_deep_value(), a.get_deep_value());
    b.check_state_diff_calc_consistency_slow();
}

// Every byte of an updates blob damaged behind a valid checksum, into a
// document with history: an error leaves the document as it was (nothing
// of the blob stays stored), and nothing stops the process.
TEST(KivoDocImport, DamagedUpdatesNeverStopTheProcessAndARefusalKeepsTheDocumentConsistent) {
    KivoDoc a = new_doc(1);
    put(a, "x", 1);
    put(a, "y", 2);
    const auto blob = updates_of(a);
    std::size_t refused = 0;
    for (std::size_t i = 22; i < blob.size(); ++i) {
        for (std::uint8_t mask : {std::uint8_t(0x01), std::uint8_t(0x40), std::uint8_t(0xff)}) {
            std::vector<std::uint8_t> bad = blob;
            bad[i] ^= mask;
            finish_blob_checksum(bad);
            KivoDoc b = new_doc(2);
            put(b, "own", 7);
            const KivoValue before = b.get_deep_value();
            const VersionVector vv = b.oplog_vv();
            auto r = b.import(bad);
            if (!r) {
                ++refused;
                EXPECT_EQ(b.oplog_vv(), vv) << "byte " << i;
                EXPECT_EQ(b.get_deep_value(), before) << "byte " << i;
            }
            b.check_state_diff_calc_consistency_slow();
            put(b, "after", 1);
        }
    }
    EXPECT_GT(refused, 0u);
    for (std::size_t cut = 0; cut < blob.size(); ++cut) {
        KivoDoc b = new_doc(2);
        put(b, "own", 7);
        const KivoValue before = b.get_deep_value();
        std::vector<std::uint8_t> part(blob.begin(), blob.begin() + std::ptrdiff_t(cut));
        ASSERT_FALSE(b.import(part).has_value()) << cut;
        EXPECT_EQ(b.get_deep_value(), before);
    }
}

TEST(KivoDocImport, ABatchImportsSnapshotsFirstAndReportsTheLastFailureAfterTryingEveryBlob) {
    KivoDoc a = new_doc(1);
    put(a, "x", 1);
    put(a, "y", 2);
    KivoDoc c = new_doc(3);
    put(c, "w", 4);
    const auto snapshot = snapshot_of(a);
    const auto early = span_of(a, 1, 0, 1);
    const auto late = span_of(a, 1, 1, 2);
    const auto other = updates_of(c);

    KivoDoc expected = new_doc(9);
    ASSERT_TRUE(expected.import(snapshot).has_value());
    ASSERT_TRUE(expected.import(other).has_value());

    const std::vector<std::vector<std::vector<std::uint8_t>>> orders = {
        {late, other, snapshot, early},
        {other, early, late, snapshot},
        {snapshot, late, early, other},
    };
    for (const auto& order : orders) {
        KivoDoc b = new_doc(2);
        std::vector<DocDiff> events;
        Subscription sub = b.subscribe_root([&](const DocDiff& e) { events.push_back(e); });
        auto r = b.import_batch(order);
        ASSERT_TRUE(r.has_value()) << r.error().to_string();
        EXPECT_EQ(r->success.get(1), std::optional(std::pair<Counter, Counter>(0, 2)));
        EXPECT_EQ(r->success.get(3), std::optional(std::pair<Counter, Counter>(0, 1)));
        EXPECT_FALSE(r->pending.has_value());
        EXPECT_EQ(b.get_deep_value(), expected.get_deep_value());
        EXPECT_FALSE(b.is_detached());
        EXPECT_EQ(events.size(), 1u);
        put(b, "editable", 1);
    }

    // One blob with a bad checksum: the others are imported, its error returned.
    std::vector<std::uint8_t> damaged = other;
    damaged.back() ^= 0x01;
    KivoDoc b = new_doc(2);
    auto r = b.import_batch({early, damaged, late});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().to_string(), "Decode error: Checksum mismatch. The data is corrupted.");
    EXPECT_EQ(b.oplog_vv().get(1), std::optional<Counter>(2));
    EXPECT_FALSE(b.oplog_vv().get(3).has_value());
    EXPECT_EQ(b.get_deep_value(), a.get_deep_value());
    b.check_state_diff_calc_consistency_slow();

    // A blob too short for a header fails before anything is imported.
    KivoDoc d = new_doc(4);
    auto cut = d.import_batch({early, std::vector<std::uint8_t>(early.begin(), early.begin() + 21)});
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(cut.error().to_string(), "Decode error: (Invalid import data)");
    EXPECT_TRUE(d.oplog_vv().empty());
    EXPECT_TRUE(d.import_batch({})->success.empty());
}

TEST(KivoDocImport, ABatchIntoADetachedDocumentLeavesTheStateWhereItWas) {
    KivoDoc a = new_doc(1);
    put(a, "x", 1);
    put(a, "y", 2);
    KivoDoc b = new_doc(2);
    ASSERT_TRUE(b.import(span_of(a, 1, 0, 1)).has_value());
    ASSERT_TRUE(b.checkout(Frontiers()).has_value());
    ASSERT_TRUE(b.is_detached());
    const KivoValue empty = b.get_deep_value();
    KivoDoc c = new_doc(3);
    put(c, "w", 4);
    auto r = b.import_batch({span_of(a, 1, 1, 2), updates_of(c)});
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    EXPECT_TRUE(b.is_detached());
    EXPECT_EQ(b.state_frontiers(), Frontiers());
    EXPECT_EQ(b.get_deep_value(), empty);
    EXPECT_EQ(b.oplog_vv().get(3), std::optional<Counter>(1));
    b.checkout_to_latest();
    EXPECT_FALSE(b.is_detached());
    ASSERT_TRUE(a.import(updates_of(c)).has_value());
    EXPECT_EQ(b.get_deep_value(), a.get_deep_value());
}

// A subscriber that edits, commits and exports the document from inside
// the events of an import, a checkout or the return to the latest version:
// the events come after the transaction slot is free.
TEST(KivoDocImport, SubscribersMayUseTheDocumentFromInsideImportAndCheckoutEvents) {
    KivoDoc a = new_doc(1);
    put(a, "x", 1);
    KivoDoc b = new_doc(2);
    int calls = 0;
    Subscription sub = b.subscribe_root([&](const DocDiff& e) {
        if (e.by == EventTriggerKind::Local) {
            return;
        }
        ++calls;
        if (e.by == EventTriggerKind::Import) {
            EXPECT_TRUE(set_in(b, "echo", "import", KivoValue(true)).has_value());
            b.commit();
        }
        auto blob = b.export_blob(ExportMode{ExportMode::Snapshot{}});
        EXPECT_TRUE(blob.has_value());
    });
    ASSERT_TRUE(b.import(updates_of(a)).has_value());
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(b.checkout(Frontiers()).has_value());
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(b.is_detached());
    b.checkout_to_latest();
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(b.is_detached());
    const KivoValue deep = b.get_deep_value();
    const KivoValue* echo = deep.as_map()->find("echo");
    ASSERT_NE(echo, nullptr);
    EXPECT_EQ(echo->as_map()->size(), 1u);
    EXPECT_EQ(b.get_pending_txn_len(), 0u);
}

TEST(KivoDocImport, ForksAreIndependentAndMergesBringOnlyWhatIsMissing) {
    KivoDoc a = new_doc(1);
    put(a, "x", 1);
    ASSERT_TRUE(set_in(a, "m", "pending", KivoValue(std::int64_t(2))).has_value());
    auto fork = a.fork();
    ASSERT_TRUE(fork.has_value()) << KivoDoc::to_string(fork.error());
    EXPECT_EQ(fork->get_deep_value(), a.get_deep_value());
    EXPECT_NE(fork->peer_id(), a.peer_id());
    EXPECT_TRUE(fork->auto_commit_started());
    EXPECT_EQ(a.get_pending_txn_len(), 0u);

    put(*fork, "in_fork", 3);
    const VersionVector source = a.oplog_vv();
    auto merged = a.merge(*fork);
    ASSERT_TRUE(merged.has_value()) << KivoDoc::to_string(merged.error());
    EXPECT_EQ(merged->success.size(), 1u);
    EXPECT_EQ(merged->success.get(fork->peer_id()), std::optional(std::pair<Counter, Counter>(0, 1)));
    EXPECT_EQ(a.get_deep_value(), fork->get_deep_value());
    EXPECT_EQ(a.oplog_vv().get(1), source.get(1));

    auto self = a.merge(a);
    ASSERT_TRUE(self.has_value());
    EXPECT_TRUE(self->success.empty());

    // At an earlier version, and from a detached document.
    auto at = a.fork_at(Frontiers(ID(1, 0)));
    ASSERT_TRUE(at.has_value()) << KivoDoc::to_string(at.error());
    EXPECT_EQ(at->oplog_frontiers(), Frontiers(ID(1, 0)));
    EXPECT_FALSE(at->is_detached());
    ASSERT_TRUE(a.checkout(Frontiers(ID(1, 1))).has_value());
    const KivoValue shown = a.get_deep_value();
    auto detached = a.fork();
    ASSERT_TRUE(detached.has_value());
    EXPECT_EQ(detached->oplog_frontiers(), Frontiers(ID(1, 1)));
    EXPECT_EQ(detached->get_deep_value(), shown);
    // The source went through a snapshot at that version: it shows its
    // latest version and keeps its detached flag.
    EXPECT_TRUE(a.is_detached());
    EXPECT_EQ(a.state_frontiers(), a.oplog_frontiers());
    a.checkout_to_latest();

    auto unknown = a.fork_at(Frontiers(ID(55, 0)));
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(KivoDoc::to_string(unknown.error()), "The frontiers are not found in this doc: [0@55]");
    EXPECT_EQ(a.state_frontiers(), a.oplog_frontiers());
}

fast_snapshot::Snapshot sections_of(const std::vector<std::uint8_t>& blob) {
    auto s = fast_snapshot::read_snapshot_body(
        SharedBytes(std::vector<std::uint8_t>(blob.begin() + 22, blob.end())));
    EXPECT_TRUE(s.has_value());
    return s ? *s : fast_snapshot::Snapshot{};
}

TEST(KivoDocImport, SnapshotsAtOtherVersionsCarryTheStateThereAndPutTheDocumentBack) {
    KivoDoc a = new_doc(1);
    put(a, "x", 1);
    put(a, "y", 2);
    const Frontiers first(ID(1, 0));

    auto at = KivoDoc::from_snapshot(exported(a, ExportMode{ExportMode::SnapshotAt{first}}));
    ASSERT_TRUE(at.has_value()) << at.error().to_string();
    EXPECT_EQ(at->oplog_frontiers(), first);
    ASSERT_TRUE(a.checkout(first).has_value());
    const KivoValue old_value = a.get_deep_value();
    EXPECT_EQ(at->get_deep_value(), old_value);

    // Detached at the old version: shallow and state-only exports keep it,
    // the snapshot at a version ends at the latest one.
    auto shallow = KivoDoc::from_snapshot(exported(a, ExportMode{ExportMode::ShallowSnapshot{first}}));
    ASSERT_TRUE(shallow.has_value()) << shallow.error().to_string();
    EXPECT_EQ(a.state_frontiers(), first);
    EXPECT_TRUE(a.is_detached());
    EXPECT_TRUE(shallow->is_shallow());
    EXPECT_EQ(shallow->shallow_since_frontiers(), first);
    auto state_only = KivoDoc::from_snapshot(exported(a, ExportMode{ExportMode::StateOnly{first}}));
    ASSERT_TRUE(state_only.has_value()) << state_only.error().to_string();
    EXPECT_EQ(state_only->get_deep_value(), old_value);
    EXPECT_EQ(a.state_frontiers(), first);
    (void)exported(a, ExportMode{ExportMode::SnapshotAt{first}});
    EXPECT_EQ(a.state_frontiers(), a.oplog_frontiers());
    EXPECT_TRUE(a.is_detached());
    a.checkout_to_latest();
    EXPECT_EQ(shallow->get_deep_value(), a.get_deep_value());
    auto latest_only = KivoDoc::from_snapshot(exported(a, ExportMode{ExportMode::StateOnly{}}));
    ASSERT_TRUE(latest_only.has_value());
    EXPECT_EQ(latest_only->get_deep_value(), a.get_deep_value());
    EXPECT_EQ(
        KivoDoc::decode_import_blob_meta(exported(a, ExportMode{ExportMode::ShallowSnapshot{first}}), true)
            ->mode,
        EncodedBlobMode::ShallowSnapshot);

    // Past 256 operations after the start the state section is written.
    KivoDoc big = new_doc(5);
    put(big, "start", 0);
    const Frontiers start = big.oplog_frontiers();
    EXPECT_FALSE(
        sections_of(exported(big, ExportMode{ExportMode::ShallowSnapshot{start}})).state_bytes.has_value());
    for (int i = 0; i < 256; ++i) {
        ASSERT_TRUE(set_in(big, "m", "k" + std::to_string(i % 7), KivoValue(std::int64_t(i))).has_value());
    }
    big.commit();
    const auto blob = exported(big, ExportMode{ExportMode::ShallowSnapshot{start}});
    EXPECT_TRUE(sections_of(blob).state_bytes.has_value());
    auto loaded = KivoDoc::from_snapshot(blob);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().to_string();
    EXPECT_EQ(loaded->get_deep_value(), big.get_deep_value());
    // A document loaded from a shallow snapshot exports one from the same start.
    auto again = KivoDoc::from_snapshot(snapshot_of(*loaded));
    ASSERT_TRUE(again.has_value()) << again.error().to_string();
    EXPECT_EQ(again->get_deep_value(), big.get_deep_value());
    EXPECT_EQ(again->shallow_since_frontiers(), start);
    loaded->check_state_diff_calc_consistency_slow();
}

} // namespace doc_import_tests
} // namespace kivo
