#include "kivo-internal/handler/apply_diff.h"

#include "kivo-common/internal_error.h"
#include "kivo-internal/handler/handler.h"
#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/value_or_handler.h"

namespace kivo {

namespace {

template <typename T>
T take_diff(Diff& diff, const ContainerID& id) {
    T* d = std::get_if<T>(&diff.v);
    if (d == nullptr) {
        panic("a diff of another kind was paired with " + id.to_string());
    }
    return std::move(*d);
}

std::optional<ContainerID> child_of(const ValueOrHandler& v) {
    if (const Handler* h = v.as_handler()) {
        return h->id();
    }
    if (const KivoValue* plain = v.as_value(); plain != nullptr && plain->as_container() != nullptr) {
        return *plain->as_container();
    }
    return std::nullopt;
}

std::expected<void, KivoError> apply_map_diff(const KivoDoc& doc, const ContainerID& id,
                                              ResolvedMapDelta delta, ContainerRemap& remap) {
    const MapHandler map(BasicHandler::new_in(id, doc));
    for (auto& [key, entry] : delta.updated) {
        const std::string k = key.to_string();
        if (!entry.value) {
            if (auto r = map.delete_key(k); !r) {
                return r;
            }
            continue;
        }
        if (std::optional<ContainerID> child = child_of(*entry.value)) {
            // A new empty child of its kind; its id is the setting
            // operation's id.
            auto made = map.insert_container(k, Handler::new_detached(child->container_type()));
            if (!made) {
                return std::unexpected(made.error());
            }
            remap.insert_or_assign(*child, made->id());
            continue;
        }
        if (auto r = map.insert(k, entry.value->to_value()); !r) {
            return r;
        }
    }
    return {};
}

std::expected<void, KivoError> apply_counter_diff(const KivoDoc& doc, const ContainerID& id,
                                                  CounterDiff diff) {
    const ContainerIdx idx = doc.arena().register_container(id);
    return doc.with_txn([&](Transaction& txn) {
        return txn.apply_local_op(doc.inner(), idx, RawOpContent(RawOpContent::Counter{diff.increment}),
                                  EventHint(EventHint::Counter{diff.increment}));
    });
}

} // namespace

std::expected<void, KivoError> apply_diff_to_container(const KivoDoc& doc, const ContainerID& id, Diff diff,
                                                       ContainerRemap& remap) {
    const ContainerType kind = id.container_type();
    if (kind == ContainerType::Map) {
        return apply_map_diff(doc, id, take_diff<ResolvedMapDelta>(diff, id), remap);
    }
    if (kind == ContainerType::MovableList) {
        return MovableListHandler::new_attached(doc, id).apply_delta(take_diff<ListDiff>(diff, id), remap);
    }
    if (kind == ContainerType::Counter) {
        return apply_counter_diff(doc, id, take_diff<CounterDiff>(diff, id));
    }
    if (kind == ContainerType::List || kind == ContainerType::Text || kind == ContainerType::Tree) {
        // Their handlers write these diffs; until they are part of the
        // engine the diff is refused, and nothing is written.
        return std::unexpected(
            KivoError(KivoError::NotImplemented{"applying a diff to this container kind"}));
    }
    return {};
}

} // namespace kivo
