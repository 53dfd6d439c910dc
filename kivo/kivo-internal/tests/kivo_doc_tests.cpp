#include "kivo-internal/kivo_doc.h"

#include "kivo-internal/tests/panic_test_support.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

// One map-set operation on the root map `name` through the open transaction.
std::expected<void, KivoError> set_key(const KivoDoc& doc, std::string_view key, KivoValue value,
                                       std::string_view name = "m") {
    const ContainerIdx m = doc.arena().register_container(ContainerID::new_root(name, ContainerType::Map));
    return doc.with_txn([&](Transaction& txn) {
        return txn.apply_local_op(doc.inner(), m, RawOpContent(MapSet{InternalString(key), value}),
                                  EventHint(EventHint::Map{InternalString(key), value}));
    });
}

std::shared_ptr<const std::string> message_of(const KivoDoc& doc, ID id) {
    auto oplog = doc.inner().oplog.lock();
    auto change = (*oplog)->get_change_at(id);
    return change ? (*change)->commit_msg : nullptr;
}

TEST(KivoDoc, NewDocumentStartsEmptyAttachedEditableAndWithoutTransaction) {
    KivoDoc doc;
    EXPECT_TRUE(doc.oplog_frontiers().empty());
    EXPECT_TRUE(doc.state_frontiers().empty());
    EXPECT_FALSE(doc.is_shallow());
    EXPECT_FALSE(doc.is_detached());
    EXPECT_TRUE(doc.can_edit());
    EXPECT_EQ(doc.get_pending_txn_len(), 0u);
    EXPECT_FALSE(doc.auto_commit_started());
    EXPECT_TRUE(doc.debug_string().starts_with("KivoDoc { config: Configure { text_style_config: "));
    EXPECT_TRUE(doc.debug_string().ends_with(", auto_commit: false, detached: false }"));
    EXPECT_NE(KivoDoc().peer_id(), KivoDoc().peer_id());
    const std::string conf = doc.config().debug_string();
    std::size_t at = 0;
    for (const char* field :
         {"text_style_config", "record_timestamp", "merge_interval_in_s: 1000",
          "editable_detached_mode: false", "deleted_root_containers", "hide_empty_root_containers: false"}) {
        const std::size_t found = conf.find(field, at);
        ASSERT_NE(found, std::string::npos) << field;
        at = found;
    }
}

TEST(KivoDoc, EditabilityFollowsTheDetachedFlagAndSetting) {
    KivoDoc doc;
    doc.config().set_detached_editing(true);
    EXPECT_TRUE(doc.can_edit());
    doc.config().set_detached_editing(false);
    doc.set_detached(true);
    EXPECT_FALSE(doc.can_edit());
    EXPECT_EQ(
        doc.txn_with_origin("").error().to_string(),
        "Transaction error (KivoDoc is in readonly detached mode. To make it writable in detached mode, "
        "call `set_detached_editing(true)`.)");
    const PeerID before = doc.peer_id();
    doc.config().set_detached_editing(true); // the setting alone
    EXPECT_EQ(doc.peer_id(), before);
    doc.config().set_detached_editing(false);
    doc.start_auto_commit();
    doc.set_detached_editing(true); // the document operation renews the peer and reopens
    EXPECT_NE(doc.peer_id(), before);
    EXPECT_TRUE(set_key(doc, "k", KivoValue(1.0)).has_value());
}

TEST(KivoDoc, CommitRecordsOneChangeAndEmptyCommitsRecordNothing) {
    KivoDoc doc;
    doc.start_auto_commit();
    int blobs = 0;
    std::vector<std::uint8_t> last;
    Subscription sub = doc.subscribe_local_update([&](const std::vector<std::uint8_t>& b) {
        ++blobs;
        last = b;
        return true;
    });
    doc.commit();
    EXPECT_EQ(blobs, 0);
    EXPECT_TRUE(doc.oplog_frontiers().empty());
    ASSERT_TRUE(set_key(doc, "a", KivoValue(std::int64_t(1))).has_value());
    ASSERT_TRUE(set_key(doc, "b", KivoValue("x")).has_value());
    EXPECT_EQ(doc.get_pending_txn_len(), 2u);
    EXPECT_EQ(
        doc.get_deep_value(),
        KivoValue::map({{"m", KivoValue::map({{"a", KivoValue(std::int64_t(1))}, {"b", KivoValue("x")}})}}));
    doc.commit();
    EXPECT_EQ(doc.get_pending_txn_len(), 0u);
    EXPECT_EQ(doc.oplog_frontiers(), Frontiers(ID(doc.peer_id(), 1)));
    EXPECT_EQ(doc.state_frontiers(), doc.oplog_frontiers());
    ASSERT_EQ(blobs, 1);
    auto header = parse_blob_header(SharedBytes(last), true);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->mode, EncodeMode::Updates);
    doc.commit();
    EXPECT_EQ(blobs, 1);
}

TEST(KivoDoc, EventsReachRootSubscribersOnceAndTakenEventsNever) {
    KivoDoc doc;
    doc.start_auto_commit();
    std::vector<DocDiff> seen;
    Subscription root = doc.subscribe_root([&](const DocDiff& e) { seen.push_back(e); });
    int container_calls = 0;
    Subscription one = doc.subscribe(ContainerID::new_root("m", ContainerType::Map),
                                     [&](const DiffEvent&) { ++container_calls; });
    ASSERT_TRUE(set_key(doc, "a", KivoValue(1.0)).has_value());
    doc.set_next_commit_origin("a");
    CommitOptions b;
    b.origin = InternalString("b");
    auto [handed, slot] = doc.commit_with(b);
    EXPECT_FALSE(slot.has_value());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].origin, InternalString("b"));
    EXPECT_EQ(seen[0].by, EventTriggerKind::Local);
    ASSERT_EQ(seen[0].diffs.size(), 1u);
    EXPECT_EQ(container_calls, 1);
    doc.emit_events();
    EXPECT_EQ(seen.size(), 1u);

    ASSERT_TRUE(set_key(doc, "other", KivoValue(2.0), "n").has_value());
    doc.commit();
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(container_calls, 1); // the other root's change is not the map's
}

TEST(KivoDoc, CommitOptionsFlowAsDescribed) {
    KivoDoc doc;
    doc.start_auto_commit();
    const PeerID p = doc.peer_id();
    // Kept through commit-and-hold and resume.
    doc.set_next_commit_message("kept");
    {
        auto [options, slot] = doc.commit_then_stop();
        slot.release();
        doc.resume_auto_commit(std::move(options));
    }
    ASSERT_TRUE(set_key(doc, "a", KivoValue(1.0)).has_value());
    doc.commit();
    ASSERT_NE(message_of(doc, ID(p, 0)), nullptr);
    EXPECT_EQ(*message_of(doc, ID(p, 0)), "kept");
    // Lost through a plain commit of an empty transaction.
    doc.set_next_commit_message("lost");
    doc.commit();
    ASSERT_TRUE(set_key(doc, "b", KivoValue(1.0)).has_value());
    doc.commit();
    EXPECT_EQ(message_of(doc, ID(p, 1)), nullptr);
    // An empty text removes the message.
    ASSERT_TRUE(set_key(doc, "c", KivoValue(1.0)).has_value());
    doc.set_next_commit_message("x");
    doc.set_next_commit_message("");
    doc.commit();
    EXPECT_EQ(message_of(doc, ID(p, 2)), nullptr);
}

TEST(KivoDoc, FirstCommitOfAPeerIsAnnouncedOnce) {
    KivoDoc doc;
    doc.start_auto_commit();
    std::vector<PeerID> peers;
    Subscription s = doc.subscribe_first_commit_from_peer([&](const FirstCommitFromPeerPayload& p) {
        peers.push_back(p.peer);
        return true;
    });
    std::vector<std::string> origins;
    Subscription pre = doc.subscribe_pre_commit([&](const PreCommitCallbackPayload& p) {
        origins.push_back(p.origin);
        p.modifier.set_message("from hook");
        return true;
    });
    ASSERT_TRUE(set_key(doc, "a", KivoValue(1.0)).has_value());
    doc.commit();
    ASSERT_TRUE(set_key(doc, "b", KivoValue(1.0)).has_value());
    doc.commit();
    EXPECT_EQ(peers, std::vector<PeerID>{doc.peer_id()});
    EXPECT_EQ(origins.size(), 2u);
    EXPECT_EQ(*message_of(doc, ID(doc.peer_id(), 1)), "from hook");
}

TEST(KivoDoc, ReleasingTheLastHandleCommitsOthersDoNot) {
    int commits = 0;
    {
        KivoDoc doc;
        doc.start_auto_commit();
        Subscription pre = doc.subscribe_pre_commit([&](const PreCommitCallbackPayload&) {
            ++commits;
            return true;
        });
        pre.detach();
        ASSERT_TRUE(set_key(doc, "a", KivoValue(1.0)).has_value());
        {
            KivoDoc copy = doc;
            EXPECT_EQ(doc.use_count(), 2);
        }
        EXPECT_EQ(commits, 0);
    }
    EXPECT_EQ(commits, 1);
}

TEST(KivoDoc, PeerChangesAreCheckedAndAnnounced) {
    KivoDoc doc;
    doc.start_auto_commit();
    EXPECT_EQ(doc.set_peer_id(std::numeric_limits<PeerID>::max()).error().to_string(),
              "You cannot set the `PeerID` with `PeerID::MAX`, which is an internal specific value");
    std::vector<ID> seen;
    Subscription s = doc.subscribe_peer_id_change([&](const ID& id) {
        seen.push_back(id);
        return true;
    });
    ASSERT_TRUE(set_key(doc, "a", KivoValue(1.0)).has_value());
    ASSERT_TRUE(doc.set_peer_id(42).has_value());
    EXPECT_EQ(seen, std::vector<ID>{ID(42, 0)});
    EXPECT_EQ(doc.oplog_frontiers().size(), 1u); // the old peer's op was committed first
    ASSERT_TRUE(set_key(doc, "b", KivoValue(1.0)).has_value());
    doc.commit();
    EXPECT_TRUE(doc.oplog_vv().get(42).has_value());
}

TEST(KivoDoc, LocksAreTakenInTheDocumentOrder) {
    KivoDoc doc;
    auto state = doc.inner().state.lock();
    EXPECT_TRUE(test::panic_text([&] {
                    (void)doc.inner().oplog.lock();
                }).starts_with("Locking order violation. Current lock: LockInfo(kind: 3"));
    auto calc = doc.inner().diff_calculator.lock();
    calc.release();
    state.release();
    auto oplog = doc.inner().oplog.lock();
    EXPECT_NO_THROW((void)doc.inner().diff_calculator.lock());
}

TEST(KivoDoc, ASubscriberThatEditsDuringTheCommitCallbackGetsItsEditCommitted) {
    KivoDoc doc;
    doc.start_auto_commit();
    bool edited = false;
    Subscription root = doc.subscribe_root([&](const DocDiff&) {
        if (!edited) {
            edited = true;
            ASSERT_TRUE(set_key(doc, "from-callback", KivoValue(1.0)).has_value());
        }
    });
    ASSERT_TRUE(set_key(doc, "a", KivoValue(1.0)).has_value());
    CommitOptions no_renew;
    no_renew.immediate_renew = false;
    auto [handed, slot] = doc.commit_with(no_renew);
    ASSERT_TRUE(slot.has_value());
    EXPECT_FALSE((*slot)->has_value()); // the callback's transaction was committed too
    slot->release();
    EXPECT_EQ(doc.oplog_vv().get(doc.peer_id()), std::optional<Counter>(2));
}

} // namespace
} // namespace kivo

namespace kivo {
namespace {

TEST(KivoDoc, DeletingARootEmptiesItAndHidesItOnceEmpty) {
    KivoDoc doc;
    doc.start_auto_commit();
    ASSERT_TRUE(set_key(doc, "a", KivoValue(1.0)).has_value());
    ASSERT_TRUE(set_key(doc, "b", KivoValue(2.0), "keep").has_value());
    doc.delete_root_container(ContainerID::new_normal(ID(1, 0), ContainerType::Map)); // not a root: ignored
    doc.delete_root_container(ContainerID::new_root("m", ContainerType::Map));
    doc.commit();
    EXPECT_TRUE(doc.config().is_deleted_root(ContainerID::new_root("m", ContainerType::Map)));
    EXPECT_EQ(doc.get_deep_value(), KivoValue::map({{"keep", KivoValue::map({{"b", KivoValue(2.0)}})}}));
}

} // namespace
} // namespace kivo

namespace kivo {
namespace {

TEST(KivoDoc, ConfigurationCopiesShareCellsForksDoNotAndAdoptionKeepsTheTargetsRoots) {
    const Configure base = Configure::default_config();
    EXPECT_EQ(base.merge_interval(), 1000);
    EXPECT_FALSE(base.get_record_timestamp());
    EXPECT_FALSE(base.detached_editing());
    EXPECT_FALSE(base.hide_empty_roots());
    // The style table starts as the preset rich-text one.
    const std::vector<std::pair<const char*, std::optional<std::uint8_t>>> styles = {
        {"bold", 0x84}, {"italic", 0x84},  {"underline", 0x84}, {"link", 0x80},
        {"code", 0x80}, {"comment", 0x80}, {"highlight", 0x80}, {"strike", std::nullopt},
    };
    for (const auto& [key, flag] : styles) {
        const auto got = base.text_style_config->get_style_flag(key);
        EXPECT_EQ(got ? std::optional<std::uint8_t>(got->data) : std::nullopt, flag) << key;
    }
    const Configure copy = base;
    const Configure fork = base.fork();
    fork.set_merge_interval(5);
    EXPECT_EQ(base.merge_interval(), 1000);
    copy.set_merge_interval(7);
    EXPECT_EQ(base.merge_interval(), 7);

    KivoDoc doc;
    const ContainerID gone = ContainerID::new_root("gone", ContainerType::Map);
    doc.config().add_deleted_root(gone);
    Configure source = Configure::default_config();
    source.set_record_timestamp(true);
    source.set_merge_interval(42);
    source.set_hide_empty_root_containers(true);
    doc.adopt_config(source);
    EXPECT_TRUE(doc.config().get_record_timestamp());
    EXPECT_EQ(doc.config().merge_interval(), 42);
    EXPECT_FALSE(doc.config().hide_empty_roots());
    EXPECT_TRUE(doc.config().is_deleted_root(gone));
    // The op log reads the same cells.
    auto oplog = doc.inner().oplog.lock();
    EXPECT_EQ((*oplog)->settings().merge_interval->load(), 42);
    EXPECT_TRUE((*oplog)->settings().record_timestamp->load());
}

} // namespace
} // namespace kivo
