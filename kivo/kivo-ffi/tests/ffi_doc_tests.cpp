// The object API's document end to end: edits through handles, commits,
// versions, snapshots and updates moved between documents, bad bytes, and
// failures of the engine answered as error results.

#include "ffi_test_support.h"

#include "kivo-common/internal_error.h"

#include <atomic>
#include <random>
#include <thread>

namespace kivo::ffi::test {
namespace {

// Root map "meta" {title, tags: [..]}, root list "items", root text "body".
void fill(const KivoDoc& doc) {
    auto meta = ok(doc.get_map("meta"));
    ok(meta->insert("title", KivoValue("Canvas")));
    ok(meta->insert("count", KivoValue(3)));
    auto tags = ok(meta->insert_list_container("tags", KivoList()));
    ok(tags->push(KivoValue("a")));
    ok(tags->push(KivoValue("b")));
    auto items = ok(doc.get_list("items"));
    ok(items->insert(0, KivoValue(1.5)));
    ok(items->insert(1, KivoValue(KivoValue::Binary{1, 2, 3})));
    auto body = ok(doc.get_text("body"));
    ok(body->insert(0, "héllo wörld"));
    ok(body->delete_(5, 1));
    ok(doc.commit());
}

TEST(FfiDoc, EditsTravelAsSnapshotUpdatesAndRanges) {
    auto a = new_doc(1);
    fill(*a);
    const auto vv = ok(a->state_vv());
    EXPECT_TRUE(vv->eq(*ok(a->oplog_vv())));
    EXPECT_EQ(vv->get_last(1), std::optional<Counter>(ok(a->len_ops()) - 1));

    const KivoValue expected = ok(a->get_deep_value());
    const auto& root = std::get<KivoValue::Map>(expected.v);
    EXPECT_EQ(root.at("body"), KivoValue("héllowörld"));

    // Snapshot into an empty document.
    auto from_snapshot = ok(KivoDoc::new_());
    ok(from_snapshot->import(ok(a->export_snapshot())));
    EXPECT_EQ(ok(from_snapshot->get_deep_value()), expected);
    EXPECT_TRUE(ok(from_snapshot->oplog_vv())->eq(*vv));

    // Updates from an empty version, then only what is new.
    auto b = new_doc(2);
    ok(b->import(ok(a->export_updates(VersionVector()))));
    EXPECT_EQ(ok(b->get_deep_value()), expected);
    ok(ok(a->get_text("body"))->push_str("!"));
    ok(b->import(ok(a->export_updates(*ok(b->oplog_vv())))));
    EXPECT_EQ(ok(ok(b->get_text("body"))->to_string()), "héllowörld!");

    // The whole history as spans.
    auto c = ok(KivoDoc::new_());
    const auto missing = VersionVector().get_missing_span(*ok(a->oplog_vv()));
    ok(c->import(ok(a->export_updates_in_range(missing))));
    EXPECT_EQ(ok(c->get_deep_value()), ok(a->get_deep_value()));
    EXPECT_EQ(ok(c->len_changes()), ok(a->len_changes()));
}

TEST(FfiDoc, ShallowStateOnlyAndEarlierSnapshots) {
    auto a = new_doc(1);
    auto text = ok(a->get_text("t"));
    ok(text->insert(0, "one"));
    ok(a->commit());
    const auto earlier = ok(a->oplog_frontiers());
    ok(text->insert(3, " two"));
    ok(a->commit());

    auto at = ok(KivoDoc::new_());
    ok(at->import(ok(a->export_snapshot_at(*earlier))));
    EXPECT_EQ(ok(ok(at->get_text("t"))->to_string()), "one");

    auto shallow = ok(KivoDoc::new_());
    ok(shallow->import(ok(a->export_shallow_snapshot(*earlier))));
    EXPECT_TRUE(ok(shallow->is_shallow()));
    EXPECT_FALSE(ok(shallow->shallow_since_vv())->to_hashmap().empty());
    EXPECT_EQ(ok(ok(shallow->get_text("t"))->to_string()), "one two");
    EXPECT_LT(ok(shallow->len_ops()), ok(a->len_ops()));

    auto state = ok(KivoDoc::new_());
    ok(state->import(ok(a->export_state_only(nullptr))));
    EXPECT_EQ(ok(ok(state->get_text("t"))->to_string()), "one two");

    auto missing = a->export_snapshot_at(*Frontiers::from_id(ID(9, 9)));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, ErrorKind::KivoEncodeError);

    // The origin of an import reaches the subscribers.
    auto b = new_doc(2);
    auto events = std::make_shared<RecordingSubscriber>();
    auto sub = ok(b->subscribe_root(events));
    ok(b->import_with(ok(a->export_snapshot()), "sync"));
    ASSERT_EQ(events->events.size(), 1u);
    EXPECT_EQ(events->events.front().origin, "sync");
    EXPECT_EQ(events->events.front().triggered_by, EventTriggerKind::Import);
    ok(b->import_batch({ok(a->export_snapshot()), ok(a->export_updates(VersionVector()))}));
    EXPECT_EQ(ok(b->get_deep_value()), ok(a->get_deep_value()));
}

TEST(FfiDoc, ANewDocumentIsEmpty) {
    auto doc = ok(KivoDoc::new_());
    EXPECT_TRUE(ok(doc->state_vv())->to_hashmap().empty());
    EXPECT_TRUE(ok(doc->oplog_vv())->to_hashmap().empty());
    EXPECT_TRUE(ok(doc->state_frontiers())->is_empty());
    EXPECT_TRUE(ok(doc->oplog_frontiers())->is_empty());
    EXPECT_EQ(ok(doc->len_ops()), 0u);
    EXPECT_EQ(ok(doc->len_changes()), 0u);
    EXPECT_EQ(ok(doc->get_pending_txn_len()), 0u);
    EXPECT_FALSE(ok(doc->is_shallow()));
}

TEST(FfiDoc, BadBytesGiveAnErrorAndLeaveTheDocumentUsable) {
    auto source = new_doc(1);
    fill(*source);
    const Bytes good = ok(source->export_snapshot());

    struct Case {
        const char* name;
        Bytes bytes;
    };
    Bytes flipped = good;
    flipped[flipped.size() / 2] ^= 0x5A;
    const std::vector<Case> cases = {
        {"empty", {}},
        {"short", {0x6B, 0x69}},
        {"not a blob", Bytes(64, 0x41)},
        {"cut off", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
        {"checksum broken", flipped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = new_doc(7);
        ok(ok(doc->get_map("m"))->insert("k", KivoValue(1)));
        auto r = doc->import(c.bytes);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind, ErrorKind::KivoError);
        EXPECT_FALSE(r.error().message.empty());
        // The edit before the import was committed and the next one works.
        ok(ok(doc->get_map("m"))->insert("after", KivoValue(2)));
        ok(doc->commit());
        const auto value = ok(doc->get_deep_value());
        EXPECT_EQ(std::get<KivoValue::Map>(std::get<KivoValue::Map>(value.v).at("m").v).size(), 2u);
    }
}

TEST(FfiDoc, MutatedBlobsNeverEscapeAsExceptions) {
    auto source = new_doc(1);
    fill(*source);
    const Bytes snapshot = ok(source->export_snapshot());
    const Bytes updates = ok(source->export_updates(VersionVector()));
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int round = 0; round < 300; ++round) {
        Bytes blob = (round % 2 == 0) ? snapshot : updates;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = rng() % blob.size();
            switch (rng() % 3) {
            case 0:
                blob[at] = static_cast<std::uint8_t>(rng());
                break;
            case 1:
                blob.erase(blob.begin() + static_cast<long>(at));
                break;
            default:
                blob.insert(blob.begin() + static_cast<long>(at), static_cast<std::uint8_t>(rng()));
                break;
            }
        }
        auto doc = new_doc(9);
        auto r = doc->import(blob); // a value or an error, never a throw
        (void)r;
        ok(ok(doc->get_text("note"))->insert(0, "still editable"));
        ok(doc->commit());
        EXPECT_EQ(ok(ok(doc->get_text("note"))->to_string()), "still editable");
        (void)decode_import_blob_meta(blob, true);
    }
}

TEST(FfiDoc, PendingUpdatesApplyOnceTheirDependenciesArrive) {
    auto a = new_doc(1);
    ok(ok(a->get_text("t"))->insert(0, "ab"));
    ok(a->commit());
    const auto first_vv = ok(a->oplog_vv());
    const Bytes first = ok(a->export_updates(VersionVector()));
    ok(ok(a->get_text("t"))->insert(2, "cd"));
    ok(a->commit());
    const Bytes second = ok(a->export_updates(*first_vv));

    auto b = new_doc(2);
    const ImportStatus waiting = ok(b->import(second));
    ASSERT_TRUE(waiting.pending.has_value());
    EXPECT_EQ(waiting.pending->at(1).start, 2);
    const ImportStatus done = ok(b->import(first));
    EXPECT_EQ(done.success.at(1).end, 4);
    EXPECT_EQ(ok(ok(b->get_text("t"))->to_string()), "abcd");

    const ImportStatus plain = ok(new_doc(3)->import(first));
    EXPECT_FALSE(plain.pending.has_value());
}

TEST(FfiDoc, AnUncommittedEditIsInTheSnapshot) {
    auto a = new_doc(1);
    ok(ok(a->get_map("m"))->insert("k", KivoValue("v")));
    auto b = ok(KivoDoc::new_());
    ok(b->import(ok(a->export_snapshot())));
    EXPECT_EQ(ok(ok(b->get_map("m"))->get("k"))->as_value(), std::optional<KivoValue>(KivoValue("v")));
}

TEST(FfiDoc, PeerIdentity) {
    auto doc = new_doc(5);
    auto r = doc->set_peer_id(std::numeric_limits<PeerID>::max());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().name, "InvalidPeerID");
    EXPECT_EQ(ok(doc->peer_id()), 5u);

    ok(ok(doc->get_text("t"))->insert(0, "xy"));
    ok(doc->set_peer_id(6));
    EXPECT_EQ(ok(doc->get_pending_txn_len()), 0u);
    EXPECT_EQ(ok(doc->peer_id()), 6u);
    EXPECT_EQ(ok(doc->len_ops()), 2u);
}

TEST(FfiDoc, ContainerGettersRefuseWhatTheDocumentDoesNotHold) {
    auto doc = new_doc(1);
    auto first = ok(doc->get_map("root"));
    auto second = ok(doc->get_map("root"));
    EXPECT_NE(first.get(), second.get());
    ok(first->insert("k", KivoValue(true)));
    EXPECT_EQ(ok(second->get("k"))->as_value(), std::optional<KivoValue>(KivoValue(true)));

    const ContainerID missing = ContainerID::Normal{99, 0, ContainerType::Map};
    auto r = doc->get_map(missing);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().name, "NotFoundError");
    EXPECT_EQ(ok(doc->get_container(missing)), nullptr);

    auto child = ok(first->insert_text_container("text", KivoText()));
    auto wrong = doc->get_map(child->id());
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error().name, "ArgErr");
    auto right = ok(doc->get_text(child->id()));
    ok(right->insert(0, "ok"));
    EXPECT_EQ(ok(child->to_string()), "ok");
    auto as_container = ok(doc->get_container(child->id()));
    ASSERT_NE(as_container, nullptr);
    EXPECT_EQ(as_container->container_type(), std::optional<ContainerType>(ContainerType::Text));
    EXPECT_NE(as_container->as_text(), nullptr);

    // Counters by root name always exist.
    auto c1 = ok(doc->get_counter("clicks"));
    auto c2 = ok(doc->get_counter("clicks"));
    ok(c1->increment(2));
    EXPECT_EQ(ok(c2->get()), 2.0);
}

TEST(FfiDoc, PathsAndVersionQueries) {
    auto doc = new_doc(1);
    fill(*doc);
    auto tag = ok(doc->get_by_path({Index::Key{"meta"}, Index::Key{"tags"}, Index::Seq{1}}));
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->as_value(), std::optional<KivoValue>(KivoValue("b")));
    EXPECT_EQ(ok(doc->get_by_path({Index::Key{"meta"}, Index::Key{"nothing"}})), nullptr);
    auto by_text = ok(doc->get_by_str_path("meta/title"));
    ASSERT_NE(by_text, nullptr);
    EXPECT_EQ(by_text->as_value(), std::optional<KivoValue>(KivoValue("Canvas")));

    auto tags = ok(ok(doc->get_map("meta"))->get("tags"))->as_list();
    ASSERT_NE(tags, nullptr);
    auto path = ok(doc->get_path_to_container(tags->id()));
    ASSERT_TRUE(path.has_value());
    ASSERT_EQ(path->size(), 2u);
    EXPECT_EQ(path->back().path, Index(Index::Key{"tags"}));

    const auto unknown = Frontiers::from_id(ID(42, 7));
    EXPECT_EQ(ok(doc->frontiers_to_vv(*unknown)), nullptr);
    const FrontiersOrID minimized = ok(doc->minimize_frontiers(*unknown));
    EXPECT_EQ(minimized.frontiers, nullptr);
    EXPECT_EQ(minimized.id, std::optional<ID>(ID(42, 7)));

    const auto heads = ok(doc->oplog_frontiers());
    const auto vv = ok(doc->frontiers_to_vv(*heads));
    ASSERT_NE(vv, nullptr);
    EXPECT_TRUE(vv->eq(*ok(doc->oplog_vv())));
    EXPECT_TRUE(ok(doc->vv_to_frontiers(*vv))->eq(*heads));
    EXPECT_EQ(ok(doc->cmp_frontiers(*heads, *heads)), std::optional<VvOrdering>(VvOrdering::Equal));
    EXPECT_FALSE(doc->cmp_frontiers(*heads, *unknown).has_value());

    const auto change = ok(doc->get_change(ID(1, 0)));
    ASSERT_TRUE(change.has_value());
    EXPECT_FALSE(change->message.has_value());
    EXPECT_EQ(change->timestamp, 0);
    EXPECT_FALSE(ok(doc->get_change(ID(42, 0))).has_value());
}

TEST(FfiDoc, JsonPathSelectsValuesAndContainersAndRefusesBadQueries) {
    auto doc = new_doc(1);
    auto meta = ok(doc->get_map("meta"));
    ok(meta->insert("title", KivoValue("Plan")));
    ok(meta->insert("pages", KivoValue(3)));
    auto list = ok(doc->get_list("items"));
    ok(list->push(KivoValue(1)));
    ok(list->push(KivoValue(7)));
    ok(doc->commit());

    const auto title = ok(doc->jsonpath("$.meta.title"));
    ASSERT_EQ(title.size(), 1U);
    ASSERT_TRUE(title[0]->is_value());
    EXPECT_EQ(title[0]->as_value(), std::optional<KivoValue>(KivoValue("Plan")));

    const auto big = ok(doc->jsonpath("$.items[?@ > 2]"));
    ASSERT_EQ(big.size(), 1U);
    EXPECT_EQ(big[0]->as_value(), std::optional<KivoValue>(KivoValue(7)));

    const auto containers = ok(doc->jsonpath("$.meta"));
    ASSERT_EQ(containers.size(), 1U);
    EXPECT_TRUE(containers[0]->is_container());

    EXPECT_TRUE(ok(doc->jsonpath("$.absent")).empty());

    const auto bad = doc->jsonpath("$.meta[");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().kind, ErrorKind::JsonPathError);
    EXPECT_EQ(bad.error().name, "InvalidJsonPath");
    EXPECT_TRUE(bad.error().message.starts_with("Invalid JSONPath: ")) << bad.error().message;
}

TEST(FfiDoc, CommitOptionsReachTheChange) {
    auto doc = new_doc(1);
    ok(ok(doc->get_text("t"))->insert(0, "a"));
    CommitOptions options;
    options.commitMsg = "first";
    options.timestamp = 1234;
    ok(doc->commit_with(options));
    const auto change = ok(doc->get_change(ID(1, 0)));
    ASSERT_TRUE(change.has_value());
    EXPECT_EQ(change->message, std::optional<std::string>("first"));
    EXPECT_EQ(change->timestamp, 1234);

    ok(doc->set_next_commit_message("second"));
    ok(ok(doc->get_text("t"))->insert(1, "b"));
    ok(doc->commit());
    EXPECT_EQ(ok(doc->get_change(ID(1, 1)))->message, std::optional<std::string>("second"));
}

TEST(FfiDoc, JsonUpdatesExportImportAndRedact) {
    auto a = new_doc(1);
    ok(ok(a->get_map("m"))->insert("k", KivoValue("v")));
    ok(ok(a->get_text("t"))->insert(0, "text"));
    ok(a->commit());
    const std::string json = ok(a->export_json_updates(VersionVector(), *ok(a->oplog_vv())));
    EXPECT_FALSE(json.empty());
    EXPECT_FALSE(
        ok(a->export_json_updates_without_peer_compression(VersionVector(), *ok(a->oplog_vv()))).empty());

    auto b = new_doc(2);
    ok(b->import_json_updates(json));
    EXPECT_EQ(ok(b->get_deep_value()), ok(a->get_deep_value()));

    auto c = new_doc(3);
    ok(ok(c->get_text("t"))->insert(0, "pending"));
    for (const char* bad : {"not json", "{\"schema_version\": 1}", "[]"}) {
        auto r = c->import_json_updates(bad);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().name, "InvalidJsonSchema");
    }
    EXPECT_EQ(ok(c->get_pending_txn_len()), 7u);

    const std::string same = ok(a->redact_json_updates(json, VersionRange()));
    EXPECT_EQ(same, json);
    EXPECT_FALSE(a->redact_json_updates("nope", VersionRange()).has_value());

    EXPECT_EQ(ok(a->export_json_in_id_span(IdSpan(1, CounterSpan(0, 1)))).size(), 1u);

    // Two changes apart (no merging), one span over both: two texts.
    auto d = new_doc(4);
    d->set_change_merge_interval(-1);
    for (const char* s : {"x", "y"}) {
        ok(ok(d->get_text("t"))->push_str(s));
        ok(d->commit());
    }
    EXPECT_EQ(ok(d->len_changes()), 2u);
    EXPECT_EQ(ok(d->export_json_in_id_span(IdSpan(4, CounterSpan(0, 2)))).size(), 2u);
}

TEST(FfiDoc, TravelStopsWhenTheTravelerSaysSo) {
    auto doc = new_doc(1);
    doc->set_change_merge_interval(-1);
    for (int i = 0; i < 3; ++i) {
        ok(ok(doc->get_text("t"))->insert(0, "x"));
        ok(doc->commit());
    }
    struct Counting : ChangeAncestorsTraveler {
        int calls = 0;
        bool go_on = true;
        bool travel(const ChangeMeta&) override {
            ++calls;
            return go_on;
        }
    };
    auto all = std::make_shared<Counting>();
    ok(doc->travel_change_ancestors({ID(1, 2)}, all));
    EXPECT_EQ(all->calls, 3);
    auto first = std::make_shared<Counting>();
    first->go_on = false;
    ok(doc->travel_change_ancestors({ID(1, 2)}, first));
    EXPECT_EQ(first->calls, 1);
    auto missing = doc->travel_change_ancestors({ID(8, 0)}, all);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, ErrorKind::ChangeTravelError);
}

TEST(FfiDoc, CheckoutDetachAndAttach) {
    auto doc = new_doc(1);
    auto text = ok(doc->get_text("t"));
    ok(text->insert(0, "one"));
    ok(doc->commit());
    const auto earlier = ok(doc->oplog_frontiers());
    ok(text->insert(3, " two"));
    ok(doc->commit());

    ok(doc->checkout(*earlier));
    EXPECT_TRUE(ok(doc->is_detached()));
    EXPECT_TRUE(ok(doc->state_frontiers())->eq(*earlier));
    EXPECT_EQ(ok(text->to_string()), "one");
    EXPECT_FALSE(ok(doc->state_vv())->eq(*ok(doc->oplog_vv())));
    ok(doc->attach());
    EXPECT_FALSE(ok(doc->is_detached()));
    EXPECT_TRUE(ok(doc->state_frontiers())->eq(*ok(doc->oplog_frontiers())));

    const KivoValue latest = ok(doc->get_deep_value());
    ok(doc->detach());
    EXPECT_TRUE(ok(doc->is_detached()));
    ok(doc->attach());
    EXPECT_EQ(ok(doc->get_deep_value()), latest);
    ok(doc->checkout(*earlier));
    ok(doc->checkout_to_latest());
    EXPECT_FALSE(ok(doc->is_detached()));
    EXPECT_EQ(ok(doc->get_deep_value()), latest);
    EXPECT_EQ(ok(text->to_string()), "one two");

    const auto batch = ok(doc->diff(*earlier, *ok(doc->oplog_frontiers())));
    EXPECT_EQ(batch->get_diff().size(), 1u);
    const auto spans = ok(doc->find_id_spans_between(*earlier, *earlier));
    EXPECT_TRUE(spans.retreat.empty());
    EXPECT_TRUE(spans.forward.empty());
    ok(doc->revert_to(*earlier));
    EXPECT_EQ(ok(text->to_string()), "one");
    ok(doc->compact_change_store());
    ok(ok(doc->get_text("t"))->push_str("!"));
    EXPECT_EQ(ok(text->to_string()), "one!");
}

TEST(FfiDoc, AnEngineExceptionBecomesAnInternalError) {
    auto r = guard([]() -> Result<int> { kivo::panic("broken invariant"); });
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, ErrorKind::Internal);
    EXPECT_EQ(r.error().message, "broken invariant");
    auto v = guard([] { throw std::bad_alloc(); });
    ASSERT_FALSE(v.has_value());
    EXPECT_EQ(v.error().kind, ErrorKind::Internal);

    // An identifier the engine cannot even encode is answered, not thrown.
    auto doc = new_doc(1);
    const ContainerID odd = ContainerID::Normal{1, 0, ContainerType::Unknown(200)};
    (void)doc->get_container(odd);
    (void)doc->has_container(odd);
    ok(ok(doc->get_map("m"))->insert("k", KivoValue(1)));
}

TEST(FfiJsonImport, EventsTransactionAndDetachedDocuments) {
    auto a = new_doc(1);
    ok(ok(a->get_text("t"))->insert(0, "hi"));
    ok(a->commit());
    const std::string json = ok(a->export_json_updates(VersionVector(), *ok(a->oplog_vv())));

    auto b = new_doc(2);
    auto events = std::make_shared<RecordingSubscriber>();
    auto sub = ok(b->subscribe_root(events));
    ok(b->import_json_updates(json));
    ASSERT_EQ(events->events.size(), 1u);
    EXPECT_EQ(events->events.front().triggered_by, EventTriggerKind::Import);
    EXPECT_EQ(events->events.front().origin, "");
    const auto vv = ok(b->oplog_vv());
    ok(b->import_json_updates(json)); // the same changes again
    EXPECT_EQ(events->events.size(), 1u);
    EXPECT_TRUE(ok(b->oplog_vv())->eq(*vv));
    // The automatic transaction is open again: edits go on.
    ok(ok(b->get_text("t"))->insert(2, "!"));
    ok(b->commit());
    EXPECT_EQ(ok(ok(b->get_text("t"))->to_string()), "hi!");

    // Into a detached document the op log grows and the state stays.
    auto c = new_doc(3);
    ok(ok(c->get_text("t"))->insert(0, "c"));
    ok(c->commit());
    const auto shown = ok(c->state_frontiers());
    ok(c->detach());
    ok(c->import_json_updates(json));
    EXPECT_TRUE(ok(c->state_frontiers())->eq(*shown));
    EXPECT_EQ(ok(ok(c->get_text("t"))->to_string()), "c");
    EXPECT_EQ(ok(c->oplog_vv())->get_last(1), std::optional<Counter>(1));
}

TEST(FfiJsonImport, BlobMetadataNamesTheMode) {
    auto a = new_doc(1);
    ok(ok(a->get_map("m"))->insert("k", KivoValue(1)));
    ok(a->commit());
    const ImportBlobMetadata snap = ok(decode_import_blob_meta(ok(a->export_snapshot()), true));
    EXPECT_EQ(snap.mode, "snapshot");
    EXPECT_EQ(snap.changeNum, 1u);
    const ImportBlobMetadata upd = ok(decode_import_blob_meta(ok(a->export_updates(VersionVector())), true));
    EXPECT_EQ(upd.mode, "update");
    EXPECT_TRUE(upd.partialEndVv->eq(*ok(a->oplog_vv())));
    EXPECT_FALSE(decode_import_blob_meta(Bytes{1, 2, 3}, true).has_value());
}

TEST(FfiJsonImport, FirstCommitOfAPeerIsAnnouncedOnce) {
    auto doc = new_doc(1);
    struct First : FirstCommitFromPeerCallback {
        std::vector<PeerID> peers;
        void on_first_commit_from_peer(const FirstCommitFromPeerPayload& p) override {
            peers.push_back(p.peer);
        }
    };
    auto first = std::make_shared<First>();
    auto sub = ok(doc->subscribe_first_commit_from_peer(first));
    for (int i = 0; i < 2; ++i) {
        ok(ok(doc->get_text("t"))->insert(0, "x"));
        ok(doc->commit());
    }
    EXPECT_EQ(first->peers, std::vector<PeerID>{1});
}

// Two writers and a reader of versions on one document, and one version
// vector shared between threads: every call answers, nothing deadlocks.
TEST(FfiThreads, OneDocumentFromSeveralThreads) {
    auto doc = new_doc(1);
    auto shared_vv = VersionVector::make();
    std::atomic<bool> failed{false};
    auto writer = [&](const char* key) {
        auto map = doc->get_map("m");
        if (!map) {
            failed = true;
            return;
        }
        for (int i = 0; i < 200; ++i) {
            if (!(*map)->insert(key, KivoValue(i)) || !doc->commit()) {
                failed = true;
            }
        }
    };
    auto reader = [&] {
        for (int i = 0; i < 200; ++i) {
            auto vv = doc->state_vv();
            auto heads = doc->oplog_frontiers();
            if (!vv || !heads || !doc->frontiers_to_vv(**heads) || !doc->minimize_frontiers(**heads)) {
                failed = true;
                continue;
            }
            shared_vv->merge(**vv);
            (void)shared_vv->includes_vv(**vv);
        }
    };
    std::thread a(writer, "a");
    std::thread b(writer, "b");
    std::thread c(reader);
    a.join();
    b.join();
    c.join();
    EXPECT_FALSE(failed.load());
    EXPECT_EQ(ok(ok(doc->get_map("m"))->get("a"))->as_value(), std::optional<KivoValue>(KivoValue(199)));
    EXPECT_TRUE(ok(doc->oplog_vv())->includes_vv(*shared_vv));
}

TEST(FfiDiffBatch, DiffsCarryOverAndBuiltBatchesApply) {
    auto a = new_doc(1);
    ok(ok(a->get_map("m"))->insert("k", KivoValue("v")));
    ok(ok(a->get_text("t"))->insert(0, "hello"));
    ok(a->commit());
    const auto batch = ok(a->diff(*Frontiers::make(), *ok(a->oplog_frontiers())));
    auto b = new_doc(2);
    ok(b->apply_diff(*batch));
    ok(b->commit());
    EXPECT_EQ(ok(b->get_deep_value()), ok(a->get_deep_value()));

    DiffBatch built;
    (void)ok(built.push(ContainerID::root("t", ContainerType::Text),
                        Diff{Diff::Text{TextDelta{TextDelta::Insert{"hi", std::nullopt}}}}));
    MapDelta map;
    map.updated.emplace("n", std::make_shared<ValueOrContainer>(KivoValue(5)));
    (void)ok(built.push(ContainerID::root("m", ContainerType::Map), Diff{map}));
    auto twice = ok(built.push(ContainerID::root("m", ContainerType::Map), Diff{map}));
    ASSERT_TRUE(twice.has_value()); // handed back, the first diff stays
    Diff bad_tree{
        Diff::Tree{TreeDiffItem{TreeID(1, 0), {TreeExternalDiff::Create{TreeParentId::root(), 0, "zz"}}}}};
    EXPECT_FALSE(built.push(ContainerID::root("tree", ContainerType::Tree), bad_tree).has_value());
    EXPECT_EQ(built.get_diff().size(), 2u);

    auto c = new_doc(3);
    ok(c->apply_diff(built));
    EXPECT_EQ(ok(ok(c->get_text("t"))->to_string()), "hi");
    EXPECT_EQ(ok(ok(c->get_map("m"))->get("n"))->as_value(), std::optional<KivoValue>(KivoValue(5)));
}

} // namespace
} // namespace kivo::ffi::test

namespace kivo::ffi::test {
namespace {

// A version vector read with a negative counter is usable: a negative end
// includes nothing of its peer, so every export from it carries the peer's
// whole history.
TEST(FfiDoc, AVersionVectorWithANegativeCounterReadsBackAndIncludesNothingOfItsPeer) {
    auto a = new_doc(1);
    fill(*a);
    const auto below = ok(VersionVector::decode(Bytes{0x01, 0x01, 0x07})); // peer 1 ends at -4
    ASSERT_EQ(below->to_hashmap().at(1), -4);
    auto b = new_doc(2);
    ok(b->import(ok(a->export_updates(*below))));
    EXPECT_EQ(ok(b->get_deep_value()), ok(a->get_deep_value()));
    EXPECT_TRUE(ok(a->vv_to_frontiers(*below))->eq(*Frontiers::make()));
    const auto all = ok(a->oplog_vv());
    EXPECT_EQ(ok(a->export_json_updates(*below, *all)), ok(a->export_json_updates(VersionVector(), *all)));
    const auto missing = below->get_missing_span(*all);
    auto c = new_doc(3);
    ok(c->import(ok(a->export_updates_in_range(missing))));
    EXPECT_EQ(ok(c->get_deep_value()), ok(a->get_deep_value()));
    ok(ok(a->get_text("body"))->push_str("!"));
}

} // namespace
} // namespace kivo::ffi::test
