#include "kivo-ffi/container.h"

#include "kivo-ffi/tree.h"

namespace kivo::ffi {

namespace {

std::vector<KivoValue> container_values(const std::vector<kivo::KivoValue>& values) {
    std::vector<KivoValue> out;
    out.reserve(values.size());
    for (const kivo::KivoValue& v : values) {
        out.push_back(KivoValue::from(v));
    }
    return out;
}

ValueOrContainerRef container_wrap(const std::optional<kivo::facade::ValueOrContainer>& v) {
    return v ? ValueOrContainer::from(*v) : nullptr;
}

std::shared_ptr<const Cursor> container_cursor(std::optional<kivo::Cursor> c) {
    return c ? Cursor::make(std::move(*c)) : nullptr;
}

std::string container_utf8(char32_t c) {
    std::string out;
    const auto cp = static_cast<std::uint32_t>(c);
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return out;
}

std::vector<TextDelta> container_deltas(const std::vector<kivo::TextDelta>& in) {
    std::vector<TextDelta> out;
    out.reserve(in.size());
    for (const kivo::TextDelta& d : in) {
        out.push_back(TextDelta::from(d));
    }
    return out;
}

// An engine call whose error is a KivoError and whose value needs no
// conversion, guarded.
template <class F>
auto container_call(F&& f) {
    return guard([&] { return lift(f()); });
}

} // namespace

// ---- map ----

Result<void> KivoMap::insert(std::string_view key, const KivoValueLike& v) const {
    // The caller's value is asked before any engine lock is taken.
    return container_call([&] {
        kivo::KivoValue value = v.as_kivo_value().to_kivo();
        return f_.insert(key, std::move(value));
    });
}

Result<void> KivoMap::delete_(std::string_view key) const {
    return container_call([&] { return f_.delete_(key); });
}

Result<void> KivoMap::clear() const {
    return container_call([&] { return f_.clear(); });
}

Result<ValueOrContainerRef> KivoMap::get(std::string_view key) const {
    return guard([&] { return container_wrap(f_.get(key)); });
}

Result<std::vector<std::string>> KivoMap::keys() const {
    return guard([&] {
        std::vector<std::string> out;
        for (const kivo::InternalString& k : f_.keys()) {
            out.push_back(k.to_string());
        }
        return out;
    });
}

Result<std::vector<ValueOrContainerRef>> KivoMap::values() const {
    return guard([&] {
        std::vector<ValueOrContainerRef> out;
        for (const kivo::facade::ValueOrContainer& v : f_.values()) {
            out.push_back(ValueOrContainer::from(v));
        }
        return out;
    });
}

Result<std::uint32_t> KivoMap::len() const {
    return guard([&] { return static_cast<std::uint32_t>(f_.len()); });
}

Result<bool> KivoMap::is_empty() const {
    return guard([&] { return f_.is_empty(); });
}

Result<std::optional<PeerID>> KivoMap::get_last_editor(std::string_view key) const {
    return guard([&] { return f_.get_last_editor(key); });
}

Result<std::shared_ptr<KivoList>> KivoMap::insert_list_container(std::string_view k,
                                                                 const KivoList& c) const {
    return insert_container(k, c);
}
Result<std::shared_ptr<KivoText>> KivoMap::insert_text_container(std::string_view k,
                                                                 const KivoText& c) const {
    return insert_container(k, c);
}
Result<std::shared_ptr<KivoTree>> KivoMap::insert_tree_container(std::string_view k,
                                                                 const KivoTree& c) const {
    return insert_container(k, c);
}
Result<std::shared_ptr<KivoMovableList>>
KivoMap::insert_movable_list_container(std::string_view k, const KivoMovableList& c) const {
    return insert_container(k, c);
}
Result<std::shared_ptr<KivoCounter>> KivoMap::insert_counter_container(std::string_view k,
                                                                       const KivoCounter& c) const {
    return insert_container(k, c);
}
Result<std::shared_ptr<KivoList>> KivoMap::get_or_create_list_container(std::string_view k,
                                                                        const KivoList& c) const {
    return get_or_create_container(k, c);
}
Result<std::shared_ptr<KivoText>> KivoMap::get_or_create_text_container(std::string_view k,
                                                                        const KivoText& c) const {
    return get_or_create_container(k, c);
}
Result<std::shared_ptr<KivoTree>> KivoMap::get_or_create_tree_container(std::string_view k,
                                                                        const KivoTree& c) const {
    return get_or_create_container(k, c);
}
Result<std::shared_ptr<KivoMovableList>>
KivoMap::get_or_create_movable_list_container(std::string_view k, const KivoMovableList& c) const {
    return get_or_create_container(k, c);
}
Result<std::shared_ptr<KivoCounter>> KivoMap::get_or_create_counter_container(std::string_view k,
                                                                              const KivoCounter& c) const {
    return get_or_create_container(k, c);
}

// ---- text ----

Result<void> KivoText::insert(std::uint32_t pos, std::string_view s) const {
    return container_call([&] { return f_.insert(pos, s); });
}
Result<void> KivoText::insert_utf8(std::uint32_t pos, std::string_view s) const {
    return container_call([&] { return f_.insert_utf8(pos, s); });
}
Result<void> KivoText::insert_utf16(std::uint32_t pos, std::string_view s) const {
    return container_call([&] { return f_.insert_utf16(pos, s); });
}
Result<void> KivoText::delete_(std::uint32_t pos, std::uint32_t len) const {
    return container_call([&] { return f_.delete_(pos, len); });
}
Result<void> KivoText::delete_utf8(std::uint32_t pos, std::uint32_t len) const {
    return container_call([&] { return f_.delete_utf8(pos, len); });
}
Result<void> KivoText::delete_utf16(std::uint32_t pos, std::uint32_t len) const {
    return container_call([&] { return f_.delete_utf16(pos, len); });
}
Result<std::string> KivoText::splice(std::uint32_t pos, std::uint32_t len, std::string_view s) const {
    return container_call([&] { return f_.splice(pos, len, s); });
}
Result<std::string> KivoText::splice_utf16(std::uint32_t pos, std::uint32_t len, std::string_view s) const {
    return container_call([&] { return f_.handler().splice(pos, len, s, PosType::Utf16); });
}
Result<void> KivoText::push_str(std::string_view s) const {
    return container_call([&] { return f_.push_str(s); });
}
Result<std::string> KivoText::slice(std::uint32_t start, std::uint32_t end) const {
    return container_call([&] { return f_.slice(start, end); });
}
Result<std::string> KivoText::slice_utf16(std::uint32_t start, std::uint32_t end) const {
    return container_call([&] { return f_.slice_utf16(start, end); });
}

Result<std::vector<TextDelta>> KivoText::slice_delta(std::uint32_t start, std::uint32_t end,
                                                     PosType pos_type) const {
    return guard([&]() -> Result<std::vector<TextDelta>> {
        auto d = f_.slice_delta(start, end, pos_type);
        if (!d) {
            return std::unexpected(Error::from(d.error()));
        }
        return container_deltas(*d);
    });
}

Result<std::string> KivoText::char_at(std::uint32_t pos) const {
    return guard([&]() -> Result<std::string> {
        auto c = f_.char_at(pos);
        if (!c) {
            return std::unexpected(Error::from(c.error()));
        }
        return container_utf8(*c);
    });
}

Result<std::uint32_t> KivoText::len_unicode() const {
    return guard([&] { return static_cast<std::uint32_t>(f_.len_unicode()); });
}
Result<std::uint32_t> KivoText::len_utf8() const {
    return guard([&] { return static_cast<std::uint32_t>(f_.len_utf8()); });
}
Result<std::uint32_t> KivoText::len_utf16() const {
    return guard([&] { return static_cast<std::uint32_t>(f_.len_utf16()); });
}
Result<bool> KivoText::is_empty() const {
    return guard([&] { return f_.is_empty(); });
}
Result<std::string> KivoText::to_string() const {
    return guard([&] { return f_.to_string(); });
}

Result<void> KivoText::update(std::string_view text, const UpdateOptions& options) const {
    return container_call([&] { return f_.update(text, {options.timeout_ms, options.use_refined_diff}); });
}

Result<void> KivoText::update_by_line(std::string_view text, const UpdateOptions& options) const {
    return container_call([&] {
        return f_.update_by_line(text, {options.timeout_ms, options.use_refined_diff});
    });
}

Result<void> KivoText::mark_in(std::uint32_t from, std::uint32_t to, std::string_view key,
                               const KivoValueLike& value, PosType unit) const {
    return container_call([&] {
        kivo::KivoValue v = value.as_kivo_value().to_kivo();
        return f_.mark(from, to, key, v, unit);
    });
}
Result<void> KivoText::mark(std::uint32_t from, std::uint32_t to, std::string_view key,
                            const KivoValueLike& value) const {
    return mark_in(from, to, key, value, PosType::Unicode);
}
Result<void> KivoText::mark_utf8(std::uint32_t from, std::uint32_t to, std::string_view key,
                                 const KivoValueLike& value) const {
    return mark_in(from, to, key, value, PosType::Bytes);
}
Result<void> KivoText::mark_utf16(std::uint32_t from, std::uint32_t to, std::string_view key,
                                  const KivoValueLike& value) const {
    return mark_in(from, to, key, value, PosType::Utf16);
}
Result<void> KivoText::unmark(std::uint32_t from, std::uint32_t to, std::string_view key) const {
    return container_call([&] { return f_.unmark(from, to, key); });
}
Result<void> KivoText::unmark_utf16(std::uint32_t from, std::uint32_t to, std::string_view key) const {
    return container_call([&] { return f_.unmark_utf16(from, to, key); });
}

Result<std::vector<TextDelta>> KivoText::to_delta() const {
    return guard([&] { return container_deltas(f_.to_delta()); });
}

Result<void> KivoText::apply_delta(const std::vector<TextDelta>& delta) const {
    std::vector<kivo::TextDelta> engine;
    engine.reserve(delta.size());
    for (const TextDelta& d : delta) {
        engine.push_back(d.to_kivo());
    }
    return container_call([&] { return f_.apply_delta(engine); });
}

Result<KivoValue> KivoText::get_richtext_value() const {
    return guard([&] { return KivoValue::from(f_.get_richtext_value()); });
}

Result<std::shared_ptr<const Cursor>> KivoText::get_cursor(std::uint32_t pos, Side side) const {
    return guard([&] { return container_cursor(f_.get_cursor(pos, side)); });
}

Result<std::optional<PeerID>> KivoText::get_editor_at_unicode_pos(std::uint32_t pos) const {
    return guard([&] { return f_.get_editor_at_unicode_pos(pos); });
}

Result<std::optional<std::uint32_t>> KivoText::convert_pos(std::uint32_t index, PosType from,
                                                           PosType to) const {
    return guard([&]() -> std::optional<std::uint32_t> {
        auto p = f_.convert_pos(index, from, to);
        return p ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*p)) : std::nullopt;
    });
}

// ---- list ----

Result<void> KivoList::insert(std::uint32_t pos, const KivoValueLike& v) const {
    return container_call([&] {
        kivo::KivoValue value = v.as_kivo_value().to_kivo();
        return f_.insert(pos, std::move(value));
    });
}
Result<void> KivoList::push(const KivoValueLike& v) const {
    return container_call([&] {
        kivo::KivoValue value = v.as_kivo_value().to_kivo();
        return f_.push(std::move(value));
    });
}
Result<void> KivoList::delete_(std::uint32_t pos, std::uint32_t len) const {
    return container_call([&] { return f_.delete_(pos, len); });
}
Result<void> KivoList::clear() const {
    return container_call([&] { return f_.clear(); });
}
Result<ValueOrContainerRef> KivoList::get(std::uint32_t index) const {
    return guard([&] { return container_wrap(f_.get(index)); });
}
Result<std::uint32_t> KivoList::len() const {
    return guard([&] { return static_cast<std::uint32_t>(f_.len()); });
}
Result<bool> KivoList::is_empty() const {
    return guard([&] { return f_.is_empty(); });
}
Result<std::optional<ID>> KivoList::get_id_at(std::uint32_t pos) const {
    return guard([&] { return f_.get_id_at(pos); });
}
Result<std::optional<KivoValue>> KivoList::pop() const {
    return guard([&]() -> Result<std::optional<KivoValue>> {
        auto popped = f_.pop();
        if (!popped) {
            return std::unexpected(Error::from(popped.error()));
        }
        if (!*popped) {
            return std::optional<KivoValue>();
        }
        return std::optional<KivoValue>(KivoValue::from(**popped));
    });
}
Result<std::vector<KivoValue>> KivoList::to_vec() const {
    return guard([&] { return container_values(f_.to_vec()); });
}
Result<ListTexts> KivoList::to_texts() const {
    return guard([&] {
        // Read in place: no value of the list is copied on the way.
        ListTexts out;
        std::uint32_t k = 0;
        f_.handler().for_each_value([&](const kivo::KivoValue& v) {
            if (const auto* text = v.as_string()) {
                out.bytes += text->as_str();
                out.ends.push_back(out.bytes.size());
                out.positions.push_back(k);
            }
            ++k;
        });
        out.len = k;
        return out;
    });
}
Result<std::vector<KivoValue>> KivoMovableList::to_vec() const {
    return guard([&] { return container_values(f_.to_vec()); });
}
Result<std::shared_ptr<const Cursor>> KivoList::get_cursor(std::uint32_t pos, Side side) const {
    return guard([&] { return container_cursor(f_.get_cursor(pos, side)); });
}

// ---- movable list ----

Result<void> KivoMovableList::insert(std::uint32_t pos, const KivoValueLike& v) const {
    return container_call([&] {
        kivo::KivoValue value = v.as_kivo_value().to_kivo();
        return f_.insert(pos, std::move(value));
    });
}
Result<void> KivoMovableList::push(const KivoValueLike& v) const {
    return container_call([&] {
        kivo::KivoValue value = v.as_kivo_value().to_kivo();
        return f_.push(std::move(value));
    });
}
Result<void> KivoMovableList::set(std::uint32_t pos, const KivoValueLike& v) const {
    return container_call([&] {
        kivo::KivoValue value = v.as_kivo_value().to_kivo();
        return f_.set(pos, std::move(value));
    });
}
Result<void> KivoMovableList::delete_(std::uint32_t pos, std::uint32_t len) const {
    return container_call([&] { return f_.delete_(pos, len); });
}
Result<void> KivoMovableList::clear() const {
    return container_call([&] { return f_.clear(); });
}
Result<void> KivoMovableList::mov(std::uint32_t from, std::uint32_t to) const {
    return container_call([&] { return f_.mov(from, to); });
}
Result<ValueOrContainerRef> KivoMovableList::pop() const {
    return guard([&]() -> Result<ValueOrContainerRef> {
        auto popped = f_.pop();
        if (!popped) {
            return std::unexpected(Error::from(popped.error()));
        }
        return container_wrap(*popped);
    });
}
Result<ValueOrContainerRef> KivoMovableList::get(std::uint32_t index) const {
    return guard([&] { return container_wrap(f_.get(index)); });
}
Result<std::uint32_t> KivoMovableList::len() const {
    return guard([&] { return static_cast<std::uint32_t>(f_.len()); });
}
Result<bool> KivoMovableList::is_empty() const {
    return guard([&] { return f_.is_empty(); });
}
Result<std::shared_ptr<const Cursor>> KivoMovableList::get_cursor(std::uint32_t pos, Side side) const {
    return guard([&] { return container_cursor(f_.get_cursor(pos, side)); });
}
Result<std::optional<PeerID>> KivoMovableList::get_creator_at(std::uint32_t pos) const {
    return guard([&] { return f_.get_creator_at(pos); });
}
Result<std::optional<PeerID>> KivoMovableList::get_last_mover_at(std::uint32_t pos) const {
    return guard([&] { return f_.get_last_mover_at(pos); });
}
Result<std::optional<PeerID>> KivoMovableList::get_last_editor_at(std::uint32_t pos) const {
    return guard([&] { return f_.get_last_editor_at(pos); });
}

// ---- counter ----

Result<void> KivoCounter::increment(double value) const {
    return container_call([&] { return f_.increment(value); });
}
Result<void> KivoCounter::decrement(double value) const {
    return container_call([&] { return f_.decrement(value); });
}
Result<double> KivoCounter::get() const {
    return guard([&] { return f_.get(); });
}

// ---- value or container ----

std::shared_ptr<ValueOrContainer> ValueOrContainer::from(const kivo::facade::ValueOrContainer& v) {
    if (const kivo::KivoValue* value = v.as_value()) {
        return std::make_shared<ValueOrContainer>(KivoValue::from(*value));
    }
    return std::make_shared<ValueOrContainer>(*v.as_container());
}

std::shared_ptr<ValueOrContainer> ValueOrContainer::from(const kivo::ValueOrHandler& v) {
    return from(kivo::facade::ValueOrContainer::from_core(v));
}

kivo::facade::ValueOrContainer ValueOrContainer::to_facade() const {
    if (const auto* v = std::get_if<KivoValue>(&v_)) {
        return kivo::facade::ValueOrContainer(v->to_kivo());
    }
    return kivo::facade::ValueOrContainer(std::get<kivo::facade::Container>(v_));
}

std::optional<KivoValue> ValueOrContainer::as_value() const {
    const auto* v = std::get_if<KivoValue>(&v_);
    return v ? std::optional<KivoValue>(*v) : std::nullopt;
}

std::optional<ContainerType> ValueOrContainer::container_type() const {
    const auto* c = as_container();
    return c ? std::optional<ContainerType>(c->get_type()) : std::nullopt;
}

std::optional<ContainerID> ValueOrContainer::container_id() const {
    const auto* c = as_container();
    return c ? std::optional<ContainerID>(ContainerID::from(c->id())) : std::nullopt;
}

namespace {
template <class H>
std::shared_ptr<H> container_typed(const kivo::facade::Container* c) {
    if (c == nullptr) {
        return nullptr;
    }
    const auto* typed = c->as<typename H::Facade>();
    return typed ? std::make_shared<H>(*typed) : nullptr;
}
} // namespace

std::shared_ptr<KivoMap> ValueOrContainer::as_map() const {
    return container_typed<KivoMap>(as_container());
}
std::shared_ptr<KivoList> ValueOrContainer::as_list() const {
    return container_typed<KivoList>(as_container());
}
std::shared_ptr<KivoText> ValueOrContainer::as_text() const {
    return container_typed<KivoText>(as_container());
}
std::shared_ptr<KivoTree> ValueOrContainer::as_tree() const {
    return container_typed<KivoTree>(as_container());
}
std::shared_ptr<KivoMovableList> ValueOrContainer::as_movable_list() const {
    return container_typed<KivoMovableList>(as_container());
}
std::shared_ptr<KivoCounter> ValueOrContainer::as_counter() const {
    return container_typed<KivoCounter>(as_container());
}
std::shared_ptr<KivoUnknown> ValueOrContainer::as_unknown() const {
    const auto* c = as_container();
    const auto* typed = c ? c->as<kivo::facade::KivoUnknown>() : nullptr;
    return typed ? std::make_shared<KivoUnknown>(*typed) : nullptr;
}

} // namespace kivo::ffi
