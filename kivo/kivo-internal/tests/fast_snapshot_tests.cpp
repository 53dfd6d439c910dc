#include "kivo-common/leb128.h"
#include "kivo-internal/encoding/blob_header.h"
#include "kivo-internal/encoding/fast_snapshot.h"
#include "kivo-internal/oplog/change_store/block_encode.h"
#include "kivo-internal/oplog/oplog.h"
#include "kivo-internal/utils/kv_wrapper.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace kivo {
namespace {

// Changes of one list root; the inserted values live in the log's arena.
Change list_change(OpLog& log, ContainerIdx list, PeerID peer, Counter counter, Frontiers deps,
                   std::uint32_t len, Lamport lamport, Timestamp timestamp = 0) {
    std::vector<KivoValue> values(len, KivoValue(std::int64_t(counter)));
    auto [start, end] = log.arena().alloc_values(values);
    Change c;
    c.id = ID(peer, counter);
    c.lamport = lamport;
    c.deps = std::move(deps);
    c.timestamp = timestamp;
    c.ops.push(Op{counter, list,
                  InnerContent{InnerListOp{
                      InnerListOp::Insert{SliceRange{std::uint32_t(start), std::uint32_t(end)}, 0}}}});
    return c;
}

// A document state whose container store is a plain key-value store.
class FakeSnapshotState final : public SnapshotStateStore {
public:
    bool is_in_txn() const override { return in_txn; }
    bool has_shallow_root_store() const override { return shallow_root; }
    SharedBytes flush_and_export_store() override { return store.export_bytes(); }
    std::expected<void, KivoError> check_snapshot_import() const override {
        if (in_txn) {
            return std::unexpected(KivoError::DecodeError{"State is in txn"});
        }
        if (!store.is_empty() || !frontiers_.empty()) {
            return std::unexpected(
                KivoError::DecodeError{"State is not empty, cannot import snapshot directly"});
        }
        return {};
    }
    Frontiers frontiers() const override { return frontiers_; }
    std::expected<void, KivoError> import_store_bytes(SharedBytes bytes) override {
        return store.import(bytes);
    }
    std::expected<Frontiers, KivoError> decode_shallow_root(SharedBytes bytes,
                                                            const Frontiers& start) override {
        if (auto r = shallow_store.import(bytes); !r) {
            return std::unexpected(r.error());
        }
        return start;
    }
    std::expected<void, KivoError> decode_state(SharedBytes bytes) override {
        return bytes.empty() ? std::expected<void, KivoError>() : store.import(bytes);
    }
    void init_at_version(const Frontiers& f, std::string_view o) override {
        frontiers_ = f;
        origin = std::string(o);
    }

    KvWrapper store = KvWrapper::new_mem();
    KvWrapper shallow_store = KvWrapper::new_mem();
    Frontiers frontiers_;
    std::string origin;
    bool in_txn = false;
    bool shallow_root = false;
};

class FakeSnapshotDoc final : public SnapshotDoc {
public:
    FakeSnapshotDoc()
        : list(oplog.arena().register_container(ContainerID::new_root("list", ContainerType::List))) {}

    // SnapshotDoc
    std::size_t drop_pending_events() override { return std::exchange(pending_events, 0); }
    bool is_detached() const override { return detached; }
    void with_oplog_and_state(const std::function<void(OpLog&, SnapshotStateStore&)>& body) override {
        body(oplog, state);
    }
    void with_state(const std::function<void(SnapshotStateStore&)>& body) override { body(state); }
    std::vector<std::uint8_t> export_shallow_snapshot(const Frontiers& f) override {
        shallow_exports.push_back(f);
        return {1, 2, 3};
    }
    void set_history_shallow_root(SharedBytes bytes) override { history_root = bytes; }
    // LatestCheckoutDoc
    Frontiers oplog_frontiers() const override { return oplog.frontiers(); }
    std::expected<void, KivoError> apply_checkout_diff(const Frontiers& f, bool, bool) override {
        checkouts.push_back(f);
        state.frontiers_ = f;
        ++pending_events;
        return {};
    }
    void emit_events() override { pending_events = 0; }
    bool detached_editing() const override { return false; }
    void new_random_peer() override {}
    void set_detached(bool d) override { detached = d; }

    void add(PeerID peer, Counter counter, Frontiers deps, std::uint32_t len, Lamport lamport,
             Timestamp ts = 0) {
        oplog.insert_new_change(list_change(oplog, list, peer, counter, std::move(deps), len, lamport, ts),
                                false);
    }

    OpLog oplog;
    ContainerIdx list;
    FakeSnapshotState state;
    bool detached = false;
    std::size_t pending_events = 0;
    std::vector<Frontiers> checkouts;
    std::vector<Frontiers> shallow_exports;
    SharedBytes history_root;
};

// Two peers: 1 writes 0..5, 2 writes 0..3 after it, 1 writes 5..7 after that.
void fill(FakeSnapshotDoc& doc) {
    doc.add(1, 0, {}, 5, 0, 100);
    doc.add(2, 0, Frontiers(ID(1, 4)), 3, 5, 200);
    doc.add(1, 5, Frontiers(ID(2, 2)), 2, 8, 300);
    doc.state.store.set(SharedBytes::from_string("cid:root-list:List").span(),
                        SharedBytes::from_string("body"));
    doc.state.frontiers_ = doc.oplog.frontiers();
}

std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t pos) {
    return std::uint32_t(b[pos]) | std::uint32_t(b[pos + 1]) << 8 | std::uint32_t(b[pos + 2]) << 16 |
           std::uint32_t(b[pos + 3]) << 24;
}

std::string error_text(const KivoError& e) {
    if (const auto* d = e.as<KivoError::DecodeError>()) {
        return d->text;
    }
    return e.to_string();
}

TEST(FastSnapshot, FullSnapshotRoundTripsIntoAnEmptyDocument) {
    FakeSnapshotDoc doc;
    fill(doc);
    std::vector<std::uint8_t> body;
    fast_snapshot::encode_snapshot(doc, body);

    // op log | state (a real store export, never "E") | empty shallow root
    const std::uint32_t l1 = u32_at(body, 0);
    const std::uint32_t l2 = u32_at(body, 4 + l1);
    EXPECT_GT(l2, 1u);
    EXPECT_EQ(body.size(), 4 + l1 + 4 + l2 + 4);
    EXPECT_EQ(std::vector<std::uint8_t>(body.end() - 4, body.end()), std::vector<std::uint8_t>(4, 0));

    FakeSnapshotDoc copy;
    auto r = fast_snapshot::decode_snapshot(copy, SharedBytes(body), "import-origin");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(copy.oplog.vv(), doc.oplog.vv());
    EXPECT_EQ(copy.oplog.frontiers(), doc.oplog.frontiers());
    EXPECT_EQ(copy.oplog.len_changes(), 3u);
    EXPECT_EQ(copy.state.frontiers(), doc.oplog.frontiers());
    EXPECT_EQ(copy.state.origin, "import-origin");
    EXPECT_EQ(copy.state.store.get(SharedBytes::from_string("cid:root-list:List").span()),
              SharedBytes::from_string("body"));
    EXPECT_TRUE(copy.checkouts.empty());
    EXPECT_FALSE(copy.detached);
}

TEST(FastSnapshot, AbsentStateChecksOutToLatestAndAttaches) {
    FakeSnapshotDoc doc;
    fill(doc);
    fast_snapshot::Snapshot s;
    s.oplog_bytes = doc.oplog.change_store().flush_and_export(doc.oplog.vv(), doc.oplog.frontiers());
    std::vector<std::uint8_t> body;
    fast_snapshot::write_snapshot_body(std::move(s), body);
    const std::uint32_t l1 = u32_at(body, 0);
    EXPECT_EQ(u32_at(body, 4 + l1), 1u);
    EXPECT_EQ(body[8 + l1], 'E');

    FakeSnapshotDoc copy;
    ASSERT_TRUE(fast_snapshot::decode_snapshot(copy, SharedBytes(body), ""));
    ASSERT_EQ(copy.checkouts.size(), 1u);
    EXPECT_EQ(copy.checkouts[0], doc.oplog.frontiers());
    EXPECT_FALSE(copy.detached);
    EXPECT_EQ(copy.pending_events, 0u);
}

TEST(FastSnapshot, DetachedExportTakesTheStateAtLatestAndMovesBack) {
    FakeSnapshotDoc doc;
    fill(doc);
    doc.detached = true;
    doc.state.frontiers_ = Frontiers(ID(1, 4));
    std::vector<std::uint8_t> body;
    fast_snapshot::encode_snapshot(doc, body);
    ASSERT_EQ(doc.checkouts.size(), 2u);
    EXPECT_EQ(doc.checkouts[0], doc.oplog.frontiers());
    EXPECT_EQ(doc.checkouts[1], Frontiers(ID(1, 4)));
    EXPECT_EQ(doc.pending_events, 0u); // the moves' events are dropped
    auto parsed = fast_snapshot::read_snapshot_body(SharedBytes(body));
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->state_bytes);
}

TEST(FastSnapshot, ShallowDocumentExportsItsShallowSnapshot) {
    FakeSnapshotDoc doc;
    fill(doc);
    doc.state.shallow_root = true;
    std::vector<std::uint8_t> body;
    fast_snapshot::encode_snapshot(doc, body);
    EXPECT_EQ(body, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(doc.shallow_exports.size(), 1u);
}

TEST(FastSnapshot, ImportIntoAStateThatIsNotReadyIsRefused) {
    FakeSnapshotDoc doc;
    fill(doc);
    std::vector<std::uint8_t> body;
    fast_snapshot::encode_snapshot(doc, body);

    FakeSnapshotDoc busy;
    busy.state.in_txn = true;
    auto r = fast_snapshot::decode_snapshot(busy, SharedBytes(body), "");
    ASSERT_FALSE(r);
    EXPECT_EQ(error_text(r.error()), "State is in txn");
    EXPECT_TRUE(busy.oplog.is_empty());

    FakeSnapshotDoc filled;
    filled.state.store.set(SharedBytes::from_string("k").span(), SharedBytes::from_string("v"));
    r = fast_snapshot::decode_snapshot(filled, SharedBytes(body), "");
    ASSERT_FALSE(r);
    EXPECT_EQ(error_text(r.error()), "State is not empty, cannot import snapshot directly");
    EXPECT_TRUE(filled.oplog.is_empty());
}

TEST(FastSnapshot, UpdatesBodyHoldsWhatTheVersionLacks) {
    FakeSnapshotDoc doc;
    fill(doc);
    SharedArena arena;

    std::vector<std::uint8_t> none;
    fast_snapshot::encode_updates(doc.oplog, doc.oplog.vv(), none);
    EXPECT_TRUE(none.empty());
    auto empty = fast_snapshot::decode_updates(SharedBytes(none), arena, VersionVector());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    std::vector<std::uint8_t> body;
    fast_snapshot::encode_updates(doc.oplog, VersionVector{{1, 3}}, body);
    auto changes = fast_snapshot::decode_updates(SharedBytes(body), arena, VersionVector());
    ASSERT_TRUE(changes) << changes.error();
    // One block per peer; the changes come out merged in Lamport order.
    ASSERT_EQ(changes->size(), 3u);
    EXPECT_EQ((*changes)[0].id, ID(1, 3));
    EXPECT_EQ((*changes)[0].atom_len(), 2u);
    EXPECT_EQ((*changes)[1].id, ID(2, 0));
    EXPECT_EQ((*changes)[2].id, ID(1, 5));

    // Changes the receiver has are left out, or cut.
    auto fewer = fast_snapshot::decode_updates(SharedBytes(body), arena, VersionVector{{1, 6}, {2, 3}});
    ASSERT_TRUE(fewer);
    ASSERT_EQ(fewer->size(), 1u);
    EXPECT_EQ((*fewer)[0].id, ID(1, 6));

    auto from_snapshot = [&] {
        std::vector<std::uint8_t> snap;
        fast_snapshot::encode_snapshot(doc, snap);
        return fast_snapshot::decode_snapshot_changes(SharedBytes(snap), arena, VersionVector{{1, 3}});
    }();
    ASSERT_TRUE(from_snapshot);
    ASSERT_EQ(from_snapshot->size(), 3u);
    EXPECT_EQ((*from_snapshot)[0].id, ID(1, 3));
    EXPECT_EQ((*from_snapshot)[2].id, ID(1, 5));
}

TEST(FastSnapshot, Metadata) {
    FakeSnapshotDoc doc;
    fill(doc);
    std::vector<std::uint8_t> updates;
    fast_snapshot::encode_updates(doc.oplog, VersionVector{{1, 5}}, updates);
    auto meta = fast_snapshot::decode_updates_meta(SharedBytes(updates));
    ASSERT_TRUE(meta) << meta.error();
    EXPECT_EQ(meta->mode, EncodedBlobMode::Update);
    EXPECT_EQ(meta->changeNum, 2u);
    EXPECT_EQ(meta->partialStartVv, (VersionVector{{1, 5}, {2, 0}}));
    EXPECT_EQ(meta->partialEndVv, (VersionVector{{1, 7}, {2, 3}}));
    EXPECT_EQ(meta->startFrontiers, Frontiers(ID(1, 4)));
    EXPECT_EQ(meta->startTimestamp, 200);
    EXPECT_EQ(meta->endTimestamp, 300);

    auto none = fast_snapshot::decode_updates_meta(SharedBytes());
    ASSERT_TRUE(none);
    EXPECT_EQ(none->changeNum, 0u);
    EXPECT_EQ(none->startTimestamp, 0);

    std::vector<std::uint8_t> snap;
    fast_snapshot::encode_snapshot(doc, snap);
    auto full = fast_snapshot::decode_snapshot_meta(SharedBytes(snap));
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->mode, EncodedBlobMode::Snapshot);
    EXPECT_EQ(full->partialEndVv, doc.oplog.vv());
    EXPECT_TRUE(full->partialStartVv.empty());
    EXPECT_TRUE(full->startFrontiers.empty());
    EXPECT_EQ(full->changeNum, 3u);
    EXPECT_EQ(full->endTimestamp, 300);

    // A one-peer history kept from (1, 4), with a shallow-root section.
    FakeSnapshotDoc linear;
    linear.add(1, 0, {}, 5, 0, 100);
    linear.add(1, 5, Frontiers(ID(1, 4)), 3, 5, 200);
    fast_snapshot::Snapshot shallow;
    shallow.oplog_bytes = linear.oplog.change_store().export_from(
        VersionVector{{1, 4}}, Frontiers(ID(1, 4)), linear.oplog.vv(), linear.oplog.frontiers());
    shallow.shallow_root_state_bytes = doc.state.store.export_bytes();
    std::vector<std::uint8_t> shallow_body;
    fast_snapshot::write_snapshot_body(std::move(shallow), shallow_body);
    auto smeta = fast_snapshot::decode_snapshot_meta(SharedBytes(shallow_body));
    ASSERT_TRUE(smeta) << smeta.error();
    EXPECT_EQ(smeta->mode, EncodedBlobMode::ShallowSnapshot);
    EXPECT_FALSE(smeta->partialStartVv.empty());
}

std::vector<std::uint8_t> blob_of(EncodeMode mode, std::span<const std::uint8_t> body) {
    std::vector<std::uint8_t> blob;
    begin_blob(blob, mode);
    blob.insert(blob.end(), body.begin(), body.end());
    finish_blob_checksum(blob);
    return blob;
}

TEST(BlobHeader, ReadsInItsValidationOrder) {
    const std::vector<std::uint8_t> body = {9, 8, 7};
    auto blob = blob_of(EncodeMode::Updates, body);
    ASSERT_EQ(blob.size(), 25u);
    EXPECT_EQ(std::string(blob.begin(), blob.begin() + 4), "kivo");
    EXPECT_EQ(blob[20], 0);
    EXPECT_EQ(blob[21], 4);
    auto ok = parse_blob_header(SharedBytes(blob), true);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->mode, EncodeMode::Updates);
    EXPECT_EQ(ok->body.to_vec(), body);

    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"short", [](auto& b) { b.resize(21); }, "Decode error: (Invalid import data)"},
        {"magic", [](auto& b) { b[0] = 'x'; }, "Decode error: (Invalid magic bytes)"},
        {"future mode 5", [](auto& b) { b[21] = 5; }, "IncompatibleFutureEncodingError 5"},
        {"future mode 1280", [](auto& b) { b[20] = 5, b[21] = 0; }, "IncompatibleFutureEncodingError 1280"},
        {"mode in the checksum", [](auto& b) { b[21] = 3; },
         "Decode error: Checksum mismatch. The data is corrupted."},
        {"body", [](auto& b) { b.back() ^= 1; }, "Decode error: Checksum mismatch. The data is corrupted."},
    };
    for (const Case& c : cases) {
        auto damaged = blob;
        c.damage(damaged);
        auto r = parse_blob_header(SharedBytes(damaged), true);
        ASSERT_FALSE(r) << c.name;
        if (const auto* f = r.error().as<KivoError::IncompatibleFutureEncodingError>()) {
            EXPECT_EQ("IncompatibleFutureEncodingError " + std::to_string(f->version), c.text) << c.name;
        } else {
            EXPECT_EQ(r.error().to_string(), c.text) << c.name;
        }
    }

    // Bytes 4..15 are not examined; without the check a bad sum is read.
    auto padded = blob;
    padded[5] = 0xff;
    EXPECT_TRUE(parse_blob_header(SharedBytes(padded), true));
    auto bad_sum = blob;
    bad_sum[16] ^= 0xff;
    EXPECT_TRUE(parse_blob_header(SharedBytes(bad_sum), false));
}

TEST(BlobMetaIter, ReportsEachBlobAndStopsAtTheFirstFailure) {
    FakeSnapshotDoc doc;
    fill(doc);
    std::vector<std::uint8_t> snap, updates;
    fast_snapshot::encode_snapshot(doc, snap);
    fast_snapshot::encode_updates(doc.oplog, VersionVector(), updates);

    // A mode-2 blob with a correct MD5 is still refused.
    std::vector<std::uint8_t> outdated = blob_of(EncodeMode::Snapshot, std::vector<std::uint8_t>{});
    outdated[21] = 2;

    BlobMetaIter iter({SharedBytes(blob_of(EncodeMode::Snapshot, snap)),
                       SharedBytes(blob_of(EncodeMode::Updates, updates)), SharedBytes(outdated),
                       SharedBytes(blob_of(EncodeMode::Updates, updates))});
    auto a = iter.next();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->meta.mode, EncodedBlobMode::Snapshot);
    auto b = iter.next();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->meta.mode, EncodedBlobMode::Update);
    EXPECT_EQ(b->meta.changeNum, 3u);
    EXPECT_FALSE(iter.next());
    ASSERT_TRUE(iter.error());
    EXPECT_EQ(iter.error()->to_string(), "Import failed: Deprecated encoding mode");
    EXPECT_FALSE(iter.next());

    std::vector<std::uint8_t> automatic = blob_of(EncodeMode::Updates, updates);
    automatic[20] = 0;
    automatic[21] = 255;
    BlobMetaIter unspecified({SharedBytes(automatic)});
    EXPECT_FALSE(unspecified.next());
    EXPECT_TRUE(unspecified.error());
    EXPECT_EQ(encoded_blob_mode_text(EncodedBlobMode::ShallowSnapshot), "shallow-snapshot");
}

// The changes as comparable text: decoding into another arena keeps ids,
// times, dependencies and lengths.
std::string snapshot_changes_text(const std::vector<Change>& changes) {
    std::ostringstream os;
    for (const Change& c : changes) {
        os << c << "\n";
    }
    return os.str();
}

bool is_snapshot_decode_error(const KivoError& e) {
    return e.is<KivoError::DecodeError>() || e.is<KivoError::DecodeDataCorruptionError>() ||
           e.is<KivoError::DecodeChecksumMismatchError>();
}

// Mutated bodies read back as a result or a decode error. Bodies are not
// byte-canonical (block lengths and LEB128 admit several forms), so what
// decodes is written again and must read back the same: changes as one
// block per change, a whole snapshot through a fresh document whose history
// and state must match.
TEST(FastSnapshot, MutatedBodiesAreAResultOrADecodeError) {
    FakeSnapshotDoc doc;
    fill(doc);
    std::vector<std::uint8_t> snap, updates;
    fast_snapshot::encode_snapshot(doc, snap);
    fast_snapshot::encode_updates(doc.oplog, VersionVector(), updates);
    const std::uint32_t seed = 7;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto expect_changes_reread = [](const std::vector<Change>& changes, const SharedArena& arena) {
        std::vector<std::uint8_t> body;
        for (const Change& c : changes) {
            const auto block = block_encode::encode_block(std::span<const Change>(&c, 1), arena);
            write_varint(body, block.size());
            body.insert(body.end(), block.begin(), block.end());
        }
        SharedArena other;
        auto back = fast_snapshot::decode_updates(SharedBytes(body), other, VersionVector());
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(snapshot_changes_text(*back), snapshot_changes_text(changes));
    };
    for (int round = 0; round < 300; ++round) {
        for (const auto* source : {&snap, &updates}) {
            std::vector<std::uint8_t> bytes = *source;
            const int edits = 1 + int(rng() % 4);
            for (int e = 0; e < edits && !bytes.empty(); ++e) {
                const std::size_t at = rng() % bytes.size();
                switch (rng() % 3) {
                case 0:
                    bytes[at] = std::uint8_t(rng());
                    break;
                case 1:
                    bytes.resize(at);
                    break;
                default:
                    bytes.insert(bytes.begin() + std::ptrdiff_t(at), std::uint8_t(rng()));
                }
            }
            SCOPED_TRACE("round " + std::to_string(round) + (source == &snap ? " snapshot" : " updates"));
            SharedArena arena;
            if (auto u = fast_snapshot::decode_updates(SharedBytes(bytes), arena, VersionVector()); u) {
                expect_changes_reread(*u, arena);
            } else {
                EXPECT_TRUE(is_snapshot_decode_error(u.error())) << u.error();
            }
            if (auto c = fast_snapshot::decode_snapshot_changes(SharedBytes(bytes), arena, VersionVector());
                c) {
                expect_changes_reread(*c, arena);
            } else {
                EXPECT_TRUE(is_snapshot_decode_error(c.error())) << c.error();
            }
            for (auto meta : {fast_snapshot::decode_snapshot_meta(SharedBytes(bytes)),
                              fast_snapshot::decode_updates_meta(SharedBytes(bytes))}) {
                if (!meta) {
                    EXPECT_TRUE(is_snapshot_decode_error(meta.error())) << meta.error();
                }
            }
            FakeSnapshotDoc target;
            auto loaded = fast_snapshot::decode_snapshot(target, SharedBytes(bytes), "");
            if (!loaded) {
                EXPECT_TRUE(is_snapshot_decode_error(loaded.error())) << loaded.error();
                continue;
            }
            std::vector<std::uint8_t> again;
            fast_snapshot::encode_snapshot(target, again);
            FakeSnapshotDoc copy;
            auto reloaded = fast_snapshot::decode_snapshot(copy, SharedBytes(again), "");
            ASSERT_TRUE(reloaded) << reloaded.error();
            EXPECT_EQ(copy.oplog.vv(), target.oplog.vv());
            EXPECT_EQ(copy.oplog.frontiers(), target.oplog.frontiers());
            EXPECT_EQ(copy.oplog.len_changes(), target.oplog.len_changes());
            EXPECT_EQ(copy.state.store.export_bytes(), target.state.store.export_bytes());
            std::vector<std::uint8_t> twice;
            fast_snapshot::encode_snapshot(copy, twice);
            SharedArena first_arena, second_arena;
            auto first =
                fast_snapshot::decode_snapshot_changes(SharedBytes(again), first_arena, VersionVector());
            auto second =
                fast_snapshot::decode_snapshot_changes(SharedBytes(twice), second_arena, VersionVector());
            ASSERT_TRUE(first && second);
            EXPECT_EQ(snapshot_changes_text(*second), snapshot_changes_text(*first));
        }
    }
}

} // namespace
} // namespace kivo
