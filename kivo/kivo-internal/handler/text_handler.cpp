#include "kivo-internal/handler/text_handler.h"

#include "kivo-common/internal_error.h"
#include "kivo-common/leb128.h"
#include "kivo-internal/handler/attach_scope.h"
#include "kivo-internal/handler/handler_state.h"
#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/richtext/config.h"
#include "kivo-internal/state/container_state.h"
#include "kivo-internal/state/richtext_state.h"
#include "kivo-internal/utils/string_slice.h"
#include "kivo-internal/value.h"

#include <shared_mutex>
#include <source_location>

namespace kivo {

namespace {

KivoError text_out_of_bound(std::size_t pos, std::size_t len,
                            std::source_location where = std::source_location::current()) {
    return KivoError(KivoError::OutOfBound{
        pos, len, std::string("Position: ") + where.file_name() + ":" + std::to_string(where.line())});
}

KivoError inside_code_point(std::size_t pos, PosType unit) {
    if (unit == PosType::Bytes) {
        return KivoError(KivoError::UTF8InUnicodeCodePoint{pos});
    }
    return KivoError(KivoError::UTF16InUnicodeCodePoint{pos});
}

KivoError detached_misuse() {
    return KivoError(KivoError::MisuseDetachedContainer{"inner_state"});
}

KivoError invalid_utf8_text() {
    return KivoError(KivoError::ArgErr{"the inserted text is not valid UTF-8"});
}

// `pos` + `len` lies beyond `bound` (without overflowing).
bool range_beyond(std::size_t pos, std::size_t len, std::uint64_t bound) {
    return len > bound || pos > bound - len;
}

// A Unicode position for reading: a bytes or UTF-16 position inside a
// character counts as the start of that character.
std::uint64_t unicode_pos_for_read(const RichtextState& rope, std::uint64_t pos, PosType unit) {
    if (unit == PosType::Unicode || unit == PosType::Event || pos == 0) {
        return pos;
    }
    if (pos >= rope.len(unit)) {
        return rope.len_unicode();
    }
    return rope.index_to_event_index(pos, unit);
}

// The attributes a reader sees: a style whose value in force is Null was
// removed, so the text does not carry it. None without any.
std::optional<KivoMapValue::Map> delta_attributes_of(const StyleMeta& meta) {
    KivoMapValue::Map out;
    for (const auto& [key, item] : meta.styles) {
        if (!item.value.is_null()) {
            out.emplace(key, item.value);
        }
    }
    if (out.empty()) {
        return std::nullopt;
    }
    return out;
}

// The whole-text updates edit through the automatic forms.
class TextHandlerUpdateTarget final : public TextUpdateTarget {
public:
    explicit TextHandlerUpdateTarget(const TextHandler& text) : text_(text) {}
    std::string to_string() const override { return text_.to_string(); }
    std::expected<void, KivoError> insert(std::size_t pos, std::string_view text, PosType pos_type) override {
        return text_.insert(pos, text, pos_type);
    }
    std::expected<void, KivoError> delete_(std::size_t pos, std::size_t len, PosType pos_type) override {
        return text_.delete_(pos, len, pos_type);
    }

private:
    const TextHandler& text_;
};

// What one delta asks to lay over one range once its text is in place.
struct PendingMark {
    std::size_t start = 0;
    std::size_t end = 0;
    std::vector<StyleOverride> styles;
};

} // namespace

namespace text_pos {

std::optional<std::uint64_t> exact_unicode_pos(const RichtextState& rope, std::uint64_t pos, PosType unit) {
    switch (unit) {
    case PosType::Unicode:
    case PosType::Event:
        return pos;
    case PosType::Entity:
        return rope.entity_index_to_event_index(pos);
    case PosType::Bytes:
    case PosType::Utf16:
        break;
    }
    if (pos == 0) {
        return 0;
    }
    if (pos >= rope.len(unit)) {
        return rope.len_unicode();
    }
    const auto q = rope.query_by(unit, pos);
    if (!q) {
        return std::nullopt;
    }
    // The descent rounds down to the character holding the position.
    if (rope.cursor_to_index(q->cursor, unit) != pos) {
        return std::nullopt;
    }
    return rope.cursor_to_index(q->cursor, PosType::Unicode);
}

std::uint64_t unicode_to_unit(const RichtextState& rope, std::uint64_t pos, PosType unit) {
    if (unit == PosType::Unicode || unit == PosType::Event || pos == 0) {
        return pos;
    }
    if (pos >= rope.len_unicode()) {
        return rope.len(unit);
    }
    const auto q = rope.query_by(PosType::Unicode, pos);
    return q ? rope.cursor_to_index(q->cursor, unit) : 0;
}

std::vector<TextDelta> delta_of(const RichtextState& rope) {
    std::vector<TextDelta> out;
    for (const StyledText& piece : rope.iter()) {
        std::optional<KivoMapValue::Map> attrs = delta_attributes_of(piece.meta);
        if (!out.empty()) {
            if (auto* last = std::get_if<TextDelta::Insert>(&out.back().v);
                last != nullptr && last->attributes == attrs) {
                last->insert += piece.text.as_str();
                continue;
            }
        }
        out.push_back(TextDelta{TextDelta::Insert{std::string(piece.text.as_str()), std::move(attrs)}});
    }
    return out;
}

} // namespace text_pos

// ---- construction and the common handler interface ----------------------

TextHandler TextHandler::in_doc(const KivoDoc& doc, const ContainerID& id) {
    if (id.container_type() != ContainerType::Text) {
        panic("a text handler for a container of another kind");
    }
    return TextHandler(BasicHandler::new_in(id, doc));
}

Handler TextHandler::to_handler() const {
    return Handler(*this);
}

std::optional<TextHandler> TextHandler::from_handler(const Handler& h) {
    if (const TextHandler* t = h.as_text()) {
        return *t;
    }
    return std::nullopt;
}

KivoValue TextHandler::get_value() const {
    if (const BasicHandler* b = basic()) {
        return b->get_value();
    }
    return KivoValue(to_string());
}

template <class F>
decltype(auto) TextHandler::with_state(F&& f) const {
    return with_state_of<state::RichtextState>(*basic(), std::forward<F>(f));
}

template <class F>
decltype(auto) TextHandler::with_detached(F&& f) const {
    const auto& handle = inner_.detached();
    std::lock_guard lock(handle->mutex);
    return f(handle->value);
}

namespace {

std::expected<void, KivoError> apply_text_op(const BasicHandler& b, Transaction& txn, RawOpContent content,
                                             EventHint hint) {
    return txn.apply_local_op(b.inner(), b.container_idx(), std::move(content), std::move(hint));
}

} // namespace

std::expected<TextHandler, KivoError> TextHandler::attach(Transaction& txn, const BasicHandler& parent,
                                                          const ContainerID& id) const {
    AttachScope scope(txn, id);
    const TextHandler made(BasicHandler::new_in(id, parent.doc()));
    if (auto r = made.apply_delta_with_txn(txn, get_delta()); !r) {
        return std::unexpected(std::move(r.error()));
    }
    if (const auto& handle = inner_.detached()) {
        std::lock_guard lock(handle->mutex);
        handle->attached = *made.basic();
    }
    return made;
}

// ---- plain edits ------------------------------------------------------------

std::expected<void, KivoError> TextHandler::insert(std::size_t pos, std::string_view s,
                                                   PosType pos_type) const {
    if (basic() != nullptr) {
        return basic()->with_txn([&](Transaction& txn) { return insert_with_txn(txn, pos, s, pos_type); });
    }
    return with_detached([&](DetachedText& d) -> std::expected<void, KivoError> {
        if (s.empty()) {
            return {};
        }
        RichtextState& rope = d.rope;
        const std::uint64_t len = rope.len(pos_type);
        if (pos > len) {
            return std::unexpected(text_out_of_bound(pos, std::size_t(len)));
        }
        if (!is_valid_utf8(s)) {
            return std::unexpected(invalid_utf8_text());
        }
        std::uint64_t entity = pos;
        if (pos_type != PosType::Entity) {
            const auto u = text_pos::exact_unicode_pos(rope, pos, pos_type);
            if (!u) {
                return std::unexpected(inside_code_point(pos, pos_type));
            }
            entity = rope.text_insert_position(*u, PosType::Unicode).entity_index;
        }
        (void)rope.insert_text_at_entity(entity, BytesSlice::from_bytes(s),
                                         IdFull(PEER_ID_MAX, d.next_counter, Lamport(d.next_counter)));
        d.next_counter += Counter(utf8::count_chars(s));
        return {};
    });
}

std::expected<void, KivoError> TextHandler::insert_with_txn(Transaction& txn, std::size_t pos,
                                                            std::string_view s, PosType pos_type) const {
    auto r = insert_styled_with_txn(txn, pos, s, std::nullopt, pos_type);
    if (!r) {
        return std::unexpected(std::move(r.error()));
    }
    return {};
}

std::expected<std::vector<StyleOverride>, KivoError>
TextHandler::insert_styled_with_txn(Transaction& txn, std::size_t pos, std::string_view s,
                                    const std::optional<KivoMapValue::Map>& attributes,
                                    PosType pos_type) const {
    if (s.empty()) {
        return std::vector<StyleOverride>{};
    }
    if (basic() == nullptr) {
        if (const std::size_t len = len_in(pos_type); pos_type != PosType::Entity && pos > len) {
            return std::unexpected(text_out_of_bound(pos, len));
        }
        return std::unexpected(detached_misuse());
    }
    if (!is_valid_utf8(s)) {
        return std::unexpected(invalid_utf8_text());
    }
    struct Point {
        std::uint64_t entity = 0;
        std::uint64_t event = 0;
        StyleMeta styles;
    };
    auto point = with_state([&](state::RichtextState& text) -> std::expected<Point, KivoError> {
        RichtextState& rope = text.rope();
        // An entity position is checked too: the rope cannot take text
        // beyond its end.
        const std::uint64_t len = rope.len(pos_type);
        if (pos > len) {
            return std::unexpected(text_out_of_bound(pos, std::size_t(len)));
        }
        Point p;
        if (pos_type == PosType::Entity) {
            p.entity = pos;
            p.event = rope.entity_index_to_event_index(pos);
        } else {
            const auto u = text_pos::exact_unicode_pos(rope, pos, pos_type);
            if (!u) {
                return std::unexpected(inside_code_point(pos, pos_type));
            }
            p.entity = rope.text_insert_position(*u, PosType::Unicode).entity_index;
            p.event = *u;
        }
        if (rope.is_empty() && p.entity != 0) {
            panic("text inserted into an empty text at entity " + std::to_string(p.entity));
        }
        p.styles = rope.styles_for_insert(p.entity);
        return p;
    });
    if (!point) {
        return std::unexpected(std::move(point.error()));
    }

    std::vector<StyleOverride> overrides;
    if (attributes) {
        for (const auto& [key, item] : point->styles.styles) {
            auto it = attributes->find(key);
            if (it == attributes->end()) {
                overrides.emplace_back(InternalString(key), KivoValue());
            } else if (!(it->second == item.value)) {
                overrides.emplace_back(InternalString(key), it->second);
            }
        }
        for (const auto& [key, value] : *attributes) {
            if (!point->styles.styles.contains(key)) {
                overrides.emplace_back(InternalString(key), value);
            }
        }
    }

    const auto n = std::uint32_t(utf8::count_chars(s));
    auto r = apply_text_op(
        *basic(), txn, RawOpContent(ListOp(ListOp::Insert{ListSlice::from_borrowed_str(s), point->entity})),
        EventHint(EventHint::InsertText{std::uint32_t(point->event), n, n, std::move(point->styles)}));
    if (!r) {
        return std::unexpected(std::move(r.error()));
    }
    return overrides;
}

std::expected<void, KivoError> TextHandler::delete_(std::size_t pos, std::size_t len,
                                                    PosType pos_type) const {
    if (basic() != nullptr) {
        return basic()->with_txn([&](Transaction& txn) { return delete_with_txn(txn, pos, len, pos_type); });
    }
    return with_detached([&](DetachedText& d) -> std::expected<void, KivoError> {
        RichtextState& rope = d.rope;
        if (len == 0 || rope.is_empty() || range_beyond(pos, len, rope.len(pos_type))) {
            return {};
        }
        const auto start = text_pos::exact_unicode_pos(rope, pos, pos_type);
        if (!start) {
            return std::unexpected(inside_code_point(pos, pos_type));
        }
        const auto end = text_pos::exact_unicode_pos(rope, pos + len, pos_type);
        if (!end) {
            return std::unexpected(inside_code_point(pos + len, pos_type));
        }
        const std::vector<TextEntityRange> runs =
            rope.text_entity_ranges(*start, *end - *start, PosType::Unicode);
        for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
            (void)rope.drain_by_entity_index(it->entity_start, it->entity_end - it->entity_start);
        }
        return {};
    });
}

std::expected<void, KivoError> TextHandler::delete_with_txn(Transaction& txn, std::size_t pos,
                                                            std::size_t len, PosType pos_type) const {
    if (len == 0) {
        return {};
    }
    if (basic() == nullptr) {
        if (range_beyond(pos, len, len_in(pos_type))) {
            return std::unexpected(text_out_of_bound(pos + len, len_in(PosType::Event)));
        }
        return std::unexpected(detached_misuse());
    }
    struct Runs {
        std::uint64_t end = 0;
        std::vector<TextEntityRange> runs;
    };
    auto found = with_state([&](state::RichtextState& text) -> std::expected<Runs, KivoError> {
        RichtextState& rope = text.rope();
        if (range_beyond(pos, len, rope.len(pos_type))) {
            return std::unexpected(text_out_of_bound(pos + len, std::size_t(rope.len_event())));
        }
        const auto start = text_pos::exact_unicode_pos(rope, pos, pos_type);
        if (!start) {
            return std::unexpected(inside_code_point(pos, pos_type));
        }
        const auto end = text_pos::exact_unicode_pos(rope, pos + len, pos_type);
        if (!end) {
            return std::unexpected(inside_code_point(pos + len, pos_type));
        }
        return Runs{*end, rope.text_entity_ranges(*start, *end - *start, PosType::Unicode)};
    });
    if (!found) {
        return std::unexpected(std::move(found.error()));
    }
    // Last run first: the entity positions of the earlier runs stay valid.
    std::uint64_t event = found->end;
    for (auto it = found->runs.rbegin(); it != found->runs.rend(); ++it) {
        event -= it->event_len;
        const auto entity_len = std::int64_t(it->entity_end - it->entity_start);
        auto r = apply_text_op(
            *basic(), txn, RawOpContent(ListOp::new_del(it->id, std::int64_t(it->entity_start), entity_len)),
            EventHint(EventHint::DeleteText{DeleteSpan{std::int64_t(event), std::int64_t(it->event_len)},
                                            std::size_t(it->event_len)}));
        if (!r) {
            return r;
        }
    }
    return {};
}

std::expected<std::string, KivoError> TextHandler::splice(std::size_t pos, std::size_t len,
                                                          std::string_view s, PosType pos_type) const {
    if (range_beyond(pos, len, SIZE_MAX)) {
        return std::unexpected(text_out_of_bound(SIZE_MAX, len_in(pos_type)));
    }
    auto removed = slice(pos, pos + len, pos_type);
    if (!removed) {
        return removed;
    }
    if (auto r = delete_(pos, len, pos_type); !r) {
        return std::unexpected(std::move(r.error()));
    }
    if (auto r = insert(pos, s, pos_type); !r) {
        return std::unexpected(std::move(r.error()));
    }
    return removed;
}

std::expected<void, KivoError> TextHandler::splice_utf8(std::size_t pos, std::size_t len,
                                                        std::string_view s) const {
    if (auto r = delete_(pos, len, PosType::Bytes); !r) {
        return r;
    }
    return insert(pos, s, PosType::Bytes);
}

std::expected<void, KivoError> TextHandler::splice_utf16(std::size_t pos, std::size_t len,
                                                         std::string_view s) const {
    if (auto r = delete_(pos, len, PosType::Utf16); !r) {
        return r;
    }
    return insert(pos, s, PosType::Utf16);
}

std::expected<void, KivoError> TextHandler::push_str(std::string_view s) const {
    return insert(len_utf8(), s, PosType::Bytes);
}

std::expected<void, KivoError> TextHandler::clear() const {
    if (basic() == nullptr) {
        return delete_(0, len_unicode(), PosType::Unicode);
    }
    return basic()->with_txn([&](Transaction& txn) {
        const std::size_t len = len_unicode();
        return delete_with_txn(txn, 0, len, PosType::Unicode);
    });
}

// ---- reads ------------------------------------------------------------------

std::size_t TextHandler::len_in(PosType pos_type) const {
    if (basic() != nullptr) {
        return with_state([&](state::RichtextState& text) { return std::size_t(text.rope().len(pos_type)); });
    }
    return with_detached([&](DetachedText& d) { return std::size_t(d.rope.len(pos_type)); });
}

bool TextHandler::is_empty() const {
    if (basic() != nullptr) {
        return with_state([](state::RichtextState& text) { return text.is_state_empty(); });
    }
    return with_detached([](DetachedText& d) { return d.rope.len_entity() == 0; });
}

namespace {

std::expected<char32_t, KivoError> char_at_in(const RichtextState& rope, std::size_t pos, PosType pos_type) {
    const std::uint64_t len = rope.len(pos_type);
    if (pos >= len) {
        return std::unexpected(text_out_of_bound(pos, std::size_t(len)));
    }
    const std::uint64_t u = pos_type == PosType::Entity ? rope.entity_index_to_event_index(pos)
                                                        : unicode_pos_for_read(rope, pos, pos_type);
    const auto c = rope.char_at_unicode(u);
    if (!c) {
        return std::unexpected(text_out_of_bound(pos, std::size_t(len)));
    }
    return *c;
}

std::expected<std::string, KivoError> slice_in(const RichtextState& rope, std::size_t start, std::size_t end,
                                               PosType pos_type) {
    if (end < start) {
        return std::unexpected(KivoError(KivoError::EndIndexLessThanStartIndex{start, end}));
    }
    if (start == end) {
        return std::string();
    }
    const std::uint64_t len = rope.len(pos_type);
    if (end > len) {
        return std::unexpected(text_out_of_bound(end, std::size_t(len)));
    }
    const auto to_unicode = [&](std::size_t p) {
        return pos_type == PosType::Entity ? rope.entity_index_to_event_index(p)
                                           : unicode_pos_for_read(rope, p, pos_type);
    };
    const std::uint64_t s = to_unicode(start);
    const std::uint64_t e = to_unicode(end);
    return rope.slice_text_by_event(s, e > s ? e - s : 0);
}

} // namespace

std::expected<char32_t, KivoError> TextHandler::char_at(std::size_t pos, PosType pos_type) const {
    if (basic() != nullptr) {
        return with_state([&](state::RichtextState& text) { return char_at_in(text.rope(), pos, pos_type); });
    }
    return with_detached([&](DetachedText& d) { return char_at_in(d.rope, pos, pos_type); });
}

std::expected<std::string, KivoError> TextHandler::slice(std::size_t start, std::size_t end,
                                                         PosType pos_type) const {
    if (basic() != nullptr) {
        return with_state(
            [&](state::RichtextState& text) { return slice_in(text.rope(), start, end, pos_type); });
    }
    return with_detached([&](DetachedText& d) { return slice_in(d.rope, start, end, pos_type); });
}

std::string TextHandler::to_string() const {
    if (basic() != nullptr) {
        return with_state([](state::RichtextState& text) { return text.rope().to_string(); });
    }
    return with_detached([](DetachedText& d) { return d.rope.to_string(); });
}

std::optional<std::size_t> TextHandler::convert_pos(std::size_t index, PosType from, PosType to) const {
    if (from == to) {
        return index;
    }
    if (from == PosType::Entity || to == PosType::Entity) {
        return std::nullopt;
    }
    const auto convert = [&](const RichtextState& rope) -> std::optional<std::size_t> {
        if (index > rope.len(from)) {
            return std::nullopt;
        }
        const std::uint64_t u = unicode_pos_for_read(rope, index, from);
        return std::size_t(text_pos::unicode_to_unit(rope, u, to));
    };
    if (basic() != nullptr) {
        return with_state([&](state::RichtextState& text) { return convert(text.rope()); });
    }
    return with_detached([&](DetachedText& d) { return convert(d.rope); });
}

std::optional<Cursor> TextHandler::cursor_at_pos(std::size_t pos, Side side, bool use_event_index) const {
    if (basic() == nullptr) {
        return std::nullopt;
    }
    const auto [id, len] = with_state([&](state::RichtextState& text) {
        RichtextState& rope = text.rope();
        return std::pair{rope.char_id_at(pos, use_event_index ? PosType::Event : PosType::Unicode),
                         std::size_t(rope.len_unicode())};
    });
    if (len == 0) {
        return Cursor{std::nullopt, basic()->id(), side == Side::Middle ? Side::Left : side, 0};
    }
    if (pos >= len) {
        return Cursor{std::nullopt, basic()->id(), Side::Right, len};
    }
    if (id) {
        return Cursor{*id, basic()->id(), side, pos};
    }
    return std::nullopt;
}

std::size_t TextHandler::event_index_of_entity(std::size_t entity) const {
    if (basic() != nullptr) {
        return with_state([&](state::RichtextState& text) {
            return std::size_t(text.entity_index_to_event_index(entity));
        });
    }
    return with_detached(
        [&](DetachedText& d) { return std::size_t(d.rope.entity_index_to_event_index(entity)); });
}

std::optional<std::uint64_t> TextHandler::version_id() const {
    if (basic() == nullptr) {
        return std::nullopt;
    }
    return with_state([](state::RichtextState& text) { return text.version_id(); });
}

void TextHandler::check() const {
    if (basic() != nullptr) {
        with_state([](state::RichtextState&) {});
        return;
    }
    with_detached([](DetachedText&) {});
}

// ---- styles and deltas ------------------------------------------------------

namespace {

// The flag of a mark with `value` (Null removes the style), or
// StyleConfigMissing.
std::expected<TextStyleInfo, KivoError> style_flag(const StyleConfigMap& config, const InternalString& key,
                                                   const KivoValue& value) {
    const auto flag = value.is_null() ? config.get_style_flag_for_unmark(key.as_str())
                                      : config.get_style_flag(key.as_str());
    if (!flag) {
        return std::unexpected(KivoError(KivoError::StyleConfigMissing{key}));
    }
    return *flag;
}

// Where a mark of [start, end) goes, or none when it would change nothing.
std::optional<std::pair<std::uint64_t, std::uint64_t>> mark_range(RichtextState& rope, std::size_t start,
                                                                  std::size_t end, const InternalString& key,
                                                                  const KivoValue& value) {
    auto [range, styles] = rope.get_entity_range_and_text_styles_at_range(start, end, PosType::Event);
    if (styles && styles->has_key_value(key.as_str(), value)) {
        return std::nullopt;
    }
    if (value.is_null() && !rope.range_has_style_key(range.first, range.second, key)) {
        return std::nullopt;
    }
    return range;
}

} // namespace

std::expected<void, KivoError> TextHandler::mark(std::size_t start, std::size_t end, std::string_view key,
                                                 const KivoValue& value) const {
    const InternalString k(key);
    if (basic() != nullptr) {
        return basic()->with_txn([&](Transaction& txn) { return mark_with_txn(txn, start, end, k, value); });
    }
    if (start >= end) {
        return std::unexpected(KivoError(KivoError::ArgErr{"Start must be less than end"}));
    }
    return with_detached([&](DetachedText& d) -> std::expected<void, KivoError> {
        RichtextState& rope = d.rope;
        if (const std::uint64_t len = rope.len_unicode(); end > len) {
            return std::unexpected(text_out_of_bound(end, std::size_t(len)));
        }
        const auto range = mark_range(rope, start, end, k, value);
        if (!range) {
            return {};
        }
        // A detached text has no document configuration to ask: every key
        // marks with the expand-after flag. Attaching writes the marks
        // again, and the document's configuration decides then.
        const TextStyleInfo flag = TextStyleInfo::from_expand(ExpandType::After);
        auto style = std::make_shared<const StyleOp>(
            StyleOp{Lamport(d.next_counter), PEER_ID_MAX, d.next_counter, k, value, flag});
        d.next_counter += 1;
        rope.mark_with_entity_index(range->first, range->second, style);
        return {};
    });
}

std::expected<void, KivoError> TextHandler::mark_with_txn(Transaction& txn, std::size_t start,
                                                          std::size_t end, const InternalString& key,
                                                          const KivoValue& value) const {
    if (start >= end) {
        return std::unexpected(KivoError(KivoError::ArgErr{"Start must be less than end"}));
    }
    if (basic() == nullptr) {
        return std::unexpected(detached_misuse());
    }
    struct Planned {
        std::uint64_t entity_start = 0;
        std::uint64_t entity_end = 0;
        TextStyleInfo flag;
    };
    const KivoDoc doc = basic()->doc();
    auto planned =
        with_state([&](state::RichtextState& text) -> std::expected<std::optional<Planned>, KivoError> {
            RichtextState& rope = text.rope();
            if (const std::uint64_t len = rope.len_unicode(); end > len) {
                return std::unexpected(text_out_of_bound(end, std::size_t(len)));
            }
            const auto range = mark_range(rope, start, end, key, value);
            if (!range) {
                return std::optional<Planned>();
            }
            const Configure& config = doc.config();
            std::shared_lock lock(*config.text_style_lock);
            const auto flag = style_flag(*config.text_style_config, key, value);
            if (!flag) {
                return std::unexpected(flag.error());
            }
            return std::optional<Planned>(Planned{range->first, range->second, *flag});
        });
    if (!planned) {
        return std::unexpected(std::move(planned.error()));
    }
    if (!*planned) {
        return {};
    }
    const Planned& p = **planned;
    if (auto r = apply_text_op(
            *basic(), txn,
            RawOpContent(ListOp(ListOp::StyleStart{std::uint32_t(p.entity_start), std::uint32_t(p.entity_end),
                                                   key, value, p.flag.to_byte()})),
            EventHint(EventHint::Mark{std::uint32_t(start), std::uint32_t(end), key, value}));
        !r) {
        return r;
    }
    return apply_text_op(*basic(), txn, RawOpContent(ListOp(ListOp::StyleEnd{})),
                         EventHint(EventHint::MarkEnd{}));
}

std::vector<TextDelta> TextHandler::get_delta() const {
    if (basic() != nullptr) {
        return with_state([](state::RichtextState& text) { return text_pos::delta_of(text.rope()); });
    }
    return with_detached([](DetachedText& d) { return text_pos::delta_of(d.rope); });
}

std::expected<std::vector<TextDelta>, KivoError> TextHandler::slice_delta(std::size_t start, std::size_t end,
                                                                          PosType pos_type) const {
    const auto read = [&](const RichtextState& rope) -> std::expected<std::vector<TextDelta>, KivoError> {
        auto items = rope.delta_of_range(start, end, pos_type);
        if (!items) {
            return std::unexpected(std::move(items.error()));
        }
        std::vector<TextDelta> out;
        out.reserve(items->size());
        for (RichtextDeltaItem& item : *items) {
            out.push_back(TextDelta{TextDelta::Insert{std::move(item.text), delta_attributes_of(item.meta)}});
        }
        return out;
    };
    if (basic() != nullptr) {
        return with_state([&](state::RichtextState& text) { return read(text.rope()); });
    }
    return with_detached([&](DetachedText& d) { return read(d.rope); });
}

KivoValue TextHandler::get_richtext_value() const {
    if (basic() != nullptr) {
        return with_state([](state::RichtextState& text) { return text.rope().get_richtext_value(); });
    }
    return with_detached([](DetachedText& d) { return d.rope.get_richtext_value(); });
}

std::expected<void, KivoError> TextHandler::apply_delta(const std::vector<TextDelta>& delta) const {
    if (basic() == nullptr) {
        with_detached([](DetachedText&) {});
        return std::unexpected(
            KivoError(KivoError::NotImplemented{"`apply_delta` on a detached text container"}));
    }
    return basic()->with_txn([&](Transaction& txn) { return apply_delta_with_txn(txn, delta); });
}

std::expected<void, KivoError> TextHandler::apply_delta_with_txn(Transaction& txn,
                                                                 const std::vector<TextDelta>& delta) const {
    std::size_t index = 0;
    std::vector<PendingMark> marks;
    for (const TextDelta& item : delta) {
        if (const auto* retain = std::get_if<TextDelta::Retain>(&item.v)) {
            if (retain->attributes && !retain->attributes->empty()) {
                PendingMark m{index, index + retain->retain, {}};
                for (const auto& [key, value] : *retain->attributes) {
                    m.styles.emplace_back(InternalString(key), value);
                }
                marks.push_back(std::move(m));
            }
            index += retain->retain;
        } else if (const auto* del = std::get_if<TextDelta::Delete>(&item.v)) {
            if (auto r = delete_with_txn(txn, index, del->delete_, PosType::Event); !r) {
                return r;
            }
        } else {
            const auto& ins = std::get<TextDelta::Insert>(item.v);
            const std::size_t n = utf8::count_chars(ins.insert);
            if (n == 0) {
                continue;
            }
            // Without attributes the new text takes no style at all.
            const KivoMapValue::Map none;
            auto overrides = insert_styled_with_txn(txn, index, ins.insert,
                                                    ins.attributes ? *ins.attributes : none, PosType::Event);
            if (!overrides) {
                return std::unexpected(std::move(overrides.error()));
            }
            marks.push_back(PendingMark{index, index + n, std::move(*overrides)});
            index += n;
        }
    }

    std::size_t len = len_unicode();
    for (const PendingMark& m : marks) {
        if (m.styles.empty()) {
            continue;
        }
        if (m.start >= len) {
            const std::string padding(m.start - len + 1, '\n');
            auto r = insert_styled_with_txn(txn, len, padding, std::nullopt, PosType::Event);
            if (!r) {
                return std::unexpected(std::move(r.error()));
            }
            len = m.start + 1;
        }
        for (const auto& [key, value] : m.styles) {
            if (auto r = mark_with_txn(txn, m.start, m.end, key, value); !r) {
                return r;
            }
        }
    }
    return {};
}

// ---- whole-text updates -----------------------------------------------------

std::expected<void, UpdateError> TextHandler::update(std::string_view new_text,
                                                     const diff::UpdateOptions& options) const {
    TextHandlerUpdateTarget target(*this);
    return kivo::update(target, new_text, options);
}

std::expected<void, UpdateError> TextHandler::update_by_line(std::string_view new_text,
                                                             const diff::UpdateOptions& options) const {
    TextHandlerUpdateTarget target(*this);
    return kivo::update_by_line(target, new_text, options);
}

void TextHandler::diagnose() const {
    if (basic() != nullptr) {
        with_state([](state::RichtextState& text) { text.print_debug_stats(); });
        return;
    }
    with_detached([](DetachedText& d) { d.rope.print_debug_stats(); });
}

} // namespace kivo
