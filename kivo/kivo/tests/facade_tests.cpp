// The document facade end to end: documents in auto-commit mode, typed
// containers, exchange between documents, undo across a remote edit, the
// event and batch conversions, and errors returned as values.

#include "kivo-common/log.h"
#include "kivo/container.h"
#include "kivo/event.h"
#include "kivo/kivo_doc.h"
#include "kivo/undo_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <sstream>
#include <thread>

namespace kivo::facade {
namespace {

void sync(const KivoDoc& from, const KivoDoc& to) {
    auto blob = from.export_(ExportMode{ExportMode::Updates{to.oplog_vv()}});
    ASSERT_TRUE(blob.has_value());
    ASSERT_TRUE(to.import(*blob).has_value());
}

KivoDoc doc_with_peer(PeerID peer) {
    KivoDoc doc;
    EXPECT_TRUE(doc.set_peer_id(peer).has_value());
    return doc;
}

TEST(FacadeDoc, EveryHandedOutDocumentAcceptsEditsAtOnce) {
    KivoDoc a = doc_with_peer(1);
    ASSERT_TRUE(a.get_text("t").insert(0, "hello").has_value());
    a.commit();
    auto snapshot = a.export_(ExportMode{ExportMode::Snapshot{}});
    ASSERT_TRUE(snapshot.has_value());

    auto restored = KivoDoc::from_snapshot(*snapshot);
    ASSERT_TRUE(restored.has_value());
    EXPECT_TRUE(restored->get_text("t").insert(5, "!").has_value());
    EXPECT_EQ(restored->get_text("t").to_string(), "hello!");

    auto forked = a.fork_at(a.oplog_frontiers());
    ASSERT_TRUE(forked.has_value());
    EXPECT_TRUE(forked->get_map("m").insert("k", KivoValue(std::int64_t(1))).has_value());

    // A container reached from a handle gives a document that edits too.
    auto through_handle = a.get_list("l").doc();
    ASSERT_TRUE(through_handle.has_value());
    EXPECT_TRUE(through_handle->get_list("l").push(KivoValue("x")).has_value());
    EXPECT_TRUE(through_handle->same_doc(a));

    const std::vector<std::uint8_t> garbage = {0x6c, 0x6f, 0x72, 0x6f, 1, 2, 3};
    EXPECT_FALSE(KivoDoc::from_snapshot(garbage).has_value());
}

TEST(FacadeDoc, CopiesAreOneDocumentAndOutliveEachOther) {
    std::optional<KivoDoc> first(doc_with_peer(3));
    KivoDoc second = first->clone();
    ASSERT_TRUE(first->get_map("m").insert("a", KivoValue(std::int64_t(1))).has_value());
    EXPECT_EQ(second.get_map("m").get("a")->get_deep_value(), KivoValue(std::int64_t(1)));
    first.reset();
    ASSERT_TRUE(second.get_map("m").insert("b", KivoValue(std::int64_t(2))).has_value());
    EXPECT_EQ(second.get_map("m").len(), 2u);
}

TEST(FacadeDoc, ChangesFrontiersAndDeepValuesWithIds) {
    KivoDoc doc = doc_with_peer(7);
    ASSERT_TRUE(doc.get_text("t").insert(0, "abcd").has_value());
    doc.set_next_commit_message("four letters");
    doc.commit();
    EXPECT_FALSE(doc.get_change(ID(7, 99)).has_value());
    for (Counter c = 0; c < 4; ++c) {
        auto meta = doc.get_change(ID(7, c));
        ASSERT_TRUE(meta.has_value()) << c;
        EXPECT_EQ(meta->id, ID(7, 0)) << "any counter inside gives the whole change";
        EXPECT_EQ(meta->len, 4u);
    }

    KivoDoc other = doc_with_peer(8);
    sync(doc, other);
    ASSERT_TRUE(other.get_text("t").insert(4, "e").has_value());
    other.commit();
    sync(other, doc);
    // (7, 3) is in the past of (8, 0): the pair shrinks to the later head.
    auto shrunk = doc.minimize_frontiers(Frontiers(std::vector<ID>{ID(7, 3), ID(8, 0)}));
    ASSERT_TRUE(shrunk.has_value());
    EXPECT_EQ(*shrunk, Frontiers(ID(8, 0)));
    auto missing = doc.minimize_frontiers(Frontiers(std::vector<ID>{ID(7, 3), ID(9, 0)}));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), ID(9, 0));

    const KivoValue deep = doc.get_deep_value_with_id();
    ASSERT_NE(deep.as_map(), nullptr);
    EXPECT_NE(deep.as_map()->find("t"), nullptr);
}

TEST(FacadeDoc, EditsTravelBetweenTwoDocuments) {
    KivoDoc a = doc_with_peer(1);
    KivoDoc b = doc_with_peer(2);
    KivoMap map = a.get_map("root");
    auto list = map.insert_container("items", KivoList());
    ASSERT_TRUE(list.has_value());
    ASSERT_TRUE(list->push(KivoValue("one")).has_value());
    auto text = map.insert_container("note", KivoText());
    ASSERT_TRUE(text.has_value());
    ASSERT_TRUE(text->insert(0, "draft").has_value());
    ASSERT_TRUE(a.get_counter("clicks").increment(2.5).has_value());
    a.commit();
    sync(a, b);
    EXPECT_EQ(b.get_deep_value(), a.get_deep_value());
    EXPECT_EQ(b.get_counter("clicks").get(), 2.5);
    ASSERT_TRUE(b.get_counter("clicks").decrement(1).has_value());
    b.commit();
    sync(b, a);
    EXPECT_EQ(a.get_counter("clicks").get(), 1.5);
}

TEST(FacadeContainers, DetachedHandlesHaveThePlaceholderIdentity) {
    const std::vector<std::pair<ContainerType, ContainerID>> rows = {
        {ContainerType::Map, KivoMap().id()},   {ContainerType::List, KivoList().id()},
        {ContainerType::Text, KivoText().id()}, {ContainerType::MovableList, KivoMovableList().id()},
        {ContainerType::Tree, KivoTree().id()}, {ContainerType::Counter, KivoCounter().id()},
    };
    for (const auto& [kind, id] : rows) {
        EXPECT_EQ(id, ContainerID::new_normal(ID(PEER_ID_MAX, 0), kind)) << kind.to_string();
        const Container made = Container::new_(kind);
        EXPECT_EQ(made.get_type(), kind);
        EXPECT_FALSE(made.doc().has_value());
        EXPECT_FALSE(made.get_attached().has_value()) << "never attached";
        EXPECT_FALSE(made.is_deleted());
    }
    EXPECT_FALSE(KivoCounter::try_from_container(KivoMap().to_container()).has_value());
    EXPECT_TRUE(KivoCounter::try_from_container(KivoCounter().to_container()).has_value());
}

TEST(FacadeContainers, MovableListLogsItsInternalStateOnlyWhenInfoRecordsPass) {
    std::vector<LogRecord> records;
    const auto collect = [&](const LogRecord& r) { records.push_back(r); };
    KivoDoc doc = doc_with_peer(5);
    const KivoMovableList attached = *doc.get_map("m").insert_container("l", KivoMovableList());
    const KivoMovableList detached;
    for (const KivoMovableList* list : {&attached, &detached}) {
        ASSERT_TRUE(list->push(KivoValue("x")).has_value());
        records.clear();
        set_log_sink(collect, LogLevel::Warn);
        list->log_internal_state();
        EXPECT_TRUE(records.empty());
        set_log_sink(collect, LogLevel::Info);
        list->log_internal_state();
        set_log_sink(nullptr, LogLevel::Warn);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].level, LogLevel::Info);
        EXPECT_EQ(records[0].target, "kivo");
        EXPECT_EQ(records[0].message, "movable_list internal state: " + list->handler().log_internal_state());
        EXPECT_NE(records[0].message.find("\"x\""), std::string::npos) << records[0].message;
        // An attached list dumps its state record; a detached one has only its values to show.
        EXPECT_EQ(records[0].message.find("MovableListState") != std::string::npos, list == &attached)
            << records[0].message;
    }
}

TEST(FacadeContainers, MovableListMovesAndRefusesIndicesPastTheEnd) {
    struct Row {
        std::size_t from;
        std::size_t to;
        std::optional<std::size_t> bad_pos; // OutOfBound at this pos
        std::vector<std::string> want;
    };
    const std::vector<Row> rows = {
        {0, 2, std::nullopt, {"b", "c", "a"}},
        {2, 0, std::nullopt, {"c", "a", "b"}},
        {1, 1, std::nullopt, {"a", "b", "c"}},
        {1, 3, 3, {"a", "b", "c"}},
        {3, 0, 3, {"a", "b", "c"}},
    };
    KivoDoc doc = doc_with_peer(5);
    for (const Row& row : rows) {
        for (bool attached : {false, true}) {
            KivoMovableList list;
            if (attached) {
                list = *doc.get_map("m").insert_container(
                    "l" + std::to_string(row.from) + std::to_string(row.to), KivoMovableList());
            }
            for (const char* v : {"a", "b", "c"}) {
                ASSERT_TRUE(list.push(KivoValue(v)).has_value());
            }
            auto r = list.mov(row.from, row.to);
            if (row.bad_pos) {
                ASSERT_FALSE(r.has_value());
                const auto* oob = r.error().as<KivoError::OutOfBound>();
                ASSERT_NE(oob, nullptr) << r.error().to_string();
                EXPECT_EQ(oob->pos, *row.bad_pos);
                EXPECT_EQ(oob->len, 3u);
                EXPECT_TRUE(oob->info.starts_with("Position: ")) << oob->info;
            } else {
                ASSERT_TRUE(r.has_value()) << r.error().to_string();
            }
            std::vector<std::string> got;
            for (const KivoValue& v : list.to_vec()) {
                got.emplace_back(v.as_string()->as_str());
            }
            EXPECT_EQ(got, row.want) << row.from << " -> " << row.to
                                     << (attached ? " attached" : " detached");
        }
    }
}

TEST(FacadeContainers, TypedInsertionsGiveHandlesOfTheChildKind) {
    KivoDoc doc = doc_with_peer(9);
    KivoList list = doc.get_list("l");
    for (const char* v : {"a", "b", "c"}) {
        ASSERT_TRUE(list.push(KivoValue(v)).has_value());
    }
    auto appended = list.insert_container(3, KivoMap());
    ASSERT_TRUE(appended.has_value());
    EXPECT_EQ(appended->id(), ContainerID::new_normal(ID(9, 3), ContainerType::Map))
        << "named by the operation that created it";
    const std::size_t pending = doc.get_pending_txn_len();
    auto past = list.insert_container(5, KivoText());
    ASSERT_FALSE(past.has_value());
    ASSERT_NE(past.error().as<KivoError::OutOfBound>(), nullptr);
    EXPECT_EQ(doc.get_pending_txn_len(), pending) << "nothing recorded";

    KivoMovableList ml = doc.get_movable_list("ml");
    ASSERT_TRUE(ml.push(KivoValue(std::int64_t(1))).has_value());
    auto at_end = ml.set_container(1, KivoText());
    ASSERT_FALSE(at_end.has_value());
    ASSERT_NE(at_end.error().as<KivoError::OutOfBound>(), nullptr);
    EXPECT_EQ(at_end.error().as<KivoError::OutOfBound>()->info, "");
    KivoText detached_text;
    ASSERT_TRUE(detached_text.insert(0, "copied").has_value());
    auto replaced = ml.set_container(0, detached_text);
    ASSERT_TRUE(replaced.has_value()) << replaced.error().to_string();
    EXPECT_EQ(replaced->to_string(), "copied");
    EXPECT_EQ(ml.get(0)->get_deep_value(), KivoValue("copied"));
    EXPECT_EQ(ml.len(), 1u);

    // A detached parent keeps the child object itself.
    KivoMap detached_map;
    ASSERT_TRUE(detached_map.insert("k", KivoValue(std::int64_t(1))).has_value());
    KivoText child;
    auto same = detached_map.insert_container("k", child);
    ASSERT_TRUE(same.has_value());
    ASSERT_TRUE(child.insert(0, "seen through the map").has_value());
    EXPECT_EQ(detached_map.get("k")->get_deep_value(), KivoValue("seen through the map"));
}

TEST(FacadeContainers, GetOrCreateReusesAndNamesWhatItFound) {
    KivoDoc doc = doc_with_peer(4);
    KivoMap map = doc.get_map("m");
    auto made = map.get_or_create_container("list", KivoList());
    ASSERT_TRUE(made.has_value());
    const std::size_t pending = doc.get_pending_txn_len();
    auto again = map.get_or_create_container("list", KivoList());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->id(), made->id());
    EXPECT_EQ(doc.get_pending_txn_len(), pending) << "nothing written the second time";
    ASSERT_TRUE(map.insert("null", KivoValue()).has_value());
    EXPECT_TRUE(map.get_or_create_container("null", KivoCounter()).has_value());

    ASSERT_TRUE(map.insert_container("map", KivoMap()).has_value());
    ASSERT_TRUE(map.insert("five", KivoValue(std::int64_t(5))).has_value());
    struct Row {
        std::string key;
        std::string text;
    };
    const std::vector<Row> rows = {
        {"map", "Invalid argument (Expected value type List but found Map)"},
        {"five", "Invalid argument (Expected value type List but found Value(I64(5)))"},
    };
    for (const Row& row : rows) {
        auto r = map.get_or_create_container(row.key, KivoList());
        ASSERT_FALSE(r.has_value()) << row.key;
        EXPECT_EQ(r.error().to_string(), row.text);
    }
}

TEST(FacadeContainers, GetOrCreateFromManyThreadsMakesOneContainer) {
    KivoDoc doc = doc_with_peer(6);
    KivoMap map = doc.get_map("m");
    std::vector<std::thread> threads;
    std::vector<std::optional<ContainerID>> ids(8);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        threads.emplace_back([&, i] {
            KivoText child;
            (void)child.insert(0, "t" + std::to_string(i));
            auto got = map.get_or_create_container("shared", child);
            ASSERT_TRUE(got.has_value());
            ids[i] = got->id();
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (const std::optional<ContainerID>& id : ids) {
        ASSERT_TRUE(id.has_value());
        EXPECT_EQ(*id, *ids.front());
    }
    doc.commit();
    const std::string text(map.get("shared")->get_deep_value().as_string()->as_str());
    EXPECT_EQ(text.size(), 2u) << "exactly one child's content: " << text;
}

TEST(FacadeContainers, TextMarksCheckTheirRangeInTheUnit) {
    KivoDoc doc = doc_with_peer(2);
    KivoText text = doc.get_text("t");
    ASSERT_TRUE(text.insert(0, "h\u00e9llo").has_value());
    // Without a configuration for the key (and no default) a mark is
    // refused; a new document knows only the preset keys.
    auto unconfigured = text.mark(0, 1, "strike", KivoValue(true));
    ASSERT_FALSE(unconfigured.has_value());
    EXPECT_NE(unconfigured.error().as<KivoError::StyleConfigMissing>(), nullptr)
        << unconfigured.error().to_string();
    doc.config_default_text_style(StyleConfig{ExpandType::After});
    struct Row {
        std::size_t start;
        std::size_t end;
        PosType unit;
        std::string error; // empty: accepted
    };
    const std::vector<Row> rows = {
        {2, 2, PosType::Unicode, "Invalid argument (Start must be less than end)"},
        {0, 6, PosType::Unicode, "Index out of bound. The given pos is 6, but the length is 5. "},
        {0, 7, PosType::Bytes, "Index out of bound. The given pos is 7, but the length is 6. "},
        {0, 3, PosType::Bytes, ""},
        {1, 4, PosType::Utf16, ""},
    };
    for (const Row& row : rows) {
        auto r = text.mark(row.start, row.end, "bold", KivoValue(true), row.unit);
        if (row.error.empty()) {
            EXPECT_TRUE(r.has_value()) << r.error().to_string();
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_TRUE(r.error().to_string().starts_with(row.error)) << r.error().to_string();
        }
    }
    // Unmarking a key the range never had records nothing.
    const std::size_t pending = doc.get_pending_txn_len();
    EXPECT_TRUE(text.unmark(0, 5, "italic").has_value());
    EXPECT_EQ(doc.get_pending_txn_len(), pending);

    const std::vector<TextDelta> delta = text.to_delta();
    ASSERT_FALSE(delta.empty());
    for (const TextDelta& d : delta) {
        ASSERT_TRUE(std::holds_alternative<TextDelta::Insert>(d.v));
    }
    EXPECT_FALSE(std::get<TextDelta::Insert>(delta.back().v).attributes.has_value()) << "the unstyled tail";
    EXPECT_EQ(text.get_editor_at_unicode_pos(0), PeerID(2));
    EXPECT_EQ(text.get_editor_at_unicode_pos(5), std::nullopt);
    EXPECT_EQ(KivoText().get_editor_at_unicode_pos(0), std::nullopt);
}

TEST(FacadeContainers, TreeQueriesAndFractionalIndexSwitch) {
    KivoDoc doc = doc_with_peer(3);
    KivoTree tree = doc.get_tree("tree");
    auto a = tree.create(TreeParentId::root());
    auto b = tree.create(TreeParentId::root());
    ASSERT_TRUE(a.has_value() && b.has_value());
    ASSERT_TRUE(tree.get_meta(*a)->insert("title", KivoValue("A")).has_value());
    ASSERT_TRUE(tree.delete_(*b).has_value());
    const auto live = tree.get_nodes(false);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].id, *a);
    const auto all = tree.get_nodes(true);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].id, *b) << "deleted nodes come last";
    EXPECT_TRUE(tree.fractional_index(*a).has_value());
    EXPECT_FALSE(KivoTree().fractional_index(*a).has_value()) << "a detached tree answers none";

    auto c = tree.create(TreeParentId::root());
    ASSERT_TRUE(c.has_value());
    EXPECT_TRUE(tree.mov_before(*c, *a).has_value());
    tree.disable_fractional_index();
    auto refused = tree.mov_after(*c, *a);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(),
              "Movable Tree Error: Fractional index is not enabled, you should enable it first by "
              "`KivoTree::set_enable_fractional_index`");
}

TEST(FacadeContainers, DeepValuesOfValueOrContainer) {
    KivoDoc doc = doc_with_peer(1);
    doc.config_default_text_style(StyleConfig{ExpandType::After});
    KivoMap map = doc.get_map("m");
    auto text = map.insert_container("t", KivoText());
    ASSERT_TRUE(text.has_value());
    ASSERT_TRUE(text->insert(0, "plain").has_value());
    ASSERT_TRUE(text->mark(0, 2, "bold", KivoValue(true)).has_value());
    const ContainerID tid = text->id();
    EXPECT_EQ(ValueOrContainer(KivoValue(tid)).get_deep_value(), KivoValue(tid)) << "a value stays the id";
    EXPECT_EQ(map.get("t")->get_deep_value(), KivoValue("plain")) << "a text gives its plain string";
    auto counter = map.insert_container("c", KivoCounter());
    ASSERT_TRUE(counter->increment(3).has_value());
    EXPECT_EQ(map.get("c")->get_deep_value(), KivoValue(3.0));
    const ValueOrContainer round = ValueOrContainer::from_core(map.get("t")->to_core());
    ASSERT_NE(round.as_container(), nullptr);
    EXPECT_EQ(round.as_container()->get_type(), ContainerType::Text);
}

TEST(FacadeUndo, UndoesOwnEditsAcrossARemoteEdit) {
    KivoDoc a = doc_with_peer(1);
    KivoDoc b = doc_with_peer(2);
    UndoManager undo(a);
    ASSERT_TRUE(a.get_text("t").insert(0, "abc").has_value());
    a.commit();
    sync(a, b);
    ASSERT_TRUE(b.get_text("t").insert(0, "XY").has_value());
    b.commit();
    sync(b, a);
    EXPECT_EQ(a.get_text("t").to_string(), "XYabc");
    auto r = undo.undo();
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(*r);
    EXPECT_EQ(a.get_text("t").to_string(), "XY") << "the remote edit stays";
    ASSERT_TRUE(undo.redo().value_or(false));
    EXPECT_EQ(a.get_text("t").to_string(), "XYabc");
    EXPECT_FALSE(undo.redo().value_or(true)) << "nothing left to redo";
}

TEST(FacadeUndo, StepLimitOfAHundredAndFacadePushEvents) {
    KivoDoc doc = doc_with_peer(1);
    UndoManager undo(doc);
    std::vector<std::string> seen;
    undo.set_on_push([&](UndoOrRedo kind, CounterSpan, const DiffEvent* event) {
        UndoItemMeta meta;
        if (kind == UndoOrRedo::Undo && event != nullptr) {
            seen.emplace_back(event->events.empty() ? "none" : event->events[0].target->to_string());
            meta.set_value(KivoValue(std::int64_t(seen.size())));
        }
        return meta;
    });
    KivoList list = doc.get_list("l");
    for (int i = 0; i < 101; ++i) {
        ASSERT_TRUE(list.push(KivoValue(std::int64_t(i))).has_value());
        doc.commit();
    }
    EXPECT_EQ(undo.undo_count(), 100u);
    ASSERT_EQ(seen.size(), 101u);
    EXPECT_EQ(seen.front(), ContainerID::new_root("l", ContainerType::List).to_string());
    EXPECT_EQ(undo.top_undo_value(), KivoValue(std::int64_t(101))) << "the listener's meta is stored";
    undo.set_on_push(std::nullopt);
    ASSERT_TRUE(list.push(KivoValue("after")).has_value());
    doc.commit();
    EXPECT_EQ(seen.size(), 101u) << "the listener is gone";
    EXPECT_EQ(undo.top_undo_value(), KivoValue());
}

TEST(FacadeDoc, EditsOfADetachedDocumentAreErrorsAndChangeNothing) {
    KivoDoc doc = doc_with_peer(1);
    ASSERT_TRUE(doc.get_text("t").insert(0, "abc").has_value());
    doc.commit();
    ASSERT_TRUE(doc.get_text("t").insert(3, "d").has_value());
    doc.commit();
    ASSERT_TRUE(doc.checkout(Frontiers(ID(1, 2))).has_value());
    const std::vector<std::function<std::expected<void, KivoError>()>> edits = {
        [&] { return doc.get_text("t").insert(0, "x"); },
        [&] { return doc.get_map("m").insert("k", KivoValue(std::int64_t(1))); },
        [&] { return doc.get_counter("c").increment(1); },
        [&]() -> std::expected<void, KivoError> {
            auto child = doc.get_map("m").insert_container("child", KivoList());
            if (!child) {
                return std::unexpected(child.error());
            }
            return {};
        },
    };
    for (const auto& edit : edits) {
        auto r = edit();
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().to_string(), "Auto commit has not started. The doc is readonly when detached and "
                                         "detached editing is not enabled.");
    }
    EXPECT_EQ(doc.get_text("t").to_string(), "abc");
    doc.checkout_to_latest();
    EXPECT_EQ(doc.get_text("t").to_string(), "abcd");
    EXPECT_TRUE(doc.get_text("t").insert(0, "x").has_value());
}

TEST(FacadeEvents, SubscribersGetTheFacadeForm) {
    KivoDoc a = doc_with_peer(1);
    KivoDoc b = doc_with_peer(2);
    std::vector<std::pair<EventTriggerKind, std::string>> got;
    std::vector<std::size_t> counts;
    Subscription sub = b.subscribe_root([&](const DiffEvent& e) {
        got.emplace_back(e.triggered_by, std::string(e.origin));
        counts.push_back(e.events.size());
        for (const ContainerDiff& d : e.events) {
            if (const auto* list = std::get_if<Diff::List>(&d.diff.v)) {
                ASSERT_FALSE(list->empty());
                EXPECT_TRUE(std::holds_alternative<ListDiffItem::Insert>(list->back().v));
            }
        }
    });
    ASSERT_TRUE(a.get_list("l").push(KivoValue(std::int64_t(1))).has_value());
    a.commit();
    sync(a, b);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, EventTriggerKind::Import);
    EXPECT_EQ(counts[0], 1u);
}

TEST(FacadeEvents, ListDiffsConvertBothWays) {
    // A core replace of three values deleting two: Insert then Delete.
    kivo::ListDiff core;
    core.retain(2);
    core.replace({KivoValue(std::int64_t(1)), KivoValue(std::int64_t(2)), KivoValue(std::int64_t(3))}, 2);
    core.replace({}, 4);
    core.replace({KivoValue("only")}, 0, true);
    const Diff pub = Diff::from_ref(kivo::Diff{core});
    std::ostringstream os;
    os << pub;
    EXPECT_EQ(os.str(),
              "List([Retain { retain: 2 }, Insert { insert: [I64(1), I64(2), I64(3)], is_move: false }, "
              "Delete { delete: 2 }, Delete { delete: 4 }, Insert { insert: [String(\"only\")], is_move: "
              "true }])");

    // Twenty values go back in runs of 8, 8 and 4; empty items add nothing;
    // a retain loses its move flag.
    Diff::List twenty;
    twenty.push_back({ListDiffItem::Retain{0}});
    twenty.push_back({ListDiffItem::Insert{{}, false}});
    twenty.push_back({ListDiffItem::Delete{0}});
    ListDiffItem::Insert many;
    many.is_move = true;
    for (int i = 0; i < 20; ++i) {
        many.insert.emplace_back(KivoValue(std::int64_t(i)));
    }
    twenty.push_back({std::move(many)});
    const kivo::Diff back = Diff{std::move(twenty)}.to_core();
    const auto& items = std::get<kivo::ListDiff>(back.v).items;
    ASSERT_EQ(items.size(), 3u);
    const std::vector<std::size_t> sizes = {8, 8, 4};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& rep = std::get<kivo::ListDiffItem::Replace>(items[i].v);
        EXPECT_EQ(rep.values.size(), sizes[i]);
        EXPECT_TRUE(rep.from_move);
        EXPECT_EQ(rep.delete_, 0u);
    }
}

TEST(FacadeEvents, TextAndMapDiffsConvertBothWays) {
    Diff::Text text;
    text.push_back(TextDelta{TextDelta::Retain{3, KivoMapValue::Map{}}});
    text.push_back(TextDelta{TextDelta::Insert{"", std::nullopt}});
    text.push_back(TextDelta{TextDelta::Insert{"hi", KivoMapValue::Map{{"bold", KivoValue(true)}}}});
    text.push_back(TextDelta{TextDelta::Delete{2}});
    const kivo::Diff core = Diff{text}.to_core();
    const Diff again = Diff::from_ref(core);
    const auto& items = std::get<Diff::Text>(again.v);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], (TextDelta{TextDelta::Retain{3, std::nullopt}}))
        << "an empty style map reads as absent";
    EXPECT_EQ(items[1], (TextDelta{TextDelta::Insert{"hi", KivoMapValue::Map{{"bold", KivoValue(true)}}}}));
    EXPECT_EQ(items[2], (TextDelta{TextDelta::Delete{2}}));

    MapDelta map;
    map.updated.emplace("gone", std::nullopt);
    map.updated.emplace("set", ValueOrContainer(KivoValue(std::int64_t(4))));
    const kivo::Diff core_map = Diff{std::move(map)}.to_core();
    for (const auto& [key, entry] : std::get<ResolvedMapDelta>(core_map.v).updated) {
        EXPECT_EQ(entry.idlp, IdLp(0, 0)) << key.to_string();
        EXPECT_EQ(entry.value.has_value(), key.to_string() == "set");
    }
    const Diff map_back = Diff::from_owned(core_map);
    EXPECT_FALSE(std::get<MapDelta>(map_back.v).updated.at("gone").has_value());
}

TEST(FacadeEvents, BatchesKeepTheirOrderAndRefuseASecondDiff) {
    const ContainerID first = ContainerID::new_root("zeta", ContainerType::Counter);
    const ContainerID second = ContainerID::new_root("alpha", ContainerType::Counter);
    DiffBatch batch;
    ASSERT_TRUE(batch.push(first, Diff{1.0}).has_value());
    ASSERT_TRUE(batch.push(second, Diff{2.0}).has_value());
    auto refused = batch.push(first, Diff{5.0});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(std::get<double>(refused.error().v), 5.0) << "the diff comes back";
    EXPECT_EQ(batch.order.size(), 2u);

    std::ostringstream os;
    os << batch;
    EXPECT_LT(os.str().find("zeta"), os.str().find("alpha")) << os.str();
    DiffBatch round = DiffBatch::from_core(std::move(batch).to_core());
    EXPECT_EQ(round.order, (std::vector<ContainerID>{first, second}));
    EXPECT_EQ(std::get<double>(round.cid_to_events.at(second).v), 2.0);
}

} // namespace
} // namespace kivo::facade
