// Document events end to end: delivery order, re-entry, threads, the event
// model over random histories, JSONPath subscriptions and the JSON change
// document's round trip.
#include "kivo-internal/json_schema/json_writer.h"
#include "kivo-internal/value.h"
#include "kivo/container.h"
#include "kivo/counter.h"
#include "kivo/kivo_doc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

namespace kivo::facade {
namespace {

std::vector<std::uint8_t> updates_since(const KivoDoc& from, const VersionVector& since) {
    ExportMode mode{ExportMode::Updates{since}};
    auto blob = from.export_(mode);
    EXPECT_TRUE(blob.has_value());
    return blob ? *blob : std::vector<std::uint8_t>{};
}

void sync_into(const KivoDoc& to, const KivoDoc& from) {
    ASSERT_TRUE(to.import(updates_since(from, to.oplog_vv())).has_value());
}

// Applies one event to a copy of the document value before it.
void apply_event(KivoValue& value, const DocDiff& event) {
    for (const ContainerDiffEvent& d : event.diffs) {
        std::vector<event::Index> path;
        for (const auto& [id, index] : d.path) {
            path.push_back(index);
        }
        kivo::apply(value, path, std::span(&d.diff, 1));
    }
}

TEST(DocEvents, ContainerSubscribersComeFirstAndSeeOnlyTheirPart) {
    KivoDoc doc;
    KivoMap m = doc.get_map("m");
    auto list = m.insert_container("l", KivoList());
    ASSERT_TRUE(list.has_value());
    doc.commit();
    std::vector<std::string> calls;
    Subscription root = doc.core().subscribe_root(Observer::Callback([&](const kivo::DiffEvent& e) {
        EXPECT_FALSE(e.current_target.has_value());
        calls.push_back("root:" + std::to_string(e.events.size()));
    }));
    Subscription on_map = doc.core().subscribe(m.id(), [&](const kivo::DiffEvent& e) {
        EXPECT_EQ(e.current_target, std::optional<ContainerID>(m.id()));
        calls.push_back("map:" + std::to_string(e.events.size()));
    });
    Subscription on_list = doc.core().subscribe(list->id(), [&](const kivo::DiffEvent& e) {
        EXPECT_EQ(e.current_target, std::optional<ContainerID>(list->id()));
        ASSERT_EQ(e.events.size(), 1u);
        EXPECT_EQ(e.events[0]->id, list->id());
        calls.push_back("list:1");
    });
    ASSERT_TRUE(list->push(KivoValue(1.0)).has_value());
    doc.commit();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls.back(), "root:1");
    calls.clear();
    ASSERT_TRUE(list->push(KivoValue(2.0)).has_value());
    ASSERT_TRUE(m.insert("k", KivoValue(3.0)).has_value());
    doc.commit();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls.back(), "root:2");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "map:2"), calls.end());
    calls.clear();
    // A root nobody subscribed to reaches only the root subscribers.
    ASSERT_TRUE(doc.get_map("other").insert("x", KivoValue(1.0)).has_value());
    doc.commit();
    EXPECT_EQ(calls, (std::vector<std::string>{"root:1"}));
}

TEST(DocEvents, ParentsComeBeforeTheirChildrenInAnEvent) {
    KivoDoc a;
    ASSERT_TRUE(a.set_peer_id(1).has_value());
    KivoMap m = a.get_map("m");
    ASSERT_TRUE(m.insert("k", KivoValue(1.0)).has_value());
    a.commit();
    auto list = m.insert_container("l", KivoList());
    ASSERT_TRUE(list.has_value());
    ASSERT_TRUE(list->push(KivoValue(1.0)).has_value());
    a.commit();
    ASSERT_TRUE(a.get_text("t").insert(0, "x").has_value());
    a.commit();
    KivoDoc b;
    std::vector<DocDiff> events;
    Subscription sub = b.core().subscribe_root([&](const DocDiff& e) { events.push_back(e); });
    sync_into(b, a);
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].diffs.size(), 3u);
    EXPECT_EQ(events[0].diffs[2].id, list->id());
    EXPECT_TRUE(events[0].diffs[0].id.is_root());
    EXPECT_TRUE(events[0].diffs[1].id.is_root());
    EXPECT_EQ(events[0].by, EventTriggerKind::Import);
}

TEST(DocEvents, ACommitFromInsideACallbackIsDeliveredAfterTheCurrentEventOnce) {
    KivoDoc doc;
    KivoMap m = doc.get_map("m");
    std::vector<std::string> seen;
    bool nested_done = false;
    Subscription first = doc.core().subscribe_root(Observer::Callback([&](const kivo::DiffEvent& e) {
        const std::string origin(e.event_meta->origin.as_str());
        seen.push_back("first:" + origin);
        if (!nested_done) {
            nested_done = true;
            ASSERT_TRUE(m.insert("inner", KivoValue(2.0)).has_value());
            doc.set_next_commit_origin("inner");
            doc.commit();
            ASSERT_TRUE(m.insert("inner2", KivoValue(3.0)).has_value());
            doc.set_next_commit_origin("inner2");
            doc.commit();
            seen.push_back("commits returned");
        }
    }));
    Subscription second = doc.core().subscribe_root(Observer::Callback([&](const kivo::DiffEvent& e) {
        seen.push_back("second:" + std::string(e.event_meta->origin.as_str()));
    }));
    ASSERT_TRUE(m.insert("outer", KivoValue(1.0)).has_value());
    doc.set_next_commit_origin("outer");
    doc.commit();
    EXPECT_EQ(seen,
              (std::vector<std::string>{"first:outer", "commits returned", "second:outer", "first:inner",
                                        "second:inner", "first:inner2", "second:inner2"}));
}

TEST(DocEvents, DeliveriesFromTwoThreadsAreSerialised) {
    KivoDoc doc;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> events{0};
    Subscription sub = doc.core().subscribe_root(Observer::Callback([&](const kivo::DiffEvent&) {
        if (inside.fetch_add(1) != 0) {
            ++overlaps;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        inside.fetch_sub(1);
        ++events;
    }));
    auto writer = [&](const char* name) {
        KivoMap m = doc.get_map(name);
        for (int i = 0; i < 40; ++i) {
            ASSERT_TRUE(m.insert("k" + std::to_string(i), KivoValue(double(i))).has_value());
            doc.commit();
        }
    };
    std::thread t1(writer, "a");
    std::thread t2(writer, "b");
    t1.join();
    t2.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_GT(events.load(), 0);
    KivoValue value = doc.get_deep_value();
    EXPECT_EQ(value.as_map()->get().at("a").as_map()->get().size(), 40u);
}

// Random local commits, imports and checkouts on one document: applying
// every delivered event to the value before it gives the value after it.
TEST(DocEvents, EventsReplayedOnTheValueGiveTheNewValue) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        KivoDoc a;
        KivoDoc b;
        ASSERT_TRUE(a.set_peer_id(1).has_value());
        ASSERT_TRUE(b.set_peer_id(2).has_value());
        for (const KivoDoc* d : {&a, &b}) {
            ASSERT_TRUE(d->get_map("m").insert("seed", KivoValue(double(seed))).has_value());
            ASSERT_TRUE(d->get_list("l").push(KivoValue(0.0)).has_value());
            ASSERT_TRUE(d->get_text("t").insert(0, "ab").has_value());
            ASSERT_TRUE(d->get_counter("c").increment(1).has_value());
            d->commit();
        }
        sync_into(a, b);
        sync_into(b, a);
        KivoValue model = a.get_deep_value();
        std::vector<DocDiff> events;
        Subscription sub = a.core().subscribe_root([&](const DocDiff& e) { events.push_back(e); });
        std::vector<Frontiers> versions{a.oplog_frontiers()};
        auto edit = [&](const KivoDoc& d) {
            KivoMap m = d.get_map("m");
            KivoList l = d.get_list("l");
            KivoText t = d.get_text("t");
            switch (rng() % 7) {
            case 0:
                ASSERT_TRUE(
                    m.insert("k" + std::to_string(rng() % 5), KivoValue(double(rng() % 100))).has_value());
                break;
            case 1:
                ASSERT_TRUE(m.delete_("k" + std::to_string(rng() % 5)).has_value());
                break;
            case 2:
                ASSERT_TRUE(l.insert(rng() % (l.len() + 1), KivoValue(double(rng() % 100))).has_value());
                break;
            case 3:
                if (l.len() > 0) {
                    ASSERT_TRUE(l.delete_(rng() % l.len(), 1).has_value());
                }
                break;
            case 4:
                ASSERT_TRUE(t.insert(rng() % (t.len_unicode() + 1), "xy").has_value());
                break;
            case 5: {
                auto child = m.insert_container("child" + std::to_string(rng() % 2), KivoList());
                ASSERT_TRUE(child.has_value());
                ASSERT_TRUE(child->push(KivoValue(7.0)).has_value());
                break;
            }
            default:
                ASSERT_TRUE(d.get_counter("c").increment(double(rng() % 5)).has_value());
            }
        };
        bool detached = false;
        for (int step = 0; step < 60; ++step) {
            events.clear();
            const unsigned action = rng() % 10;
            if (action < 4 && !detached) {
                edit(a);
                a.commit();
                versions.push_back(a.oplog_frontiers());
            } else if (action < 7) {
                edit(b);
                b.commit();
                if (rng() % 2 == 0) {
                    edit(b);
                    b.commit();
                }
                sync_into(a, b);
                if (!detached) {
                    versions.push_back(a.oplog_frontiers());
                }
            } else if (action < 9) {
                ASSERT_TRUE(a.checkout(versions[rng() % versions.size()]).has_value());
                detached = true;
            } else {
                a.checkout_to_latest();
                detached = false;
            }
            for (const DocDiff& e : events) {
                apply_event(model, e);
            }
            ASSERT_EQ(model, a.get_deep_value()) << "step " << step << ", action " << action;
            if (!events.empty()) {
                EXPECT_EQ(events.back().to, a.state_frontiers());
            }
        }
    }
}

TEST(JsonPathSubscriptions, FireWhenTheSelectionMayHaveChanged) {
    struct Row {
        const char* query;
        std::function<void(const KivoDoc&)> edit;
        bool fires;
    };
    auto set = [](const char* root, const char* key) {
        return
            [=](const KivoDoc& d) { ASSERT_TRUE(d.get_map(root).insert(key, KivoValue(1.0)).has_value()); };
    };
    auto in_child_map = [](const char* key, const char* inner) {
        return [=](const KivoDoc& d) {
            auto child = d.get_map("a").insert_container(key, KivoMap());
            ASSERT_TRUE(child.has_value());
            d.commit();
            ASSERT_TRUE(child->insert(inner, KivoValue(2.0)).has_value());
        };
    };
    auto list_item_map = [](std::size_t pos) {
        return [=](const KivoDoc& d) {
            KivoList l = d.get_list("list");
            for (int i = 0; i < 4; ++i) {
                ASSERT_TRUE(l.push(KivoValue(0.0)).has_value());
            }
            auto child = l.insert_container(pos, KivoMap());
            ASSERT_TRUE(child.has_value());
            d.commit();
            ASSERT_TRUE(child->insert("x", KivoValue(1.0)).has_value());
        };
    };
    auto text_at = [](const char* root) {
        return [=](const KivoDoc& d) { ASSERT_TRUE(d.get_text(root).insert(0, "hi").has_value()); };
    };
    const std::vector<Row> rows = {
        {"$", set("a", "x"), true},
        {"$.a.b", set("a", "b"), true},
        {"$.a.b", set("a", "x"), false},
        {"$.a.b", set("other", "b"), false},
        {"$.a.b", in_child_map("b", "deep"), true},
        {"$.a.b", in_child_map("x", "b"), false},
        {"$.list[2]", list_item_map(2), true},
        {"$.list[2]", list_item_map(3), false},
        {"$.list[-1]", list_item_map(3), true},
        {"$.users[?@.age > 1].name",
         [](const KivoDoc& d) {
             auto u = d.get_map("users").insert_container("bob", KivoMap());
             ASSERT_TRUE(u.has_value());
             d.commit();
             ASSERT_TRUE(u->insert("anything", KivoValue(1.0)).has_value());
         },
         true},
        {"$..name", set("a", "x"), true},
        {"$..name", text_at("t"), false},
        {"$.a.b", text_at("t"), false},
    };
    for (const Row& row : rows) {
        KivoDoc doc;
        int fired = 0;
        auto sub = doc.subscribe_jsonpath(row.query, [&] { ++fired; });
        ASSERT_TRUE(sub.has_value()) << row.query;
        row.edit(doc);
        fired = 0; // only the last commit counts
        doc.commit();
        EXPECT_EQ(fired > 0, row.fires) << row.query;
        EXPECT_LE(fired, 1) << row.query;
    }
    KivoDoc doc;
    auto bad = doc.subscribe_jsonpath("$.a[", [] {});
    ASSERT_FALSE(bad.has_value());
    EXPECT_TRUE(bad.error().to_string().starts_with("Invalid argument ("));
}

TEST(JsonChanges, AnExportedHistoryImportsIntoTheSameDocument) {
    KivoDoc a;
    KivoDoc b;
    ASSERT_TRUE(a.set_peer_id(11).has_value());
    ASSERT_TRUE(b.set_peer_id(22).has_value());
    KivoMap m = a.get_map("m");
    ASSERT_TRUE(m.insert("s", KivoValue("text")).has_value());
    auto child = m.insert_container("list", KivoList());
    ASSERT_TRUE(child.has_value());
    ASSERT_TRUE(child->push(KivoValue(1.0)).has_value());
    ASSERT_TRUE(a.get_text("t").insert(0, "héllo").has_value());
    ASSERT_TRUE(a.get_counter("c").increment(2.5).has_value());
    KivoMovableList ml = a.get_movable_list("ml");
    ASSERT_TRUE(ml.push(KivoValue(1.0)).has_value());
    ASSERT_TRUE(ml.push(KivoValue(2.0)).has_value());
    a.commit();
    ASSERT_TRUE(ml.set(0, KivoValue(3.0)).has_value());
    KivoTree tree = a.get_tree("tree");
    auto n1 = tree.create(TreeParentId::root());
    ASSERT_TRUE(n1.has_value());
    auto n2 = tree.create(TreeParentId::root());
    ASSERT_TRUE(n2.has_value());
    ASSERT_TRUE(tree.mov(*n2, TreeParentId::from_node(*n1)).has_value());
    ASSERT_TRUE(a.get_text("t").delete_(1, 2).has_value());
    a.commit();
    sync_into(b, a);
    ASSERT_TRUE(b.get_map("m").insert("from_b", KivoValue(true)).has_value());
    b.commit();
    sync_into(a, b);
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "with peer compression" : "without");
        const std::string text =
            json::to_json_text(a.export_json_updates(VersionVector(), a.oplog_vv(), compressed));
        KivoDoc copy;
        auto imported = copy.import_json_updates(text);
        ASSERT_TRUE(imported.has_value()) << imported.error().to_string();
        EXPECT_EQ(copy.get_deep_value(), a.get_deep_value());
        EXPECT_EQ(copy.oplog_vv(), a.oplog_vv());
        // Importing again adds nothing.
        ASSERT_TRUE(copy.import_json_updates(text).has_value());
        EXPECT_EQ(copy.oplog_vv(), a.oplog_vv());
    }
    // A later stretch alone waits for what it depends on.
    VersionVector half = a.oplog_vv();
    ASSERT_TRUE(a.get_map("m").insert("late", KivoValue(9.0)).has_value());
    a.commit();
    const std::string tail = json::to_json_text(a.export_json_updates(half, a.oplog_vv(), true));
    KivoDoc partial;
    auto waiting = partial.import_json_updates(tail);
    ASSERT_TRUE(waiting.has_value());
    EXPECT_TRUE(waiting->pending.has_value());
}

TEST(JsonChanges, RefusedOrBrokenDocumentsLeaveTheDocumentAsItWas) {
    KivoDoc a;
    ASSERT_TRUE(a.set_peer_id(5).has_value());
    ASSERT_TRUE(a.get_map("m").insert("k", KivoValue("v")).has_value());
    ASSERT_TRUE(a.get_text("t").insert(0, "abc").has_value());
    a.commit();
    const std::string good = json::to_json_text(a.export_json_updates(VersionVector(), a.oplog_vv(), true));
    struct Row {
        std::string text;
        bool invalid_schema; // refused by the reader, not by the import
    };
    std::string bad_peer = good;
    bad_peer.replace(bad_peer.find("\"0@0\""), 5, "\"0@9\"");
    std::string bad_kind = good;
    bad_kind.replace(bad_kind.find("cid:root-m:Map"), 14, "cid:root-m:List");
    const std::vector<Row> rows = {
        {"", true}, {"{", true}, {good + "x", true}, {bad_peer, false}, {bad_kind, false},
    };
    for (const Row& row : rows) {
        KivoDoc doc;
        auto r = doc.import_json_updates(row.text);
        ASSERT_FALSE(r.has_value()) << row.text;
        EXPECT_EQ(r.error().is<KivoError::InvalidJsonSchema>(), row.invalid_schema) << r.error().to_string();
        EXPECT_TRUE(doc.oplog_vv().empty());
    }
    // Mutated documents never stop the process.
    std::mt19937 rng(77);
    for (int i = 0; i < 300; ++i) {
        std::string text = good;
        const std::size_t at = rng() % text.size();
        text[at] = "0123456789@:,[]{}\"L"[rng() % 19];
        KivoDoc doc;
        (void)doc.import_json_updates(text);
    }
}

} // namespace
} // namespace kivo::facade
