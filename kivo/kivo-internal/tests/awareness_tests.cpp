#include "kivo-internal/awareness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

using namespace kivo;

namespace {

using Bytes = std::vector<std::uint8_t>;

class ManualClock final : public WallClock {
public:
    explicit ManualClock(std::int64_t t) : t_(t) {}
    std::int64_t now_ms() const override { return t_.load(); }
    void set(std::int64_t t) { t_ = t; }
    void advance(std::int64_t d) { t_ += d; }

private:
    std::atomic<std::int64_t> t_;
};

struct EphemeralRecorder {
    std::vector<EphemeralStoreEvent> events;
    std::vector<Bytes> local;
};

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

Bytes record(std::string_view key, std::optional<KivoValue> value, std::int64_t ts) {
    Bytes out{0x01};
    write_str(out, key);
    out.push_back(value ? 1 : 0);
    if (value) {
        value->serialize(out);
    }
    write_zigzag64(out, ts);
    return out;
}

} // namespace

TEST(KivoEphemeral, ByteExamples) {
    auto clock = std::make_shared<ManualClock>(1);
    EphemeralStore store(30'000, clock);
    EXPECT_EQ(store.encode_all(), Bytes{0x00});
    EXPECT_EQ(store.encode("abc"), Bytes{0x00});
    store.set("abc", KivoValue());
    const Bytes expect{0x01, 0x03, 0x61, 0x62, 0x63, 0x01, 0x00, 0x02};
    EXPECT_EQ(store.encode("abc"), expect);
    EXPECT_EQ(store.encode_all(), expect);
    store.delete_key("abc");
    EXPECT_EQ(store.encode("abc"), (Bytes{0x01, 0x03, 0x61, 0x62, 0x63, 0x00, 0x02}));
}

TEST(KivoEphemeral, ApplyEmptyBatchAndDecodeFailures) {
    auto clock = std::make_shared<ManualClock>(1000);
    EphemeralStore store(30'000, clock);
    EphemeralRecorder rec;
    auto sub = store.subscribe([&](const EphemeralStoreEvent& e) {
        rec.events.push_back(e);
        return true;
    });
    ASSERT_TRUE(store.apply(Bytes{0x00}).has_value());
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].by, EphemeralEventTrigger::Import);
    EXPECT_TRUE(rec.events[0].added->empty() && rec.events[0].updated->empty() &&
                rec.events[0].removed->empty());

    struct Row {
        Bytes bytes;
        std::string error;
    };
    const std::vector<Row> rows = {
        {{}, "Failed to decode data: Hit the end of buffer, expected more data"},
        {{0x02, 0x01, 0x61, 0x00, 0x00}, "Failed to decode data: Hit the end of buffer, expected more data"},
        {{0x01, 0x01, 0xFF, 0x00, 0x00}, "Failed to decode data: Tried to parse invalid utf-8"},
        {{0x01, 0x01, 0x61, 0x02, 0x00},
         "Failed to decode data: Found an Option discriminant that wasn't 0 or 1"},
        {{0x01, 0x01, 0x61, 0x01, 0x01, 0x05, 0x00},
         "Failed to decode data: Found a bool that wasn't 0 or 1"},
        {{0x01, 0x01, 0x61, 0x01, 0x09, 0x00}, "Failed to decode data: Serde Deserialization Error"},
        {{0x01, 0x01, 0x61, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, ""},
    };
    for (const Row& r : rows) {
        auto res = store.apply(r.bytes);
        ASSERT_FALSE(res.has_value());
        if (!r.error.empty()) {
            EXPECT_EQ(res.error(), r.error);
        } else {
            EXPECT_EQ(res.error().rfind("Failed to decode data: ", 0), 0u);
        }
    }
    EXPECT_EQ(rec.events.size(), 1u);
    EXPECT_TRUE(store.keys().empty());
}

TEST(KivoEphemeral, TimestampRules) {
    auto clock = std::make_shared<ManualClock>(10'000);
    EphemeralStore store(1'000, clock);
    ASSERT_TRUE(store.apply(record("k", KivoValue("a"), 9'500)).has_value());
    EXPECT_EQ(store.get("k"), KivoValue("a"));
    // The same timestamp loses, one more wins.
    ASSERT_TRUE(store.apply(record("k", KivoValue("b"), 9'500)).has_value());
    EXPECT_EQ(store.get("k"), KivoValue("a"));
    ASSERT_TRUE(store.apply(record("k", KivoValue("c"), 9'501)).has_value());
    EXPECT_EQ(store.get("k"), KivoValue("c"));
    // Already outdated by the local clock: ignored, also for a new key.
    ASSERT_TRUE(store.apply(record("old", KivoValue(1), 8'999)).has_value());
    EXPECT_EQ(store.get("old"), std::nullopt);
    // Exactly `timeout` old is still current.
    ASSERT_TRUE(store.apply(record("edge", KivoValue(1), 9'000)).has_value());
    EXPECT_EQ(store.get("edge"), KivoValue(1));
    // A local write replaces a held entry stamped later by another peer.
    ASSERT_TRUE(store.apply(record("later", KivoValue(1), 12'000)).has_value());
    store.set("later", KivoValue(2));
    EXPECT_EQ(store.get("later"), KivoValue(2));
}

TEST(KivoEphemeral, FarFutureTimestampsAreClamped) {
    auto clock = std::make_shared<ManualClock>(10'000);
    EphemeralStore store(1'000, clock);
    const std::int64_t far = std::int64_t{1} << 60;
    ASSERT_TRUE(store.apply(record("k", KivoValue("future"), far)).has_value());
    // Stored with local time plus the allowed skew, not the sender's claim.
    const Bytes expect = record("k", KivoValue("future"), 10'000 + kMaxWallClockSkewMs);
    EXPECT_EQ(store.encode("k"), expect);
    // A later honest update still wins once local time passes the clamp.
    clock.get()->set(10'000 + kMaxWallClockSkewMs + 1);
    ASSERT_TRUE(store.apply(record("k", KivoValue("now"), 10'000 + kMaxWallClockSkewMs + 1)).has_value());
    EXPECT_EQ(store.get("k"), KivoValue("now"));
    // And it expires like any other entry.
    clock->advance(2'000);
    store.remove_outdated();
    EXPECT_EQ(store.get("k"), std::nullopt);
}

TEST(KivoEphemeral, LocalWritesEmitBytesThenEvents) {
    auto clock = std::make_shared<ManualClock>(5);
    EphemeralStore store(30'000, clock);
    std::vector<std::string> order;
    EphemeralRecorder rec;
    auto s1 = store.subscribe_local_updates([&](const Bytes& b) {
        rec.local.push_back(b);
        order.push_back("bytes");
        return true;
    });
    auto s2 = store.subscribe([&](const EphemeralStoreEvent& e) {
        rec.events.push_back(e);
        order.push_back("event");
        return true;
    });
    store.delete_key("ghost"); // never existed: bytes, no event
    store.set("a", KivoValue(1));
    store.set("a", KivoValue(2));
    store.delete_key("a");
    store.delete_key("a");
    store.set("a", KivoValue(3));
    EXPECT_EQ(order, (std::vector<std::string>{"bytes", "bytes", "event", "bytes", "event", "bytes", "event",
                                               "bytes", "event", "bytes", "event"}));
    ASSERT_EQ(rec.events.size(), 5u);
    EXPECT_EQ(*rec.events[0].added, std::vector<std::string>{"a"});
    EXPECT_EQ(*rec.events[1].updated, std::vector<std::string>{"a"});
    EXPECT_EQ(*rec.events[2].removed, std::vector<std::string>{"a"});
    EXPECT_EQ(*rec.events[3].removed, std::vector<std::string>{"a"});
    EXPECT_EQ(*rec.events[4].updated, std::vector<std::string>{"a"});
    EXPECT_EQ(rec.local[0], record("ghost", std::nullopt, 5));
    for (const auto& e : rec.events) {
        EXPECT_EQ(e.by, EphemeralEventTrigger::Local);
    }
    // Applying a batch produces nothing for the local-update listeners.
    ASSERT_TRUE(store.apply(record("b", KivoValue(1), 6)).has_value());
    EXPECT_EQ(rec.local.size(), 6u);
    EXPECT_EQ(*rec.events.back().added, std::vector<std::string>{"b"});
    // Dropping the subscription unregisters it.
    s2.unsubscribe();
    store.set("c", KivoValue(1));
    EXPECT_EQ(rec.events.size(), 6u);
}

TEST(KivoEphemeral, OutdatedEntriesSendNothing) {
    auto clock = std::make_shared<ManualClock>(100);
    EphemeralStore store(-1, clock);
    EphemeralRecorder rec;
    auto sub = store.subscribe_local_updates([&](const Bytes& b) {
        rec.local.push_back(b);
        return true;
    });
    store.set("k", KivoValue(1));
    EXPECT_TRUE(store.encode("k").empty());
    EXPECT_TRUE(rec.local.empty()); // no empty message goes out
    EXPECT_EQ(store.encode_all(), Bytes{0x00});
    EXPECT_EQ(store.get("k"), KivoValue(1)); // still visible until removed
}

TEST(KivoEphemeral, DeleteAndRemoveOutdated) {
    auto clock = std::make_shared<ManualClock>(0);
    EphemeralStore store(100, clock);
    EphemeralRecorder rec;
    auto sub = store.subscribe([&](const EphemeralStoreEvent& e) {
        rec.events.push_back(e);
        return true;
    });
    store.set("a", KivoValue(1));
    store.set("b", KivoValue(2));
    store.delete_key("b");
    EXPECT_EQ(store.get("b"), std::nullopt);
    EXPECT_EQ(store.keys(), std::vector<std::string>{"a"});
    EXPECT_EQ(store.get_all_states().size(), 1u);
    EXPECT_NE(store.encode_all(), Bytes{0x00}); // the marker still travels
    clock->set(101);
    EXPECT_EQ(store.get("a"), KivoValue(1));
    store.remove_outdated();
    EXPECT_EQ(rec.events.back().by, EphemeralEventTrigger::Timeout);
    EXPECT_EQ(*rec.events.back().removed, std::vector<std::string>{"a"}); // the marker goes silently
    EXPECT_EQ(store.get("a"), std::nullopt);
    store.remove_outdated();
    EXPECT_TRUE(rec.events.back().removed->empty());
    EXPECT_EQ(store.debug_string(), "AwarenessV2 { states: {}, timeout: 100 }");
}

TEST(KivoEphemeral, RoundTripBetweenStoresAndFuzz) {
    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    auto clock = std::make_shared<ManualClock>(1'000);
    EphemeralStore a(10'000, clock);
    const KivoValue values[] = {KivoValue(),
                                KivoValue(true),
                                KivoValue(2.5),
                                KivoValue(-7),
                                KivoValue("héllo"),
                                KivoValue::list({KivoValue(1), KivoValue("x")}),
                                KivoValue::map({{"k", KivoValue(false)}}),
                                KivoValue::binary({0, 255})};
    for (int i = 0; i < 40; ++i) {
        const std::string key = "key" + std::to_string(rng() % 10);
        if (rng() % 4 == 0) {
            a.delete_key(key);
        } else {
            a.set(key, values[rng() % 8]);
        }
        clock->advance(1);
    }
    EphemeralStore b(10'000, clock);
    const Bytes all = a.encode_all();
    ASSERT_TRUE(b.apply(all).has_value());
    EXPECT_EQ(b.get_all_states(), a.get_all_states()) << "seed " << seed;
    EXPECT_EQ(sorted(b.keys()), sorted(a.keys()));
    for (int m = 0; m < 2000; ++m) {
        Bytes mutated = all;
        const int edits = 1 + static_cast<int>(rng() % 3);
        for (int e = 0; e < edits; ++e) {
            mutated[rng() % mutated.size()] = static_cast<std::uint8_t>(rng());
        }
        if (rng() % 4 == 0) {
            mutated.resize(rng() % mutated.size());
        }
        EphemeralStore c(10'000, clock);
        auto res = c.apply(mutated);
        if (!res) {
            EXPECT_TRUE(c.keys().empty()) << "seed " << seed;
            EXPECT_EQ(c.encode_all(), Bytes{0x00});
        }
    }
}

TEST(KivoAwareness, LocalStateAndEncoding) {
    auto clock = std::make_shared<ManualClock>(1'000);
    Awareness aw(1, 30'000, clock);
    EXPECT_EQ(aw.get_local_state(), std::nullopt);
    EXPECT_EQ(aw.encode_all(), Bytes{0x00});
    aw._set_local_state(KivoValue());
    EXPECT_EQ(aw.encode_all(), (Bytes{0x01, 0x01, 0x02, 0x00}));
    aw._set_local_state(KivoValue("x"));
    EXPECT_EQ(aw.get_all_states().at(1).counter, 2);
    EXPECT_EQ(aw.encode_all(), (Bytes{0x01, 0x01, 0x04, 0x04, 0x01, 0x78}));
    const PeerID none[] = {7};
    EXPECT_EQ(aw.encode(none), Bytes{0x00});
    EXPECT_EQ(aw.encode({}), Bytes{0x00});
    const PeerID twice[] = {1, 7, 1};
    EXPECT_EQ(aw.encode(twice), (Bytes{0x02, 0x01, 0x04, 0x04, 0x01, 0x78, 0x01, 0x04, 0x04, 0x01, 0x78}));
}

TEST(KivoAwareness, ApplyCounterRules) {
    auto clock = std::make_shared<ManualClock>(1'000);
    Awareness a(1, 30'000, clock);
    Awareness b(2, 30'000, clock);
    a._set_local_state(KivoValue("a1"));
    auto r = b.apply(a.encode_all());
    EXPECT_EQ(r.added, std::vector<PeerID>{1});
    EXPECT_TRUE(r.updated.empty());
    // The same counter is ignored.
    r = b.apply(a.encode_all());
    EXPECT_TRUE(r.added.empty() && r.updated.empty());
    a._set_local_state(KivoValue("a2"));
    r = b.apply(a.encode_all());
    EXPECT_EQ(r.updated, std::vector<PeerID>{1});
    EXPECT_EQ(b.get_all_states().at(1).state, KivoValue("a2"));
    // A record naming the own peer is ignored while an own entry exists.
    b._set_local_state(KivoValue("b"));
    Bytes fake{0x01, 0x02, 0x64, 0x00};
    r = b.apply(fake);
    EXPECT_TRUE(r.added.empty() && r.updated.empty());
    EXPECT_EQ(b.get_local_state(), KivoValue("b"));
}

TEST(KivoAwareness, OutdatedAndRestart) {
    auto clock = std::make_shared<ManualClock>(0);
    Awareness a(1, 100, clock);
    Awareness b(2, 100, clock);
    a._set_local_state(KivoValue(1));
    a._set_local_state(KivoValue(2));
    ASSERT_EQ(b.apply(a.encode_all()).added, std::vector<PeerID>{1});
    clock->set(100); // exactly timeout old: kept and sent
    EXPECT_TRUE(a.remove_outdated().empty());
    EXPECT_NE(a.encode_all(), Bytes{0x00});
    clock->set(101);
    EXPECT_EQ(a.remove_outdated(), std::vector<PeerID>{1});
    a._set_local_state(KivoValue(3));
    EXPECT_EQ(a.get_all_states().at(1).counter, 1);
    // b still holds counter 2 and ignores the restart until it drops the peer.
    EXPECT_TRUE(b.apply(a.encode_all()).added.empty());
    EXPECT_EQ(b.remove_outdated(), std::vector<PeerID>{1});
    EXPECT_EQ(b.apply(a.encode_all()).added, std::vector<PeerID>{1});
}

TEST(KivoAwareness, UndecodableBytesChangeNothing) {
    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    auto clock = std::make_shared<ManualClock>(0);
    Awareness a(1, 1'000, clock);
    a._set_local_state(KivoValue::map({{"cursor", KivoValue(5)}, {"name", KivoValue("ann")}}));
    Awareness other(3, 1'000, clock);
    other._set_local_state(KivoValue::list({KivoValue(1.5), KivoValue::binary({1, 2})}));
    Awareness b(2, 1'000, clock);
    ASSERT_EQ(b.apply(other.encode_all()).added.size(), 1u);
    Bytes good = a.encode_all();
    // A batch of two records whose second is cut: nothing of the first is kept.
    Bytes two = good;
    two[0] = 0x02;
    auto r = b.apply(two);
    EXPECT_TRUE(r.added.empty() && r.updated.empty());
    EXPECT_EQ(b.get_all_states().size(), 1u);
    for (int m = 0; m < 2000; ++m) {
        Bytes mutated = good;
        mutated[rng() % mutated.size()] = static_cast<std::uint8_t>(rng());
        if (rng() % 3 == 0) {
            mutated.resize(rng() % mutated.size());
        }
        Awareness c(2, 1'000, clock);
        auto res = c.apply(mutated);
        EXPECT_EQ(res.added.size() + res.updated.size(), c.get_all_states().size()) << "seed " << seed;
    }
}

TEST(KivoEphemeral, ListenersRunWithoutTheLockAndThreadsShareTheStore) {
    auto clock = std::make_shared<ManualClock>(1'000);
    EphemeralStore store(60'000, clock);
    std::atomic<int> seen{0};
    // Reading the store from inside a listener would deadlock if the entries'
    // lock were held while listeners run.
    auto s1 = store.subscribe([&](const EphemeralStoreEvent&) {
        (void)store.encode_all();
        (void)store.keys();
        seen.fetch_add(1);
        return true;
    });
    auto s2 = store.subscribe_local_updates([&](const Bytes& b) {
        EphemeralStore mirror(60'000, clock);
        EXPECT_TRUE(mirror.apply(b).has_value());
        return true;
    });
    constexpr int threads = 4;
    constexpr int rounds = 50;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r) {
                store.set("t" + std::to_string(t) + "-" + std::to_string(r % 5), KivoValue(r));
                EXPECT_TRUE(store.apply(record("shared", KivoValue(t), 1'000 + r)).has_value());
            }
        });
    }
    for (auto& th : pool) {
        th.join();
    }
    EXPECT_EQ(store.keys().size(), static_cast<std::size_t>(threads * 5 + 1));
    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(store.get("t" + std::to_string(t) + "-4"), KivoValue(rounds - 1));
    }
    EXPECT_EQ(seen.load(), threads * rounds * 2);
}
