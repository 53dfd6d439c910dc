#include "kivo/event.h"

#include "kivo-common/internal_error.h"

#include <map>
#include <ostream>

namespace kivo::facade {

namespace {

// At most this many values sit in one core list replace item.
constexpr std::size_t kListChunk = 8;

std::optional<KivoMapValue::Map> attributes_of(const TextMeta& meta) {
    if (meta.empty()) {
        return std::nullopt;
    }
    return KivoMapValue::Map(meta.styles.begin(), meta.styles.end());
}

TextMeta text_meta_of(const std::optional<KivoMapValue::Map>& attributes) {
    TextMeta meta;
    if (attributes) {
        meta.styles.insert(attributes->begin(), attributes->end());
    }
    return meta;
}

Diff::List list_from_core(const ListDiff& list) {
    Diff::List out;
    for (const kivo::ListDiffItem& item : list.items) {
        if (const auto* keep = std::get_if<kivo::ListDiffItem::Retain>(&item.v)) {
            out.push_back({ListDiffItem::Retain{keep->len}});
            continue;
        }
        const auto& rep = std::get<kivo::ListDiffItem::Replace>(item.v);
        if (!rep.values.empty()) {
            ListDiffItem::Insert ins;
            ins.is_move = rep.from_move;
            ins.insert.reserve(rep.values.size());
            for (const ValueOrHandler& v : rep.values) {
                ins.insert.push_back(ValueOrContainer::from_core(v));
            }
            out.push_back({std::move(ins)});
        }
        if (rep.delete_ > 0) {
            out.push_back({ListDiffItem::Delete{rep.delete_}});
        }
    }
    return out;
}

Diff::Text text_from_rope(const TextDeltaRope& rope) {
    Diff::Text out;
    rope.for_each([&](const auto& item) {
        if (const auto* keep = item.as_retain()) {
            out.push_back(TextDelta{TextDelta::Retain{std::size_t(keep->len), attributes_of(keep->attr)}});
            return;
        }
        const auto* rep = item.as_replace();
        if (rep->value.len_unicode() > 0) {
            out.push_back(
                TextDelta{TextDelta::Insert{std::string(rep->value.as_str()), attributes_of(rep->attr)}});
        }
        if (rep->delete_ > 0) {
            out.push_back(TextDelta{TextDelta::Delete{std::size_t(rep->delete_)}});
        }
    });
    return out;
}

MapDelta map_from_core(const ResolvedMapDelta& map) {
    MapDelta out;
    out.updated.reserve(map.updated.size());
    for (const auto& [key, entry] : map.updated) {
        out.updated.emplace(key.to_string(), entry.value ? std::optional<ValueOrContainer>(
                                                               ValueOrContainer::from_core(*entry.value))
                                                         : std::nullopt);
    }
    return out;
}

Diff convert(const kivo::Diff& d, bool by_ref) {
    return std::visit(
        [by_ref](const auto& x) -> Diff {
            using T = std::remove_cvref_t<decltype(x)>;
            if constexpr (std::is_same_v<T, ListDiff>) {
                return Diff{list_from_core(x)};
            } else if constexpr (std::is_same_v<T, StyledTextDiff>) {
                Diff::Text out;
                for (const auto& item : x.items()) {
                    out.push_back(TextDelta::from(item));
                }
                return Diff{std::move(out)};
            } else if constexpr (std::is_same_v<T, TextDeltaRope>) {
                return Diff{text_from_rope(x)};
            } else if constexpr (std::is_same_v<T, ResolvedMapDelta>) {
                return Diff{map_from_core(x)};
            } else if constexpr (std::is_same_v<T, kivo::TreeDiff>) {
                return by_ref ? Diff{TreeDiffHold(&x)} : Diff{TreeDiffHold(kivo::TreeDiff(x))};
            } else if constexpr (std::is_same_v<T, CounterDiff>) {
                return Diff{x.increment};
            } else {
                return Diff{UnknownDiffTag{}};
            }
        },
        d.v);
}

// Appends to a core list diff as the delta rope does: empty items add
// nothing, retains join retains, a deletion joins the replace before it,
// and values join a replace of the same move flag while it holds at most 8.
class ListDiffBuilder {
public:
    void retain(std::size_t n) {
        if (n == 0) {
            return;
        }
        if (!out_.items.empty()) {
            if (auto* keep = std::get_if<kivo::ListDiffItem::Retain>(&out_.items.back().v)) {
                keep->len += n;
                return;
            }
        }
        out_.retain(n);
    }
    void remove(std::size_t n) {
        if (n == 0) {
            return;
        }
        if (!out_.items.empty()) {
            if (auto* rep = std::get_if<kivo::ListDiffItem::Replace>(&out_.items.back().v)) {
                rep->delete_ += n;
                return;
            }
        }
        out_.replace({}, n);
    }
    void insert(std::vector<ValueOrHandler> values, bool from_move) {
        if (values.empty()) {
            return;
        }
        if (!out_.items.empty()) {
            if (auto* rep = std::get_if<kivo::ListDiffItem::Replace>(&out_.items.back().v);
                rep != nullptr && rep->from_move == from_move &&
                rep->values.size() + values.size() <= kListChunk) {
                rep->values.insert(rep->values.end(), std::make_move_iterator(values.begin()),
                                   std::make_move_iterator(values.end()));
                return;
            }
        }
        out_.replace(std::move(values), 0, from_move);
    }
    ListDiff take() { return std::move(out_); }

private:
    ListDiff out_;
};

kivo::Diff list_to_core(Diff::List list) {
    ListDiffBuilder b;
    for (ListDiffItem& item : list) {
        if (const auto* keep = std::get_if<ListDiffItem::Retain>(&item.v)) {
            b.retain(std::size_t(keep->retain));
        } else if (const auto* del = std::get_if<ListDiffItem::Delete>(&item.v)) {
            b.remove(std::size_t(del->delete_));
        } else {
            auto& ins = std::get<ListDiffItem::Insert>(item.v);
            std::vector<ValueOrHandler> run;
            for (const ValueOrContainer& v : ins.insert) {
                run.push_back(v.to_core());
                if (run.size() == kListChunk) {
                    b.insert(std::exchange(run, {}), ins.is_move);
                }
            }
            b.insert(std::move(run), ins.is_move);
        }
    }
    return kivo::Diff{b.take()};
}

kivo::Diff text_to_core(Diff::Text text) {
    TextDeltaRope rope;
    for (TextDelta& item : text) {
        if (auto* keep = std::get_if<TextDelta::Retain>(&item.v)) {
            rope.push_retain(keep->retain, text_meta_of(keep->attributes));
        } else if (auto* ins = std::get_if<TextDelta::Insert>(&item.v)) {
            if (!ins->insert.empty()) {
                rope.push_insert(StringSlice(std::move(ins->insert)), text_meta_of(ins->attributes));
            }
        } else {
            rope.push_delete(std::get<TextDelta::Delete>(item.v).delete_);
        }
    }
    return kivo::Diff{std::move(rope)};
}

kivo::Diff map_to_core(MapDelta map) {
    ResolvedMapDelta out;
    out.updated.reserve(map.updated.size());
    for (auto& [key, value] : map.updated) {
        out.with_entry(InternalString(key),
                       value ? std::optional<ValueOrHandler>(value->to_core()) : std::nullopt, IdLp(0, 0));
    }
    return kivo::Diff{std::move(out)};
}

} // namespace

Diff Diff::from_ref(const kivo::Diff& d) {
    return convert(d, true);
}

Diff Diff::from_owned(kivo::Diff d) {
    return convert(d, false);
}

kivo::Diff Diff::to_core() && {
    return std::visit(
        [](auto&& x) -> kivo::Diff {
            using T = std::remove_cvref_t<decltype(x)>;
            if constexpr (std::is_same_v<T, List>) {
                return list_to_core(std::move(x));
            } else if constexpr (std::is_same_v<T, Text>) {
                return text_to_core(std::move(x));
            } else if constexpr (std::is_same_v<T, MapDelta>) {
                return map_to_core(std::move(x));
            } else if constexpr (std::is_same_v<T, TreeDiffHold>) {
                return kivo::Diff{kivo::TreeDiff(x.get())};
            } else if constexpr (std::is_same_v<T, double>) {
                return kivo::Diff{CounterDiff{x}};
            } else {
                return kivo::Diff{UnknownDiff{}};
            }
        },
        std::move(v));
}

ContainerDiff ContainerDiff::from_ref(const ContainerDiffEvent& e) {
    return ContainerDiff{&e.id, std::span(e.path), e.id.container_type().is_unknown(),
                         Diff::from_ref(e.diff)};
}

DiffEvent DiffEvent::from_ref(const DocDiff& e) {
    DiffEvent out;
    out.triggered_by = e.by;
    out.origin = e.origin.as_str();
    out.events.reserve(e.diffs.size());
    for (const ContainerDiffEvent& d : e.diffs) {
        out.events.push_back(ContainerDiff::from_ref(d));
    }
    return out;
}

DiffBatch DiffBatch::from_core(kivo::DiffBatch batch) {
    DiffBatch out;
    out.cid_to_events.reserve(batch.cid_to_events.size());
    for (auto& [id, diff] : batch.cid_to_events) {
        out.cid_to_events.emplace(id, Diff::from_owned(std::move(diff)));
    }
    out.order = std::move(batch.order);
    return out;
}

kivo::DiffBatch DiffBatch::to_core() && {
    kivo::DiffBatch out;
    out.cid_to_events.reserve(cid_to_events.size());
    for (auto& [id, diff] : cid_to_events) {
        out.cid_to_events.emplace(id, std::move(diff).to_core());
    }
    out.order = std::move(order);
    return out;
}

std::expected<void, Diff> DiffBatch::push(ContainerID cid, Diff diff) {
    if (cid_to_events.contains(cid)) {
        return std::unexpected(std::move(diff));
    }
    order.push_back(cid);
    cid_to_events.emplace(std::move(cid), std::move(diff));
    return {};
}

namespace {

void print_value(std::ostream& os, const ValueOrContainer& v) {
    if (const KivoValue* value = v.as_value()) {
        os << *value;
    } else {
        os << "Container(" << v.as_container()->id() << ")";
    }
}

void print_attributes(std::ostream& os, const std::optional<KivoMapValue::Map>& attrs) {
    if (!attrs) {
        os << "None";
        return;
    }
    std::map<std::string, KivoValue> sorted(attrs->begin(), attrs->end());
    os << "Some({";
    bool first = true;
    for (const auto& [k, v] : sorted) {
        os << (first ? "" : ", ") << '"' << k << "\": " << v;
        first = false;
    }
    os << "})";
}

} // namespace

std::ostream& operator<<(std::ostream& os, const ListDiffItem& item) {
    if (const auto* ins = std::get_if<ListDiffItem::Insert>(&item.v)) {
        os << "Insert { insert: [";
        for (std::size_t i = 0; i < ins->insert.size(); ++i) {
            os << (i ? ", " : "");
            print_value(os, ins->insert[i]);
        }
        return os << "], is_move: " << (ins->is_move ? "true" : "false") << " }";
    }
    if (const auto* del = std::get_if<ListDiffItem::Delete>(&item.v)) {
        return os << "Delete { delete: " << del->delete_ << " }";
    }
    return os << "Retain { retain: " << std::get<ListDiffItem::Retain>(item.v).retain << " }";
}

std::ostream& operator<<(std::ostream& os, const Diff& diff) {
    std::visit(
        [&os](const auto& x) {
            using T = std::remove_cvref_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Diff::List>) {
                os << "List([";
                for (std::size_t i = 0; i < x.size(); ++i) {
                    os << (i ? ", " : "") << x[i];
                }
                os << "])";
            } else if constexpr (std::is_same_v<T, Diff::Text>) {
                os << "Text([";
                for (std::size_t i = 0; i < x.size(); ++i) {
                    os << (i ? ", " : "");
                    if (const auto* keep = std::get_if<TextDelta::Retain>(&x[i].v)) {
                        os << "Retain { retain: " << keep->retain << ", attributes: ";
                        print_attributes(os, keep->attributes);
                        os << " }";
                    } else if (const auto* ins = std::get_if<TextDelta::Insert>(&x[i].v)) {
                        os << "Insert { insert: \"" << ins->insert << "\", attributes: ";
                        print_attributes(os, ins->attributes);
                        os << " }";
                    } else {
                        os << "Delete { delete: " << std::get<TextDelta::Delete>(x[i].v).delete_ << " }";
                    }
                }
                os << "])";
            } else if constexpr (std::is_same_v<T, MapDelta>) {
                std::map<std::string, const std::optional<ValueOrContainer>*> sorted;
                for (const auto& [k, v] : x.updated) {
                    sorted.emplace(k, &v);
                }
                os << "Map(MapDelta { updated: {";
                bool first = true;
                for (const auto& [k, v] : sorted) {
                    os << (first ? "" : ", ") << '"' << k << "\": ";
                    if (*v) {
                        os << "Some(";
                        print_value(os, **v);
                        os << ")";
                    } else {
                        os << "None";
                    }
                    first = false;
                }
                os << "} })";
            } else if constexpr (std::is_same_v<T, TreeDiffHold>) {
                os << "Tree([";
                const auto& items = x.get().items;
                for (std::size_t i = 0; i < items.size(); ++i) {
                    static const char* const actions[] = {"Create", "Move", "Delete"};
                    os << (i ? ", " : "") << "TreeDiffItem { target: " << items[i].target
                       << ", action: " << actions[std::size_t(items[i].action)] << " }";
                }
                os << "])";
            } else if constexpr (std::is_same_v<T, double>) {
                os << "Counter(" << x << ")";
            } else {
                os << "Unknown";
            }
        },
        diff.v);
    return os;
}

std::ostream& operator<<(std::ostream& os, const DiffBatch& batch) {
    os << "[\n";
    for (const ContainerID& id : batch.order) {
        os << "    (\n        " << id << ",\n        ";
        if (auto it = batch.cid_to_events.find(id); it != batch.cid_to_events.end()) {
            os << it->second;
        } else {
            os << "None";
        }
        os << ",\n    ),\n";
    }
    return os << "]";
}

} // namespace kivo::facade
