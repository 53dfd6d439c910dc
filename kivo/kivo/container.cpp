#include "kivo/container.h"

#include "kivo-common/internal_error.h"
#include "kivo-common/log.h"

namespace kivo::facade {

namespace {

std::vector<KivoValue> list_elements(const KivoValue& shallow) {
    const auto* list = shallow.as_list();
    if (list == nullptr) {
        panic("a list's value is not a list");
    }
    return list->get();
}

std::optional<ValueOrContainer> wrap(std::optional<ValueOrHandler> v) {
    return v ? std::optional<ValueOrContainer>(ValueOrContainer::from_core(*v)) : std::nullopt;
}

} // namespace

// ---- map, lists ----

std::optional<ValueOrContainer> KivoMap::get(std::string_view key) const {
    return wrap(h_.get_(key));
}

std::vector<ValueOrContainer> KivoMap::values() const {
    std::vector<ValueOrContainer> out;
    for (const ValueOrHandler& v : h_.values()) {
        out.push_back(ValueOrContainer::from_core(v));
    }
    return out;
}

std::optional<ValueOrContainer> KivoList::get(std::size_t index) const {
    return wrap(h_.get_(index));
}

std::vector<KivoValue> KivoList::to_vec() const {
    return list_elements(h_.get_value());
}

std::expected<std::optional<ValueOrContainer>, KivoError> KivoMovableList::pop() const {
    auto popped = h_.pop_();
    if (!popped) {
        return std::unexpected(std::move(popped.error()));
    }
    return wrap(std::move(*popped));
}

std::optional<ValueOrContainer> KivoMovableList::get(std::size_t index) const {
    return wrap(h_.get_(index));
}

void KivoMovableList::log_internal_state() const {
    if (!log_enabled(LogLevel::Info)) {
        return;
    }
    log_record(LogLevel::Info, "kivo", "movable_list internal state: " + h_.log_internal_state());
}

std::vector<KivoValue> KivoMovableList::to_vec() const {
    return list_elements(h_.get_value());
}

// ---- text ----

std::expected<void, KivoError> KivoText::mark(std::size_t start, std::size_t end, std::string_view key,
                                              const KivoValue& value, PosType unit) const {
    // An attached text whose document cannot be edited refuses the mark
    // before its range is looked at.
    if (const BasicHandler* b = h_.basic()) {
        if (auto open = b->with_txn_raw([](Transaction&) { return std::expected<void, KivoError>(); });
            !open) {
            return open;
        }
    }
    if (start >= end) {
        return std::unexpected(KivoError(KivoError::ArgErr{"Start must be less than end"}));
    }
    const std::size_t len = h_.len_in(unit);
    if (end > len) {
        return std::unexpected(KivoError(KivoError::OutOfBound{
            end, len, std::string("Position: ") + __FILE__ + ":" + std::to_string(__LINE__)}));
    }
    // The handler marks event positions, which count Unicode scalar values.
    std::size_t from = start;
    std::size_t to = end;
    if (unit != PosType::Unicode && unit != PosType::Event) {
        auto a = h_.convert_pos(start, unit, PosType::Unicode);
        auto b = h_.convert_pos(end, unit, PosType::Unicode);
        if (!a || !b) {
            return std::unexpected(
                KivoError(KivoError::ArgErr{"The range does not lie on character boundaries"}));
        }
        from = *a;
        to = *b;
    }
    return h_.mark(from, to, key, value);
}

std::vector<TextDelta> KivoText::to_delta() const {
    const KivoValue value = h_.get_richtext_value();
    const auto* list = value.as_list();
    if (list == nullptr) {
        panic("a text's rich-text value is not a list");
    }
    std::vector<TextDelta> out;
    for (const KivoValue& segment : list->get()) {
        const auto* map = segment.as_map();
        if (map == nullptr) {
            continue;
        }
        TextDelta::Insert ins;
        if (const KivoValue* text = map->find("insert")) {
            if (const auto* s = text->as_string()) {
                ins.insert = std::string(s->as_str());
            }
        }
        if (const KivoValue* attrs = map->find("attributes")) {
            if (const auto* m = attrs->as_map()) {
                ins.attributes = m->get();
            }
        }
        out.push_back(TextDelta{std::move(ins)});
    }
    return out;
}

std::optional<PeerID> KivoText::get_editor_at_unicode_pos(std::size_t pos) const {
    auto cursor = h_.cursor_at_pos(pos, Side::Middle, false);
    if (!cursor || !cursor->id) {
        return std::nullopt;
    }
    return cursor->id->peer;
}

// ---- tree ----

namespace {

KivoError fractional_index_off() {
    return KivoError(KivoError::TreeError{KivoTreeError(KivoTreeError::FractionalIndexNotEnabled{})});
}

} // namespace

std::expected<void, KivoError> KivoTree::mov_before(TreeID target, TreeID before) const {
    if (!h_.is_fractional_index_enabled()) {
        return std::unexpected(fractional_index_off());
    }
    return h_.mov_before(target, before);
}

std::expected<void, KivoError> KivoTree::mov_after(TreeID target, TreeID after) const {
    if (!h_.is_fractional_index_enabled()) {
        return std::unexpected(fractional_index_off());
    }
    return h_.mov_after(target, after);
}

std::expected<KivoMap, KivoError> KivoTree::get_meta(TreeID target) const {
    auto meta = h_.get_meta(target);
    if (!meta) {
        return std::unexpected(std::move(meta.error()));
    }
    return KivoMap(std::move(*meta));
}

std::optional<std::string> KivoTree::fractional_index(TreeID target) const {
    if (!h_.is_attached()) {
        return std::nullopt;
    }
    auto key = h_.get_position_by_tree_id(target);
    return key ? std::optional<std::string>(key->to_string()) : std::nullopt;
}

std::vector<TreeNode> KivoTree::get_nodes(bool with_deleted) const {
    std::vector<TreeNodeInfo> infos = h_.get_nodes_under(TreeParentId::root());
    if (with_deleted) {
        std::vector<TreeNodeInfo> gone = h_.get_nodes_under(TreeParentId::deleted());
        infos.insert(infos.end(), std::make_move_iterator(gone.begin()), std::make_move_iterator(gone.end()));
    }
    std::vector<TreeNode> out;
    out.reserve(infos.size());
    for (TreeNodeInfo& n : infos) {
        out.push_back(TreeNode{n.id, n.parent, std::move(n.position), std::uint64_t(n.index)});
    }
    return out;
}

// ---- counter ----

double KivoCounter::get() const {
    const KivoValue v = handler.get_value();
    const double* d = v.as_double();
    if (d == nullptr) {
        panic("a counter's value is not a double");
    }
    return *d;
}

std::optional<KivoCounter> KivoCounter::get_attached() const {
    auto a = handler.get_attached();
    return a ? std::optional<KivoCounter>(KivoCounter(std::move(*a))) : std::nullopt;
}

Container KivoCounter::to_container() const {
    return Container(*this);
}

std::optional<KivoCounter> KivoCounter::try_from_container(const Container& c) {
    const KivoCounter* typed = c.as<KivoCounter>();
    return typed ? std::optional<KivoCounter>(*typed) : std::nullopt;
}

std::optional<KivoCounter> KivoCounter::from_handler(const Handler& h) {
    auto typed = CounterHandler::from_handler(h);
    return typed ? std::optional<KivoCounter>(KivoCounter(std::move(*typed))) : std::nullopt;
}

std::optional<KivoDoc> KivoCounter::doc() const {
    auto d = handler.doc();
    return d ? std::optional<KivoDoc>(KivoDoc(std::move(*d))) : std::nullopt;
}

std::ostream& operator<<(std::ostream& os, const KivoCounter& c) {
    return os << "KivoCounter { handler: " << c.handler.to_handler() << " }";
}

// ---- the kind-erased forms ----

Container Container::new_(ContainerType kind) {
    switch (kind.kind()) {
    case ContainerType::Kind::Text:
        return KivoText();
    case ContainerType::Kind::Map:
        return KivoMap();
    case ContainerType::Kind::List:
        return KivoList();
    case ContainerType::Kind::MovableList:
        return KivoMovableList();
    case ContainerType::Kind::Tree:
        return KivoTree();
    case ContainerType::Kind::Counter:
        return KivoCounter();
    default:
        panic("an unknown container kind has no detached form");
    }
}

Container Container::from_handler(const Handler& h) {
    return std::visit(
        [](const auto& typed) -> Container {
            using H = std::remove_cvref_t<decltype(typed)>;
            if constexpr (std::is_same_v<H, TextHandler>) {
                return KivoText(typed);
            } else if constexpr (std::is_same_v<H, MapHandler>) {
                return KivoMap(typed);
            } else if constexpr (std::is_same_v<H, ListHandler>) {
                return KivoList(typed);
            } else if constexpr (std::is_same_v<H, MovableListHandler>) {
                return KivoMovableList(typed);
            } else if constexpr (std::is_same_v<H, TreeHandler>) {
                return KivoTree(typed);
            } else if constexpr (std::is_same_v<H, CounterHandler>) {
                return KivoCounter(typed);
            } else {
                return KivoUnknown(typed);
            }
        },
        h.variant());
}

ContainerType Container::get_type() const {
    return to_handler().c_type();
}

Handler Container::to_handler() const {
    return std::visit([](const auto& c) { return c.to_handler(); }, v_);
}

ContainerID Container::id() const {
    return std::visit([](const auto& c) { return c.id(); }, v_);
}

bool Container::is_deleted() const {
    return std::visit([](const auto& c) { return c.is_deleted(); }, v_);
}

std::optional<KivoDoc> Container::doc() const {
    return std::visit([](const auto& c) { return c.doc(); }, v_);
}

std::optional<Container> Container::get_attached() const {
    return std::visit(
        [](const auto& c) -> std::optional<Container> {
            auto a = c.get_attached();
            return a ? std::optional<Container>(Container(std::move(*a))) : std::nullopt;
        },
        v_);
}

ValueOrContainer ValueOrContainer::from_core(const ValueOrHandler& v) {
    if (const Handler* h = v.as_handler()) {
        return Container::from_handler(*h);
    }
    return *v.as_value();
}

ValueOrHandler ValueOrContainer::to_core() const {
    if (const Container* c = as_container()) {
        return ValueOrHandler(c->to_handler());
    }
    return ValueOrHandler(*as_value());
}

KivoValue ValueOrContainer::get_deep_value() const {
    const Container* c = as_container();
    if (c == nullptr) {
        return *as_value();
    }
    return std::visit(
        [](const auto& typed) -> KivoValue {
            using C = std::remove_cvref_t<decltype(typed)>;
            if constexpr (std::is_same_v<C, KivoText>) {
                return KivoValue(typed.to_string());
            } else if constexpr (std::is_same_v<C, KivoTree>) {
                return typed.get_value();
            } else if constexpr (std::is_same_v<C, KivoCounter>) {
                return KivoValue(typed.get());
            } else if constexpr (std::is_same_v<C, KivoUnknown>) {
                return KivoValue();
            } else {
                return typed.get_deep_value();
            }
        },
        c->variant());
}

} // namespace kivo::facade
