#pragma once

// The rich-text rope of one text: its characters and style anchors in a
// B-tree of RichtextStateChunk, addressable in five units (PosType), with
// the style range map beside it once the first style is added.
//
// Entity positions (one per character, one per anchor) are the rope's own
// unit: every mutation is addressed by entity index. Bytes, Unicode, UTF-16
// and event positions are views that skip the anchors; a position in those
// units on a boundary followed by anchors resolves after the anchors.
//
// Marks: a mark over entities [a, b) puts its start anchor at a and its end
// anchor after the marked text, and covers everything from the start anchor
// to the end anchor inclusive in the style ranges. Text typed at a range's
// edges lands by the expand flag of the anchor's style (text_insert_position).
//
// Leaf-position cache: the leaf that received the last typed text and where
// it starts in each unit asked so far, so consecutive typing needs no
// descent. Only text insertion sets it; every other mutation clears it.
//
// Preconditions (broken ones stop the engine call with an internal error):
// positions within the length, valid UTF-8, marks on a non-empty rope.
// Callers (the text handler, the text container state) check user input
// first.
//
// Threads: one at a time (the document's state lock, or a detached text
// handler's own mutex). Even position queries update the cache.

#include "kivo-common/error.h"
#include "kivo-internal/delta/text_meta.h"
#include "kivo-internal/richtext/pos_type.h"
#include "kivo-internal/richtext/richtext_query.h"
#include "kivo-internal/richtext/richtext_state_chunk.h"
#include "kivo-internal/richtext/richtext_tree_trait.h"
#include "kivo-internal/richtext/style_range_map.h"
#include "kivo-internal/utils/string_slice.h"

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace kivo {

// The leaf that received the last inserted text and, per unit asked so far,
// the position at which that leaf starts.
struct LeafPositionCache {
    btree::LeafIndex leaf;
    std::array<std::optional<std::uint64_t>, 5> starts;
};

// A run of consecutive characters of one peer inside an entity range.
struct TextEntityRange {
    ID id;
    std::uint64_t entity_start = 0;
    std::uint64_t entity_end = 0;
    std::uint64_t event_len = 0;
    friend bool operator==(const TextEntityRange&, const TextEntityRange&) = default;
};

// Result of an entity descent that also counts events.
struct EntityEventPos {
    btree::Cursor cursor;
    bool found = false;
    std::uint64_t event_index = 0;
};

// Where new text goes: the entity index and the cursor there (none on an
// empty rope).
struct TextInsertPos {
    std::uint64_t entity_index = 0;
    std::optional<btree::Cursor> cursor;
};

// What a deletion did. When `style_changed`, the entities [changed_start,
// changed_end) lost a style because an end anchor was removed; event
// positions are those before the removal.
struct EntityDrainSummary {
    bool style_changed = false;
    std::uint64_t changed_start = 0;
    std::uint64_t changed_end = 0;
    std::uint64_t changed_event_start = 0;
    std::uint64_t changed_event_end = 0;
    std::uint64_t event_start = 0;
    std::uint64_t event_end = 0;
    friend bool operator==(const EntityDrainSummary&, const EntityDrainSummary&) = default;
};

// One run of a style change: its styles after the change over the entities
// [start, end).
struct StylePiece {
    StyleMeta meta;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// A text piece with the styles of its run.
struct StyledText {
    StringSlice text;
    StyleMeta meta;
};

// An item of a styled delta: owned text and its styles.
struct RichtextDeltaItem {
    std::string text;
    StyleMeta meta;
    friend bool operator==(const RichtextDeltaItem&, const RichtextDeltaItem&) = default;
};

// A piece of a chunk inside an entity range and one style run: the chunk,
// the entity range [start, end) inside the chunk, and the run's styles.
struct EntityRangePiece {
    const RichtextStateChunk* chunk = nullptr;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    const Styles* styles = nullptr;
};

class RichtextState {
public:
    RichtextState() = default;
    RichtextState(const RichtextState& other);
    RichtextState& operator=(const RichtextState& other);
    RichtextState(RichtextState&&) noexcept = default;
    RichtextState& operator=(RichtextState&&) noexcept = default;

    // The rope of these chunks in order (neighbours that may merge are
    // merged); no style ranges: the caller adds them (add_style_to_range).
    [[nodiscard]] static RichtextState from_chunks(std::vector<RichtextStateChunk> chunks);

    // ---- lengths and conversions ----
    [[nodiscard]] bool is_empty() const { return tree_.is_empty(); }
    [[nodiscard]] std::uint64_t len(PosType unit) const;
    [[nodiscard]] std::uint64_t len_unicode() const { return len(PosType::Unicode); }
    [[nodiscard]] std::uint64_t len_utf16() const { return len(PosType::Utf16); }
    [[nodiscard]] std::uint64_t len_utf8() const { return len(PosType::Bytes); }
    [[nodiscard]] std::uint64_t len_entity() const { return len(PosType::Entity); }
    [[nodiscard]] std::uint64_t len_event() const { return len(PosType::Event); }

    [[nodiscard]] std::uint64_t cursor_to_index(btree::Cursor cursor, PosType unit) const;
    [[nodiscard]] std::uint64_t cursor_to_event_index(btree::Cursor cursor) const {
        return cursor_to_index(cursor, PosType::Event);
    }
    [[nodiscard]] std::uint64_t index_to_event_index(std::uint64_t pos, PosType unit) const;
    [[nodiscard]] std::uint64_t entity_index_to_event_index(std::uint64_t index) const;
    // The descent by entity that also counts events; none on an empty rope.
    [[nodiscard]] std::optional<EntityEventPos> query_entity_with_event_index(std::uint64_t index) const;
    // The descent by a unit (event uses the Unicode descent); none on an
    // empty rope.
    [[nodiscard]] std::optional<btree::QueryResult> query_by(PosType unit, std::uint64_t pos) const;

    // ---- lookups ----
    [[nodiscard]] std::optional<char32_t> char_at_unicode(std::uint64_t index) const;
    [[nodiscard]] std::expected<std::string, KivoError> slice_text_by_event(std::uint64_t start,
                                                                            std::uint64_t len) const;
    [[nodiscard]] std::vector<TextEntityRange> text_entity_ranges(std::uint64_t pos, std::uint64_t len,
                                                                  PosType unit) const;
    [[nodiscard]] std::optional<ID> char_id_at(std::uint64_t pos, PosType unit) const;
    // A cursor for pos from the leaf-position cache, or none on a miss
    // (which drops the cache).
    [[nodiscard]] std::optional<btree::Cursor> lookup_cache(std::uint64_t pos, PosType unit);
    [[nodiscard]] bool has_cache() const { return cache_.has_value(); }

    // ---- edits ----
    [[nodiscard]] TextInsertPos text_insert_position(std::uint64_t pos, PosType unit);
    btree::Cursor insert_text_at_entity(std::uint64_t index, BytesSlice text, IdFull id);
    // Inserts any chunk (text or anchor) without moving to the left
    // neighbour; the event index of the insertion point and the styles the
    // style ranges give the new entities.
    std::pair<std::uint64_t, Styles> insert_chunk_at_entity(std::uint64_t index, RichtextStateChunk chunk);
    void mark_with_entity_index(std::uint64_t start, std::uint64_t end, const SharedStyleOp& style);
    void add_style_to_range(std::uint64_t start, std::uint64_t end, const SharedStyleOp& style);
    [[nodiscard]] std::vector<StylePiece>
    add_style_to_range_with_pieces(std::uint64_t start, std::uint64_t end, const SharedStyleOp& style);
    EntityDrainSummary
    drain_by_entity_index(std::uint64_t pos, std::uint64_t len,
                          const std::function<void(const RichtextStateChunk&)>& visitor = {});

    // ---- style queries ----
    [[nodiscard]] bool range_has_style_key(std::uint64_t start, std::uint64_t end,
                                           const InternalString& key) const;
    [[nodiscard]] StyleMeta styles_for_insert(std::uint64_t index) const;
    // Both ends through text_insert_position; the styles of the one run
    // holding the whole entity range, if the style ranges hold styles.
    [[nodiscard]] std::pair<std::pair<std::uint64_t, std::uint64_t>, std::optional<Styles>>
    get_entity_range_and_text_styles_at_range(std::uint64_t start, std::uint64_t end, PosType unit);

    // ---- reading out ----
    // One item per text chunk with the styles of the run holding its first
    // entity (unstyled runs skipped).
    [[nodiscard]] std::vector<StyledText> iter() const;
    // A list of maps {"insert": text, "attributes": {...}}.
    [[nodiscard]] KivoValue get_richtext_value() const;
    [[nodiscard]] std::expected<std::vector<RichtextDeltaItem>, KivoError>
    delta_of_range(std::uint64_t start, std::uint64_t end, PosType unit) const;
    // Pieces of [start, end) cut at chunk and style-run borders;
    // start < end <= len_entity().
    [[nodiscard]] std::vector<EntityRangePiece> iter_entity_range(std::uint64_t start,
                                                                  std::uint64_t end) const;
    // Calls f with every chunk in order.
    void for_each_chunk(const std::function<void(const RichtextStateChunk&)>& f) const;
    [[nodiscard]] std::string to_string() const;
    void fmt(std::ostream& os) const { os << to_string(); }
    [[nodiscard]] std::string debug_stats() const;
    void print_debug_stats() const;

    [[nodiscard]] const RichtextTree& tree() const { return tree_; }
    [[nodiscard]] const StyleRangeMap* style_ranges() const { return style_ranges_.get(); }
    void check() const;

private:
    friend class ContinuousIndexConverter;

    void ensure_style_ranges();
    [[nodiscard]] std::uint64_t leaf_start(btree::LeafIndex leaf, PosType unit) const {
        return cursor_to_index(btree::Cursor{leaf, 0}, unit);
    }

    RichtextTree tree_;
    std::unique_ptr<StyleRangeMap> style_ranges_;
    std::optional<LeafPositionCache> cache_;
};

std::ostream& operator<<(std::ostream& os, const RichtextState& s);

// Turns rising entity indexes into event indexes, remembering the element
// it resolved last. Borrows the rope; drop it before the rope changes.
class ContinuousIndexConverter {
public:
    explicit ContinuousIndexConverter(const RichtextState& rope) : rope_(&rope) {}
    [[nodiscard]] std::uint64_t convert_entity_index_to_event_index(std::uint64_t entity_index);

private:
    struct Last {
        btree::LeafIndex leaf;
        std::uint64_t offset = 0;
        std::uint64_t entity_index = 0;
        std::uint64_t event_index = 0;
        std::uint64_t elem_len = 0;
    };
    const RichtextState* rope_;
    std::optional<Last> last_;
};

} // namespace kivo
