#include "kivo-ffi/event.h"

#include "kivo-common/overloaded.h"
#include "kivo-fractional-index/fractional_index.h"

#include <cassert>

namespace kivo::ffi {

namespace {

std::optional<KivoValue::Map> event_attributes_from(const std::optional<kivo::KivoMapValue::Map>& attrs) {
    if (!attrs) {
        return std::nullopt;
    }
    KivoValue::Map out;
    out.reserve(attrs->size());
    for (const auto& [k, v] : *attrs) {
        out.emplace(k, KivoValue::from(v));
    }
    return out;
}

std::optional<kivo::KivoMapValue::Map> event_attributes_to(const std::optional<KivoValue::Map>& attrs) {
    if (!attrs) {
        return std::nullopt;
    }
    kivo::KivoMapValue::Map out;
    out.reserve(attrs->size());
    for (const auto& [k, v] : *attrs) {
        out.emplace(k, v.to_kivo());
    }
    return out;
}

std::uint32_t event_narrow(std::size_t n) {
    return static_cast<std::uint32_t>(n);
}

} // namespace

TextDelta TextDelta::from(const kivo::TextDelta& d) {
    return std::visit(
        Overloaded{
            [](const kivo::TextDelta::Retain& r) {
                return TextDelta{Retain{event_narrow(r.retain), event_attributes_from(r.attributes)}};
            },
            [](const kivo::TextDelta::Insert& i) {
                return TextDelta{Insert{i.insert, event_attributes_from(i.attributes)}};
            },
            [](const kivo::TextDelta::Delete& x) { return TextDelta{Delete{event_narrow(x.delete_)}}; },
        },
        d.v);
}

kivo::TextDelta TextDelta::to_kivo() const {
    return std::visit(
        Overloaded{
            [](const Retain& r) {
                return kivo::TextDelta{kivo::TextDelta::Retain{r.retain, event_attributes_to(r.attributes)}};
            },
            [](const Insert& i) {
                return kivo::TextDelta{kivo::TextDelta::Insert{i.insert, event_attributes_to(i.attributes)}};
            },
            [](const Delete& x) { return kivo::TextDelta{kivo::TextDelta::Delete{x.delete_}}; },
        },
        v);
}

TreeDiffItem TreeDiffItem::from(const kivo::TreeDiffItem& item) {
    const auto hex = [](const std::vector<std::uint8_t>& bytes) {
        return fractional_index::bytes_to_hex(bytes);
    };
    switch (item.action) {
    case kivo::TreeDiffItem::Action::Create:
        return TreeDiffItem{item.target, TreeExternalDiff{TreeExternalDiff::Create{
                                             TreeParentId::from_op_parent(item.parent),
                                             event_narrow(item.index), hex(item.position)}}};
    case kivo::TreeDiffItem::Action::Move:
        return TreeDiffItem{
            item.target,
            TreeExternalDiff{TreeExternalDiff::Move{
                TreeParentId::from_op_parent(item.parent), event_narrow(item.index), hex(item.position),
                TreeParentId::from_op_parent(item.old_parent), event_narrow(item.old_index)}}};
    case kivo::TreeDiffItem::Action::Delete:
        break;
    }
    return TreeDiffItem{
        item.target, TreeExternalDiff{TreeExternalDiff::Delete{TreeParentId::from_op_parent(item.old_parent),
                                                               event_narrow(item.old_index)}}};
}

Result<kivo::TreeDiffItem> TreeDiffItem::to_kivo() const {
    const auto parent_of = [](const TreeParentId& p) -> Result<std::optional<TreeID>> {
        if (p.is_unexist()) {
            return std::unexpected(
                Error::kivo("ArgErr", "A tree diff cannot name a parent that does not exist"));
        }
        return p.tree_id();
    };
    const auto position_of = [](const std::string& text) -> Result<std::vector<std::uint8_t>> {
        if (text.size() % 2 != 0) {
            return std::unexpected(Error::kivo("ArgErr", "Invalid fractional index: " + text));
        }
        auto index = FractionalIndex::from_hex_string(text);
        if (!index) {
            return std::unexpected(Error::kivo("ArgErr", "Invalid fractional index: " + text));
        }
        return std::vector<std::uint8_t>(index->as_bytes().begin(), index->as_bytes().end());
    };
    kivo::TreeDiffItem out;
    out.target = target;
    if (const auto* c = std::get_if<TreeExternalDiff::Create>(&action.v)) {
        auto parent = parent_of(c->parent);
        auto position = position_of(c->fractional_index);
        if (!parent || !position) {
            return std::unexpected(!parent ? parent.error() : position.error());
        }
        out.action = kivo::TreeDiffItem::Action::Create;
        out.parent = *parent;
        out.index = c->index;
        out.position = std::move(*position);
    } else if (const auto* m = std::get_if<TreeExternalDiff::Move>(&action.v)) {
        auto parent = parent_of(m->parent);
        auto old_parent = parent_of(m->old_parent);
        auto position = position_of(m->fractional_index);
        if (!parent || !old_parent || !position) {
            return std::unexpected(!parent       ? parent.error()
                                   : !old_parent ? old_parent.error()
                                                 : position.error());
        }
        out.action = kivo::TreeDiffItem::Action::Move;
        out.parent = *parent;
        out.index = m->index;
        out.position = std::move(*position);
        out.old_parent = *old_parent;
        out.old_index = m->old_index;
    } else {
        const auto& d = std::get<TreeExternalDiff::Delete>(action.v);
        auto old_parent = parent_of(d.old_parent);
        if (!old_parent) {
            return std::unexpected(old_parent.error());
        }
        out.action = kivo::TreeDiffItem::Action::Delete;
        out.old_parent = *old_parent;
        out.old_index = d.old_index;
    }
    return out;
}

Diff Diff::from(const kivo::facade::Diff& d) {
    namespace f = kivo::facade;
    return std::visit(
        Overloaded{
            [](const f::Diff::List& items) {
                List out;
                out.reserve(items.size());
                for (const f::ListDiffItem& item : items) {
                    std::visit(
                        Overloaded{
                            [&](const f::ListDiffItem::Insert& i) {
                                ListDiffItem::Insert ins;
                                ins.is_move = i.is_move;
                                ins.insert.reserve(i.insert.size());
                                for (const f::ValueOrContainer& v : i.insert) {
                                    ins.insert.push_back(ValueOrContainer::from(v));
                                }
                                out.push_back(ListDiffItem{std::move(ins)});
                            },
                            [&](const f::ListDiffItem::Delete& x) {
                                out.push_back(ListDiffItem{ListDiffItem::Delete{event_narrow(x.delete_)}});
                            },
                            [&](const f::ListDiffItem::Retain& r) {
                                out.push_back(ListDiffItem{ListDiffItem::Retain{event_narrow(r.retain)}});
                            },
                        },
                        item.v);
                }
                return Diff{std::move(out)};
            },
            [](const f::Diff::Text& deltas) {
                Text out;
                out.reserve(deltas.size());
                for (const kivo::TextDelta& t : deltas) {
                    out.push_back(TextDelta::from(t));
                }
                return Diff{std::move(out)};
            },
            [](const f::MapDelta& m) {
                MapDelta out;
                for (const auto& [key, v] : m.updated) {
                    out.updated.emplace(key, v ? ValueOrContainer::from(*v) : nullptr);
                }
                return Diff{std::move(out)};
            },
            [](const f::TreeDiffHold& t) {
                Tree out;
                out.reserve(t.get().items.size());
                for (const kivo::TreeDiffItem& item : t.get().items) {
                    out.push_back(TreeDiffItem::from(item));
                }
                return Diff{std::move(out)};
            },
            [](double increment) { return Diff{increment}; },
            [](const f::UnknownDiffTag&) { return Diff{Unknown{}}; },
        },
        d.v);
}

DiffEvent DiffEvent::from(const kivo::facade::DiffEvent& e) {
    DiffEvent out;
    out.triggered_by = e.triggered_by;
    out.origin = std::string(e.origin);
    if (e.current_target) {
        out.current_target = ContainerID::from(*e.current_target);
    }
    out.events.reserve(e.events.size());
    for (const kivo::facade::ContainerDiff& d : e.events) {
        ContainerDiff cd{ContainerID::from(*d.target), {}, d.is_unknown, Diff::from(d.diff)};
        cd.path.reserve(d.path.size());
        for (const auto& [cid, index] : d.path) {
            cd.path.push_back(PathItem{ContainerID::from(cid), Index::from(index)});
        }
        out.events.push_back(std::move(cd));
    }
    return out;
}

Result<kivo::facade::Diff> Diff::to_facade() const {
    namespace f = kivo::facade;
    return std::visit(
        Overloaded{
            [](const List& items) -> Result<f::Diff> {
                f::Diff::List out;
                out.reserve(items.size());
                for (const ListDiffItem& item : items) {
                    if (const auto* ins = std::get_if<ListDiffItem::Insert>(&item.v)) {
                        f::ListDiffItem::Insert converted;
                        converted.is_move = ins->is_move;
                        for (const ValueOrContainerRef& v : ins->insert) {
                            converted.insert.push_back(v ? v->to_facade()
                                                         : f::ValueOrContainer(kivo::KivoValue()));
                        }
                        out.push_back(f::ListDiffItem{std::move(converted)});
                    } else if (const auto* del = std::get_if<ListDiffItem::Delete>(&item.v)) {
                        out.push_back(f::ListDiffItem{f::ListDiffItem::Delete{del->delete_}});
                    } else {
                        out.push_back(f::ListDiffItem{
                            f::ListDiffItem::Retain{std::get<ListDiffItem::Retain>(item.v).retain}});
                    }
                }
                return f::Diff{std::move(out)};
            },
            [](const Text& deltas) -> Result<f::Diff> {
                f::Diff::Text out;
                out.reserve(deltas.size());
                for (const TextDelta& d : deltas) {
                    out.push_back(d.to_kivo());
                }
                return f::Diff{std::move(out)};
            },
            [](const MapDelta& m) -> Result<f::Diff> {
                f::MapDelta out;
                for (const auto& [key, v] : m.updated) {
                    out.updated.emplace(key, v ? std::optional<f::ValueOrContainer>(v->to_facade())
                                               : std::nullopt);
                }
                return f::Diff{std::move(out)};
            },
            [](const Tree& items) -> Result<f::Diff> {
                kivo::TreeDiff out;
                out.items.reserve(items.size());
                for (const TreeDiffItem& item : items) {
                    auto converted = item.to_kivo();
                    if (!converted) {
                        return std::unexpected(converted.error());
                    }
                    out.items.push_back(std::move(*converted));
                }
                return f::Diff{f::TreeDiffHold(std::move(out))};
            },
            [](double increment) -> Result<f::Diff> { return f::Diff{increment}; },
            [](const Unknown&) -> Result<f::Diff> { return f::Diff{f::UnknownDiffTag{}}; },
        },
        v);
}

Result<std::optional<Diff>> DiffBatch::push(const ContainerID& cid, const Diff& diff) {
    std::lock_guard lock(mutex_);
    return guard([&]() -> Result<std::optional<Diff>> {
        auto converted = diff.to_facade();
        if (!converted) {
            return std::unexpected(converted.error());
        }
        if (auto pushed = batch_.push(cid.to_kivo(), std::move(*converted)); !pushed) {
            return std::optional<Diff>(Diff::from(pushed.error()));
        }
        return std::optional<Diff>();
    });
}

std::vector<ContainerIdAndDiff> DiffBatch::get_diff() const {
    std::lock_guard lock(mutex_);
    std::vector<ContainerIdAndDiff> out;
    out.reserve(batch_.order.size());
    for (const kivo::ContainerID& cid : batch_.order) {
        auto it = batch_.cid_to_events.find(cid);
        assert(it != batch_.cid_to_events.end() && "every container in the order has its diff");
        out.push_back(ContainerIdAndDiff{ContainerID::from(cid), Diff::from(it->second)});
    }
    return out;
}

kivo::facade::DiffBatch DiffBatch::to_facade() const {
    std::lock_guard lock(mutex_);
    return batch_;
}

} // namespace kivo::ffi
