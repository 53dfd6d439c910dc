#include "kivo-ffi/awareness.h"

namespace kivo::ffi {

std::shared_ptr<Awareness> Awareness::new_(PeerID peer, std::int64_t timeout) {
    return std::make_shared<Awareness>(kivo::Awareness(peer, timeout));
}

PeerID Awareness::peer() const {
    std::lock_guard lock(mutex_);
    return store_.peer();
}

Result<void> Awareness::set_local_state(const KivoValueLike& value) {
    return guard([&] {
        kivo::KivoValue v = value.as_kivo_value().to_kivo();
        std::lock_guard lock(mutex_);
        store_._set_local_state(std::move(v));
    });
}

Result<std::optional<KivoValue>> Awareness::get_local_state() const {
    return guard([&]() -> std::optional<KivoValue> {
        std::lock_guard lock(mutex_);
        auto v = store_.get_local_state();
        return v ? std::optional<KivoValue>(KivoValue::from(*v)) : std::nullopt;
    });
}

Result<std::unordered_map<PeerID, PeerInfo>> Awareness::get_all_states() const {
    return guard([&] {
        std::lock_guard lock(mutex_);
        std::unordered_map<PeerID, PeerInfo> out;
        out.reserve(store_.get_all_states().size());
        for (const auto& [peer, info] : store_.get_all_states()) {
            out.emplace(peer, PeerInfo{KivoValue::from(info.state), info.counter, info.timestamp});
        }
        return out;
    });
}

Result<std::vector<std::uint8_t>> Awareness::encode(std::span<const PeerID> peers) const {
    return guard([&] {
        std::lock_guard lock(mutex_);
        return store_.encode(peers);
    });
}

Result<std::vector<std::uint8_t>> Awareness::encode_all() const {
    return guard([&] {
        std::lock_guard lock(mutex_);
        return store_.encode_all();
    });
}

Result<AwarenessPeerUpdate> Awareness::apply(std::span<const std::uint8_t> encoded_peers_info) {
    return guard([&]() -> Result<AwarenessPeerUpdate> {
        std::lock_guard lock(mutex_);
        auto r = store_.try_apply(encoded_peers_info);
        if (!r) {
            return std::unexpected(Error::from(kivo::KivoError(kivo::KivoError::DecodeError{r.error()})));
        }
        return AwarenessPeerUpdate{std::move(r->updated), std::move(r->added)};
    });
}

Result<std::vector<PeerID>> Awareness::remove_outdated() {
    return guard([&] {
        std::lock_guard lock(mutex_);
        return store_.remove_outdated();
    });
}

} // namespace kivo::ffi
