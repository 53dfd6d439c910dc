// KivoDoc: the subscriptions, each adapter holding the caller's callback
// object until the registration ends.
#include "kivo-ffi/kivo_doc.h"

namespace kivo::ffi {

Result<std::shared_ptr<Subscription>> KivoDoc::subscribe(const ContainerID& container_id,
                                                         std::shared_ptr<Subscriber> subscriber) const {
    return guard([&] {
        return Subscription::make(
            doc_.core().subscribe(container_id.to_kivo(), subscriber_adapter(subscriber)));
    });
}

Result<std::shared_ptr<Subscription>> KivoDoc::subscribe_root(std::shared_ptr<Subscriber> subscriber) const {
    return guard(
        [&] { return Subscription::make(doc_.core().subscribe_root(subscriber_adapter(subscriber))); });
}

Result<std::shared_ptr<Subscription>>
KivoDoc::subscribe_local_update(std::shared_ptr<LocalUpdateCallback> callback) const {
    return guard([&] {
        return Subscription::make(
            doc_.subscribe_local_update([callback](const std::vector<std::uint8_t>& bytes) {
                callback->on_local_update(Bytes(bytes.begin(), bytes.end()));
                return true;
            }));
    });
}

Result<std::shared_ptr<Subscription>>
KivoDoc::subscribe_pre_commit(std::shared_ptr<PreCommitCallback> callback) const {
    return guard([&] {
        return Subscription::make(
            doc_.subscribe_pre_commit([callback](const kivo::PreCommitCallbackPayload& p) {
                callback->on_pre_commit(PreCommitCallbackPayload{
                    ChangeMeta::from(p.change_meta), p.origin, std::make_shared<ChangeModifier>(p.modifier)});
                return true;
            }));
    });
}

Result<std::shared_ptr<Subscription>>
KivoDoc::subscribe_first_commit_from_peer(std::shared_ptr<FirstCommitFromPeerCallback> callback) const {
    return guard([&] {
        return Subscription::make(
            doc_.subscribe_first_commit_from_peer([callback](const kivo::FirstCommitFromPeerPayload& p) {
                callback->on_first_commit_from_peer(FirstCommitFromPeerPayload{p.peer});
                return true;
            }));
    });
}

Result<std::shared_ptr<Subscription>>
KivoDoc::subscribe_jsonpath(std::string_view jsonpath, std::shared_ptr<JsonPathSubscriber> callback) const {
    return guard([&]() -> Result<std::shared_ptr<Subscription>> {
        auto sub = doc_.subscribe_jsonpath(jsonpath, [callback] { callback->on_jsonpath_changed(); });
        if (!sub) {
            return std::unexpected(Error::from(sub.error()));
        }
        return Subscription::make(std::move(*sub));
    });
}

} // namespace kivo::ffi
