#include "kivo-internal/awareness.h"

#include "kivo-internal/wire.h"

#include <limits>
#include <sstream>

namespace kivo {

namespace {

struct EncodedState {
    std::string key;
    std::optional<KivoValue> value;
    std::int64_t timestamp = 0;
};

void write_state(std::vector<std::uint8_t>& out, std::string_view key, const EphemeralState& s) {
    write_str(out, key);
    out.push_back(s.state ? 1 : 0);
    if (s.state) {
        s.state->serialize(out);
    }
    write_zigzag64(out, s.timestamp);
}

// Decodes a whole ephemeral batch before anything is touched.
std::expected<std::vector<EncodedState>, std::string>
decode_ephemeral_batch(std::span<const std::uint8_t> data) {
    ByteReader in(data);
    auto count = in.read_varint64();
    if (!count) {
        return std::unexpected(wire::describe(count.error()));
    }
    std::vector<EncodedState> records;
    // Every record takes at least 3 bytes, so the count cannot ask for more
    // room than the input could fill.
    records.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*count, in.remaining() / 3)));
    for (std::uint64_t i = 0; i < *count; ++i) {
        EncodedState rec;
        auto key = in.read_str();
        if (!key) {
            return std::unexpected(wire::describe(key.error()));
        }
        rec.key = std::move(*key);
        auto present = wire::read_presence(in);
        if (!present) {
            return std::unexpected(present.error());
        }
        if (*present) {
            auto value = KivoValue::deserialize(in);
            if (!value) {
                return std::unexpected(wire::describe(value.error()));
            }
            rec.value = std::move(*value);
        }
        auto ts = in.read_zigzag64();
        if (!ts) {
            return std::unexpected(wire::describe(ts.error()));
        }
        rec.timestamp = *ts;
        records.push_back(std::move(rec));
    }
    return records;
}

using KeyList = std::shared_ptr<const std::vector<std::string>>;

KeyList keys_of(std::vector<std::string> v) {
    return std::make_shared<const std::vector<std::string>>(std::move(v));
}

} // namespace

class EphemeralStoreInner {
public:
    EphemeralStoreInner(std::int64_t timeout, std::shared_ptr<const WallClock> clock)
        : timeout_(timeout), clock_(std::move(clock)) {}

    std::int64_t now() const { return clock_->now_ms(); }
    std::int64_t timeout() const { return timeout_.load(std::memory_order_relaxed); }

    void set_local_state(std::string_view key, std::optional<KivoValue> value) {
        const bool has_value = value.has_value();
        bool existed = false;
        {
            std::lock_guard lock(mutex_);
            const std::int64_t t = now();
            auto [it, inserted] =
                states_.insert_or_assign(std::string(key), EphemeralState{std::move(value), t});
            existed = !inserted;
        }
        if (!local_updates_.is_empty()) {
            // An entry that is already outdated (a zero or negative timeout)
            // encodes as nothing; an empty message is no batch, so send none.
            std::vector<std::uint8_t> bytes = encode(key);
            if (!bytes.empty()) {
                local_updates_.emit(bytes);
            }
        }
        if (subscribers_.is_empty()) {
            return;
        }
        std::vector<std::string> added, updated, removed;
        if (!existed && has_value) {
            added.emplace_back(key);
        } else if (existed && has_value) {
            updated.emplace_back(key);
        } else if (existed) {
            removed.emplace_back(key);
        } else {
            return;
        }
        subscribers_.emit(EphemeralStoreEvent{EphemeralEventTrigger::Local, keys_of(std::move(added)),
                                              keys_of(std::move(updated)), keys_of(std::move(removed))});
    }

    std::vector<std::uint8_t> encode(std::string_view key) const {
        const std::int64_t t = now();
        std::lock_guard lock(mutex_);
        std::vector<std::uint8_t> out;
        auto it = states_.find(std::string(key));
        if (it == states_.end()) {
            out.push_back(0);
            return out;
        }
        if (presence_outdated(t, it->second.timestamp, timeout())) {
            return out;
        }
        write_varint(out, 1);
        write_state(out, it->first, it->second);
        return out;
    }

    std::vector<std::uint8_t> encode_all() const {
        const std::int64_t t = now();
        std::lock_guard lock(mutex_);
        std::vector<std::pair<const std::string*, const EphemeralState*>> current;
        for (const auto& [key, s] : states_) {
            if (!presence_outdated(t, s.timestamp, timeout())) {
                current.emplace_back(&key, &s);
            }
        }
        std::vector<std::uint8_t> out;
        write_varint(out, current.size());
        for (auto [key, s] : current) {
            write_state(out, *key, *s);
        }
        return out;
    }

    std::expected<void, std::string> apply(std::span<const std::uint8_t> data) {
        auto records = decode_ephemeral_batch(data);
        if (!records) {
            return std::unexpected("Failed to decode data: " + records.error());
        }
        const std::int64_t t = now();
        // Saturating: a clock near the top of the range must not wrap.
        const std::int64_t latest = t > std::numeric_limits<std::int64_t>::max() - kMaxWallClockSkewMs
                                        ? std::numeric_limits<std::int64_t>::max()
                                        : t + kMaxWallClockSkewMs;
        std::vector<std::string> added, updated, removed;
        {
            std::lock_guard lock(mutex_);
            for (EncodedState& rec : *records) {
                const std::int64_t stamp = std::min(rec.timestamp, latest);
                if (presence_outdated(t, stamp, timeout())) {
                    continue;
                }
                auto it = states_.find(rec.key);
                if (it != states_.end() && it->second.timestamp >= stamp) {
                    continue;
                }
                const bool existed = it != states_.end();
                const bool has_value = rec.value.has_value();
                if (existed) {
                    it->second = EphemeralState{std::move(rec.value), stamp};
                } else {
                    states_.emplace(rec.key, EphemeralState{std::move(rec.value), stamp});
                }
                if (!existed && has_value) {
                    added.push_back(std::move(rec.key));
                } else if (existed && has_value) {
                    updated.push_back(std::move(rec.key));
                } else if (existed) {
                    removed.push_back(std::move(rec.key));
                }
            }
        }
        if (!subscribers_.is_empty()) {
            subscribers_.emit(EphemeralStoreEvent{EphemeralEventTrigger::Import, keys_of(std::move(added)),
                                                  keys_of(std::move(updated)), keys_of(std::move(removed))});
        }
        return {};
    }

    void remove_outdated() {
        const std::int64_t t = now();
        std::vector<std::string> removed;
        {
            std::lock_guard lock(mutex_);
            for (auto it = states_.begin(); it != states_.end();) {
                if (presence_outdated(t, it->second.timestamp, timeout())) {
                    if (it->second.state) {
                        removed.push_back(it->first);
                    }
                    it = states_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        if (!subscribers_.is_empty()) {
            subscribers_.emit(EphemeralStoreEvent{EphemeralEventTrigger::Timeout, keys_of({}), keys_of({}),
                                                  keys_of(std::move(removed))});
        }
    }

    std::optional<KivoValue> get(std::string_view key) const {
        std::lock_guard lock(mutex_);
        auto it = states_.find(std::string(key));
        if (it == states_.end()) {
            return std::nullopt;
        }
        return it->second.state;
    }

    template <typename F>
    void for_each_value(F&& f) const {
        std::lock_guard lock(mutex_);
        for (const auto& [key, s] : states_) {
            if (s.state) {
                f(key, *s.state);
            }
        }
    }

    std::string debug_string() const {
        std::ostringstream os;
        os << "AwarenessV2 { states: {";
        {
            std::lock_guard lock(mutex_);
            bool first = true;
            for (const auto& [key, s] : states_) {
                os << (first ? "" : ", ") << '"' << key << "\": State { state: ";
                os << (s.state ? s.state->debug_string() : "none");
                os << ", timestamp: " << s.timestamp << " }";
                first = false;
            }
        }
        os << "}, timeout: " << timeout() << " }";
        return os.str();
    }

    QueuedSubscriberSet<std::vector<std::uint8_t>> local_updates_;
    QueuedSubscriberSet<EphemeralStoreEvent> subscribers_;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, EphemeralState> states_;
    std::atomic<std::int64_t> timeout_;
    std::shared_ptr<const WallClock> clock_;
};

EphemeralStore::EphemeralStore(std::int64_t timeout_ms, std::shared_ptr<const WallClock> clock)
    : inner_(std::make_shared<EphemeralStoreInner>(timeout_ms, std::move(clock))) {}

void EphemeralStore::set(std::string_view key, KivoValue value) const {
    inner_->set_local_state(key, std::move(value));
}
void EphemeralStore::delete_key(std::string_view key) const {
    inner_->set_local_state(key, std::nullopt);
}
std::optional<KivoValue> EphemeralStore::get(std::string_view key) const {
    return inner_->get(key);
}

std::vector<std::string> EphemeralStore::keys() const {
    std::vector<std::string> out;
    inner_->for_each_value([&](const std::string& key, const KivoValue&) { out.push_back(key); });
    return out;
}

std::unordered_map<std::string, KivoValue> EphemeralStore::get_all_states() const {
    std::unordered_map<std::string, KivoValue> out;
    inner_->for_each_value([&](const std::string& key, const KivoValue& v) { out.emplace(key, v); });
    return out;
}

std::vector<std::uint8_t> EphemeralStore::encode(std::string_view key) const {
    return inner_->encode(key);
}
std::vector<std::uint8_t> EphemeralStore::encode_all() const {
    return inner_->encode_all();
}
std::expected<void, std::string> EphemeralStore::apply(std::span<const std::uint8_t> data) const {
    return inner_->apply(data);
}
void EphemeralStore::remove_outdated() const {
    inner_->remove_outdated();
}

Subscription EphemeralStore::subscribe(std::function<bool(const EphemeralStoreEvent&)> cb) const {
    return inner_->subscribers_.subscribe(std::move(cb));
}
Subscription
EphemeralStore::subscribe_local_updates(std::function<bool(const std::vector<std::uint8_t>&)> cb) const {
    return inner_->local_updates_.subscribe(std::move(cb));
}
std::string EphemeralStore::debug_string() const {
    return inner_->debug_string();
}

// ---- Awareness ----

namespace {

struct EncodedPeerInfo {
    PeerID peer = 0;
    Counter counter = 0;
    KivoValue record;
};

void write_peer(std::vector<std::uint8_t>& out, PeerID peer, const PeerInfo& info) {
    write_varint(out, peer);
    write_zigzag32(out, info.counter);
    info.state.serialize(out);
}

std::optional<std::vector<EncodedPeerInfo>> decode_awareness_batch(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    auto count = in.read_varint64();
    if (!count) {
        return std::nullopt;
    }
    std::vector<EncodedPeerInfo> out;
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*count, in.remaining() / 3)));
    for (std::uint64_t i = 0; i < *count; ++i) {
        auto peer = in.read_varint64();
        if (!peer) {
            return std::nullopt;
        }
        auto counter = in.read_zigzag32();
        if (!counter) {
            return std::nullopt;
        }
        auto record = KivoValue::deserialize(in);
        if (!record) {
            return std::nullopt;
        }
        out.push_back(EncodedPeerInfo{*peer, *counter, std::move(*record)});
    }
    return out;
}

} // namespace

Awareness::Awareness(PeerID peer, std::int64_t timeout_ms, std::shared_ptr<const WallClock> clock)
    : peer_(peer), timeout_(timeout_ms), clock_(std::move(clock)) {}

void Awareness::_set_local_state(KivoValue value) {
    const std::int64_t t = clock_->now_ms();
    auto [it, inserted] = peers_.try_emplace(peer_, PeerInfo{KivoValue(), 0, 0});
    it->second.state = std::move(value);
    // Wraps like the 32-bit counter it is rather than overflowing.
    it->second.counter = static_cast<Counter>(static_cast<std::uint32_t>(it->second.counter) + 1u);
    it->second.timestamp = t;
}

std::optional<KivoValue> Awareness::get_local_state() const {
    auto it = peers_.find(peer_);
    if (it == peers_.end()) {
        return std::nullopt;
    }
    return it->second.state;
}

std::vector<std::uint8_t> Awareness::encode(std::span<const PeerID> peers) const {
    const std::int64_t t = clock_->now_ms();
    std::vector<std::pair<PeerID, const PeerInfo*>> picked;
    for (PeerID p : peers) {
        auto it = peers_.find(p);
        if (it != peers_.end() && !presence_outdated(t, it->second.timestamp, timeout_)) {
            picked.emplace_back(p, &it->second);
        }
    }
    std::vector<std::uint8_t> out;
    write_varint(out, picked.size());
    for (auto [p, info] : picked) {
        write_peer(out, p, *info);
    }
    return out;
}

std::vector<std::uint8_t> Awareness::encode_all() const {
    const std::int64_t t = clock_->now_ms();
    std::vector<std::pair<PeerID, const PeerInfo*>> picked;
    for (const auto& [p, info] : peers_) {
        if (!presence_outdated(t, info.timestamp, timeout_)) {
            picked.emplace_back(p, &info);
        }
    }
    std::vector<std::uint8_t> out;
    write_varint(out, picked.size());
    for (auto [p, info] : picked) {
        write_peer(out, p, *info);
    }
    return out;
}

AwarenessApplyResult Awareness::apply(std::span<const std::uint8_t> bytes) {
    return try_apply(bytes).value_or(AwarenessApplyResult{});
}

std::expected<AwarenessApplyResult, std::string> Awareness::try_apply(std::span<const std::uint8_t> bytes) {
    AwarenessApplyResult result;
    auto batch = decode_awareness_batch(bytes);
    if (!batch) {
        return std::unexpected(std::string("Failed to decode awareness data"));
    }
    const std::int64_t t = clock_->now_ms();
    for (EncodedPeerInfo& rec : *batch) {
        auto it = peers_.find(rec.peer);
        if (it != peers_.end() && (it->second.counter >= rec.counter || rec.peer == peer_)) {
            continue;
        }
        PeerInfo info{std::move(rec.record), rec.counter, t};
        if (it != peers_.end()) {
            it->second = std::move(info);
            result.updated.push_back(rec.peer);
        } else {
            peers_.emplace(rec.peer, std::move(info));
            result.added.push_back(rec.peer);
        }
    }
    return result;
}

std::vector<PeerID> Awareness::remove_outdated() {
    const std::int64_t t = clock_->now_ms();
    std::vector<PeerID> removed;
    for (auto it = peers_.begin(); it != peers_.end();) {
        if (presence_outdated(t, it->second.timestamp, timeout_)) {
            removed.push_back(it->first);
            it = peers_.erase(it);
        } else {
            ++it;
        }
    }
    return removed;
}

} // namespace kivo
