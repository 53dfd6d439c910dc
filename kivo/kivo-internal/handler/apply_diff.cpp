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

std::expected<void, KivoError> apply_list_diff(const KivoDoc& doc, const ContainerID& id, ListDiff delta,
                                               ContainerRemap& remap) {
    const ListHandler list(BasicHandler::new_in(id, doc));
    std::size_t index = 0;
    for (ListDiffItem& item : delta.items) {
        if (const auto* keep = std::get_if<ListDiffItem::Retain>(&item.v)) {
            index += keep->len;
            continue;
        }
        auto& replace = std::get<ListDiffItem::Replace>(item.v);
        if (replace.delete_ > 0) {
            if (auto r = list.delete_range(index, replace.delete_); !r) {
                return r;
            }
        }
        // A list has no moves: a moved child arrives as a new empty one.
        for (const ValueOrHandler& value : replace.values) {
            if (std::optional<ContainerID> child = child_of(value)) {
                auto made = list.insert_container(index, Handler::new_detached(child->container_type()));
                if (!made) {
                    return std::unexpected(made.error());
                }
                remap.insert_or_assign(*child, made->id());
            } else {
                auto r = doc.with_txn(
                    [&](Transaction& txn) { return list.insert_with_txn(txn, index, value.to_value()); });
                if (!r) {
                    return r;
                }
            }
            ++index;
        }
    }
    return {};
}

std::optional<KivoMapValue::Map> text_attributes(const TextMeta& meta) {
    if (meta.empty()) {
        return std::nullopt;
    }
    KivoMapValue::Map out;
    for (const auto& [key, value] : meta.styles) {
        out.emplace(key, value);
    }
    return out;
}

// Both text diff forms become the handler's delta records.
std::vector<TextDelta> text_delta_of(const Diff& diff, const ContainerID& id) {
    std::vector<TextDelta> out;
    if (const auto* styled = std::get_if<StyledTextDiff>(&diff.v)) {
        for (const auto& item : styled->items()) {
            out.push_back(TextDelta::from(item));
        }
        return out;
    }
    const auto* rope = std::get_if<TextDeltaRope>(&diff.v);
    if (rope == nullptr) {
        panic("a diff of another kind was paired with " + id.to_string());
    }
    rope->for_each([&](const auto& item) {
        if (const auto* keep = item.as_retain()) {
            out.push_back(TextDelta{TextDelta::Retain{keep->len, text_attributes(keep->attr)}});
            return;
        }
        const auto* rep = item.as_replace();
        if (rep->value.len_bytes() > 0) {
            out.push_back(
                TextDelta{TextDelta::Insert{std::string(rep->value.as_str()), text_attributes(rep->attr)}});
        }
        if (rep->delete_ > 0) {
            out.push_back(TextDelta{TextDelta::Delete{rep->delete_}});
        }
    });
    return out;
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
    if (kind == ContainerType::List) {
        return apply_list_diff(doc, id, take_diff<ListDiff>(diff, id), remap);
    }
    if (kind == ContainerType::Text) {
        return TextHandler::in_doc(doc, id).apply_delta(text_delta_of(diff, id));
    }
    if (kind == ContainerType::Tree) {
        return TreeHandler(BasicHandler::new_in(id, doc)).apply_diff(take_diff<TreeDiff>(diff, id), remap);
    }
    return {};
}

} // namespace kivo
