#include "kivo-ffi/ephemeral_store.h"

namespace kivo::ffi {

Result<std::shared_ptr<EphemeralStore>> EphemeralStore::new_(std::int64_t timeout_ms) {
    return guard([&] { return std::make_shared<EphemeralStore>(kivo::EphemeralStore(timeout_ms)); });
}

Result<void> EphemeralStore::set(std::string_view key, const KivoValueLike& value) const {
    return guard([&] {
        kivo::KivoValue v = value.as_kivo_value().to_kivo();
        s_.set(key, std::move(v));
    });
}

Result<void> EphemeralStore::delete_(std::string_view key) const {
    return guard([&] { s_.delete_key(key); });
}

Result<std::optional<KivoValue>> EphemeralStore::get(std::string_view key) const {
    return guard([&]() -> std::optional<KivoValue> {
        auto v = s_.get(key);
        return v ? std::optional<KivoValue>(KivoValue::from(*v)) : std::nullopt;
    });
}

Result<std::vector<std::string>> EphemeralStore::keys() const {
    return guard([&] { return s_.keys(); });
}

Result<std::unordered_map<std::string, KivoValue>> EphemeralStore::get_all_states() const {
    return guard([&] {
        std::unordered_map<std::string, KivoValue> out;
        for (const auto& [k, v] : s_.get_all_states()) {
            out.emplace(k, KivoValue::from(v));
        }
        return out;
    });
}

Result<std::vector<std::uint8_t>> EphemeralStore::encode(std::string_view key) const {
    return guard([&] { return s_.encode(key); });
}

Result<std::vector<std::uint8_t>> EphemeralStore::encode_all() const {
    return guard([&] { return s_.encode_all(); });
}

Result<void> EphemeralStore::apply(std::span<const std::uint8_t> data) const {
    return guard([&]() -> Result<void> {
        auto r = s_.apply(data);
        if (!r) {
            return std::unexpected(Error::from(kivo::KivoError(kivo::KivoError::DecodeError{r.error()})));
        }
        return {};
    });
}

Result<void> EphemeralStore::remove_outdated() const {
    return guard([&] { s_.remove_outdated(); });
}

Result<std::shared_ptr<Subscription>>
EphemeralStore::subscribe(std::shared_ptr<EphemeralSubscriber> listener) const {
    return guard([&] {
        return Subscription::make(s_.subscribe([listener](const kivo::EphemeralStoreEvent& e) {
            listener->on_ephemeral_event(EphemeralStoreEvent::from(e));
            return true;
        }));
    });
}

Result<std::shared_ptr<Subscription>>
EphemeralStore::subscribe_local_update(std::shared_ptr<LocalEphemeralListener> listener) const {
    return guard([&] {
        return Subscription::make(
            s_.subscribe_local_updates([listener](const std::vector<std::uint8_t>& bytes) {
                listener->on_ephemeral_update(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
                return true;
            }));
    });
}

} // namespace kivo::ffi
