#include "kivo-internal/utils/kv_wrapper.h"

#include "kivo-common/internal_error.h"

namespace kivo {

KvWrapper KvWrapper::clone() const {
    auto guard = kv_->lock();
    return KvWrapper(guard->clone_store());
}

std::optional<SharedBytes> KvWrapper::get(std::span<const uint8_t> key) const {
    return kv_->lock()->get(key);
}

void KvWrapper::set(std::span<const uint8_t> key, SharedBytes value) {
    kv_->lock()->set(key, std::move(value));
}

std::optional<SharedBytes> KvWrapper::remove(std::span<const uint8_t> key) {
    return kv_->lock()->remove(key);
}

bool KvWrapper::is_empty() const {
    return kv_->lock()->is_empty();
}

SharedBytes KvWrapper::export_bytes() {
    return kv_->lock()->export_all();
}

std::expected<void, KivoError> KvWrapper::import(SharedBytes bytes) {
    auto r = kv_->lock()->import_all(std::move(bytes));
    if (!r) {
        return std::unexpected(KivoError::DecodeError{r.error()});
    }
    return {};
}

void KvWrapper::set_many(std::vector<std::pair<SharedBytes, SharedBytes>> pairs) {
    auto guard = kv_->lock();
    for (auto& [k, v] : pairs) {
        guard->set(k, std::move(v));
    }
}

void KvWrapper::remove_matching_entries(const KvWrapper& other) {
    if (other.kv_ == kv_) {
        panic("remove_matching_entries with the store itself");
    }
    auto theirs = other.kv_->lock();
    auto mine = kv_->lock();
    auto it = theirs->scan(Bound::unbounded(), Bound::unbounded());
    while (auto e = it->next()) {
        auto v = mine->get(e->first);
        if (v && *v == e->second) {
            (void)mine->remove(e->first);
        }
    }
}

void KvWrapper::keep_only_keys(const std::set<SharedBytes>& keys) {
    auto guard = kv_->lock();
    std::vector<SharedBytes> doomed;
    auto it = guard->scan(Bound::unbounded(), Bound::unbounded());
    while (auto e = it->next()) {
        if (!keys.contains(e->first)) {
            doomed.push_back(e->first);
        }
    }
    for (const auto& k : doomed) {
        (void)guard->remove(k);
    }
}

} // namespace kivo
