#pragma once

// The text container's handler: reads, plain edits, style marks, deltas and
// whole-text updates of one rich text.
//
// Two forms:
//   attached  a text container of a document. Reads take the document's
//             state lock; every change becomes operations of the document's
//             open transaction (the automatic one for the plain forms, the
//             caller's for the `_with_txn` forms), each with an event hint.
//   detached  a rich-text rope of its own under its own mutex, edited in
//             place: no operations, no events. Copies share the rope.
//
// Units (PosType): bytes of UTF-8, Unicode scalar values, UTF-16 code units,
// event positions (equal to Unicode positions here) and entities (one per
// character and one per style anchor). Insertions and deletions at a bytes
// or UTF-16 position inside a character are refused (UTF8InUnicodeCodePoint,
// UTF16InUnicodeCodePoint); reads at such a position count the character it
// lies in as not reached.
//
// Lock order: transaction slot, then state lock, then the style
// configuration's read lock; the state lock is released before an operation
// is handed to the transaction.

#include "kivo-common/container_id.h"
#include "kivo-common/container_idx.h"
#include "kivo-common/error.h"
#include "kivo-common/internal_string.h"
#include "kivo-common/value.h"
#include "kivo-internal/cursor.h"
#include "kivo-internal/handler/basic_handler.h"
#include "kivo-internal/handler/text_update.h"
#include "kivo-internal/richtext/pos_type.h"
#include "kivo-internal/richtext/richtext_state.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kivo {

namespace state {
class RichtextState;
}
struct TextDelta;

// A style laid over text inserted with attributes: the key and its value,
// Null for a style the new text must not take.
using StyleOverride = std::pair<InternalString, KivoValue>;

// The local text of a detached text handler, under its handle's mutex.
// Detached characters and style marks get ids of peer 2^64-1 with counters
// from `next_counter` on, one counter per character and per mark, so that
// every mark of one detached text is ordered after the ones laid before it.
// The ids never leave the detached text: attaching writes its delta, which
// the document gives ids of its own.
struct DetachedText {
    RichtextState rope;
    Counter next_counter = 0;
};

class TextHandler : public TypedHandler<TextHandler, DetachedText, ContainerType::Kind::Text> {
public:
    using Base = TypedHandler<TextHandler, DetachedText, ContainerType::Kind::Text>;

    explicit TextHandler(BasicHandler basic) : Base(std::move(basic)) {}
    // The text `id` of a document (registered in its arena).
    [[nodiscard]] static TextHandler in_doc(const KivoDoc& doc, const ContainerID& id);

    // ---- the common handler interface ----
    [[nodiscard]] Handler to_handler() const;
    [[nodiscard]] static std::optional<TextHandler> from_handler(const Handler& h);
    // Writes this text's content (its delta) into the new text container
    // `id` of parent's document inside `txn`, and returns that container's
    // handler; a detached text also keeps it (get_attached). Errors of the
    // writes pass through and leave what was written in the transaction.
    [[nodiscard]] std::expected<TextHandler, KivoError> attach(Transaction& txn, const BasicHandler& parent,
                                                               const ContainerID& id) const;
    // The text as a string value.
    [[nodiscard]] KivoValue get_value() const;
    [[nodiscard]] KivoValue get_deep_value() const { return get_value(); }

    // ---- plain edits: the detached rope, or the automatic transaction ----
    [[nodiscard]] std::expected<void, KivoError> insert(std::size_t pos, std::string_view s,
                                                        PosType pos_type) const;
    [[nodiscard]] std::expected<void, KivoError> insert_utf8(std::size_t pos, std::string_view s) const {
        return insert(pos, s, PosType::Bytes);
    }
    [[nodiscard]] std::expected<void, KivoError> insert_unicode(std::size_t pos, std::string_view s) const {
        return insert(pos, s, PosType::Unicode);
    }
    [[nodiscard]] std::expected<void, KivoError> insert_utf16(std::size_t pos, std::string_view s) const {
        return insert(pos, s, PosType::Utf16);
    }
    // A detached text ignores a range beyond its end; an attached one
    // refuses it (OutOfBound).
    [[nodiscard]] std::expected<void, KivoError> delete_(std::size_t pos, std::size_t len,
                                                         PosType pos_type) const;
    [[nodiscard]] std::expected<void, KivoError> delete_utf8(std::size_t pos, std::size_t len) const {
        return delete_(pos, len, PosType::Bytes);
    }
    [[nodiscard]] std::expected<void, KivoError> delete_unicode(std::size_t pos, std::size_t len) const {
        return delete_(pos, len, PosType::Unicode);
    }
    [[nodiscard]] std::expected<void, KivoError> delete_utf16(std::size_t pos, std::size_t len) const {
        return delete_(pos, len, PosType::Utf16);
    }
    // Slice, delete, insert; the removed text. A failed insert leaves the
    // deletion in place.
    [[nodiscard]] std::expected<std::string, KivoError> splice(std::size_t pos, std::size_t len,
                                                               std::string_view s, PosType pos_type) const;
    [[nodiscard]] std::expected<void, KivoError> splice_utf8(std::size_t pos, std::size_t len,
                                                             std::string_view s) const;
    [[nodiscard]] std::expected<void, KivoError> splice_utf16(std::size_t pos, std::size_t len,
                                                              std::string_view s) const;
    [[nodiscard]] std::expected<void, KivoError> push_str(std::string_view s) const;
    // Deletes every character; style anchors stay.
    [[nodiscard]] std::expected<void, KivoError> clear() const;

    // ---- edits inside the caller's transaction (attached only) ----
    [[nodiscard]] std::expected<void, KivoError> insert_with_txn(Transaction& txn, std::size_t pos,
                                                                 std::string_view s, PosType pos_type) const;
    [[nodiscard]] std::expected<void, KivoError> insert_with_txn_utf8(Transaction& txn, std::size_t pos,
                                                                      std::string_view s) const {
        return insert_with_txn(txn, pos, s, PosType::Bytes);
    }
    // With `attributes`, the overrides that make the new text carry exactly
    // them: inherited styles missing from them (as Null), inherited ones
    // with another value, and the ones not inherited. The caller marks the
    // inserted range with them.
    [[nodiscard]] std::expected<std::vector<StyleOverride>, KivoError>
    insert_styled_with_txn(Transaction& txn, std::size_t pos, std::string_view s,
                           const std::optional<KivoMapValue::Map>& attributes, PosType pos_type) const;
    // One operation per run of characters between anchors, last run first.
    [[nodiscard]] std::expected<void, KivoError> delete_with_txn(Transaction& txn, std::size_t pos,
                                                                 std::size_t len, PosType pos_type) const;

    // ---- reads ----
    [[nodiscard]] std::size_t len_unicode() const { return len_in(PosType::Unicode); }
    [[nodiscard]] std::size_t len_utf8() const { return len_in(PosType::Bytes); }
    [[nodiscard]] std::size_t len_utf16() const { return len_in(PosType::Utf16); }
    [[nodiscard]] std::size_t len_in(PosType pos_type) const;
    // No element at all; a text of style anchors only is not empty. A stored
    // text is not decoded for it.
    [[nodiscard]] bool is_empty() const;
    [[nodiscard]] std::expected<char32_t, KivoError> char_at(std::size_t pos, PosType pos_type) const;
    [[nodiscard]] std::expected<std::string, KivoError> slice(std::size_t start, std::size_t end,
                                                              PosType pos_type) const;
    [[nodiscard]] std::expected<std::string, KivoError> slice_utf16(std::size_t start,
                                                                    std::size_t end) const {
        return slice(start, end, PosType::Utf16);
    }
    [[nodiscard]] std::string to_string() const;
    // None for an entity kind or an index beyond the length.
    [[nodiscard]] std::optional<std::size_t> convert_pos(std::size_t index, PosType from, PosType to) const;
    // A cursor at event position `pos`; none when detached.
    [[nodiscard]] std::optional<Cursor> get_cursor(std::size_t pos, Side side) const {
        return cursor_at_pos(pos, side, true);
    }
    // `pos` in event units when `use_event_index`, else in Unicode units.
    [[nodiscard]] std::optional<Cursor> cursor_at_pos(std::size_t pos, Side side, bool use_event_index) const;
    [[nodiscard]] std::size_t event_index_of_entity(std::size_t entity) const;
    // The attached state's change counter; none when detached.
    [[nodiscard]] std::optional<std::uint64_t> version_id() const;
    // Takes and releases the locks; reaches the state without decoding it.
    void check() const;

    // ---- styles and deltas ----
    // Lays `key` = `value` over the event range [start, end); Null removes
    // the style. Attached: two operations (style start, style end), nothing
    // when the range already holds the value or has nothing to remove.
    [[nodiscard]] std::expected<void, KivoError> mark(std::size_t start, std::size_t end,
                                                      std::string_view key, const KivoValue& value) const;
    [[nodiscard]] std::expected<void, KivoError> unmark(std::size_t start, std::size_t end,
                                                        std::string_view key) const {
        return mark(start, end, key, KivoValue());
    }
    [[nodiscard]] std::expected<void, KivoError> mark_with_txn(Transaction& txn, std::size_t start,
                                                               std::size_t end, const InternalString& key,
                                                               const KivoValue& value) const;
    // The whole text as insert items, one per maximal run of equal styles.
    [[nodiscard]] std::vector<TextDelta> get_delta() const;
    [[nodiscard]] std::expected<std::vector<TextDelta>, KivoError>
    slice_delta(std::size_t start, std::size_t end, PosType pos_type) const;
    // A list of maps {"insert": text, "attributes": {...}}.
    [[nodiscard]] KivoValue get_richtext_value() const;
    // Attached only (a detached text refuses it with NotImplemented). A
    // failure part-way leaves what was written in the transaction.
    [[nodiscard]] std::expected<void, KivoError> apply_delta(const std::vector<TextDelta>& delta) const;
    [[nodiscard]] std::expected<void, KivoError>
    apply_delta_with_txn(Transaction& txn, const std::vector<TextDelta>& delta) const;

    // ---- whole-text updates ----
    // The current text becomes `new_text` through the fewest character
    // (update) or whole-line (update_by_line) edits the diff finds. The
    // edit script is complete before the first edit: a time-out changes
    // nothing; an edit the text refuses is reported, earlier edits stay.
    [[nodiscard]] std::expected<void, UpdateError> update(std::string_view new_text,
                                                          const diff::UpdateOptions& options) const;
    [[nodiscard]] std::expected<void, UpdateError> update_by_line(std::string_view new_text,
                                                                  const diff::UpdateOptions& options) const;
    // "rope_nodes: n, style_nodes: m, text_len: l" on standard output; a
    // stored text that was never decoded prints nothing.
    void diagnose() const;

private:
    friend Base;
    explicit TextHandler(MaybeDetached<DetachedValue> inner) : Base(std::move(inner)) {}

    // Runs f on the attached text's state under the state lock.
    template <class F>
    decltype(auto) with_state(F&& f) const;
    // Runs f on the detached text under its handle's mutex.
    template <class F>
    decltype(auto) with_detached(F&& f) const;
};

namespace text_pos {

// The Unicode position of `pos` counted in `unit`, which must lie within the
// text; none when it falls inside a character (bytes, UTF-16).
[[nodiscard]] std::optional<std::uint64_t> exact_unicode_pos(const RichtextState& rope, std::uint64_t pos,
                                                             PosType unit);
// The position in `unit` of the Unicode position `pos` (within the text).
[[nodiscard]] std::uint64_t unicode_to_unit(const RichtextState& rope, std::uint64_t pos, PosType unit);
// The delta items of a whole rope: runs of equal styles joined.
[[nodiscard]] std::vector<TextDelta> delta_of(const RichtextState& rope);

} // namespace text_pos

} // namespace kivo
