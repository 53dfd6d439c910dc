#pragma once

// The state of a text container: the rich-text rope (richtext/
// richtext_state.h), built only when first needed, plus the container-state
// operations (container_state.h) and the text lookups of the text handler
// and the event layer.
//
// Lazy slot: a state decoded from a fast snapshot (or created empty) keeps
// the flat list of its chunks in a RichtextStateLoader until an operation
// needs the rope; every container-state operation but fork and copy loads,
// and so does every lookup but the id lookups, iter_chunks and
// print_debug_stats. A state never returns to unloaded.
//
// Positions: entity indexes count one per character and one per style
// anchor; event indexes (Unicode scalar values here) skip anchors.
//
// version_id counts changes: +1 for each apply_local_op / apply_diff /
// apply_diff_and_convert call, +1 more for each end anchor the last one
// applies; 0 for a new or forked state, 1 for a decoded one; copies keep it.
//
// Threads: one at a time, under the document state's lock. Loading mutates
// the state, so even reading operations take it by exclusive reference.

#include "kivo-common/container_id.h"
#include "kivo-common/container_idx.h"
#include "kivo-common/error.h"
#include "kivo-common/id.h"
#include "kivo-common/value.h"
#include "kivo-internal/diff_calc/diff_calc.h"
#include "kivo-internal/event/diff.h"
#include "kivo-internal/event/event_index.h"
#include "kivo-internal/op/op.h"
#include "kivo-internal/richtext/pos_type.h"
#include "kivo-internal/richtext/richtext_state.h"
#include "kivo-internal/richtext/richtext_state_chunk.h"
#include "kivo-internal/richtext/style_op.h"
#include "kivo-internal/richtext/text_delta_rope.h"
#include "kivo-internal/state/state_types.h"
#include "kivo-internal/value.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace kivo {

class StyleConfigMap;
using SharedStyleConfig = std::shared_ptr<StyleConfigMap>;

// A style whose two anchors were both seen, over entities [start, end).
struct RichtextStyleRange {
    SharedStyleOp style;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// The unloaded form of a text: its chunks in order, the styles to add over
// them once the rope is built (in the order their end anchors were met), the
// entity index of each start anchor by the style's id (used while a snapshot
// is decoded), and the entities appended so far.
struct RichtextStateLoader {
    std::vector<RichtextStateChunk> elements;
    std::vector<RichtextStyleRange> style_ranges;
    std::unordered_map<ID, std::uint64_t> start_positions;
    std::uint64_t entity_index = 0;

    void push(RichtextStateChunk chunk) {
        entity_index += std::uint64_t(chunk.entity_len());
        elements.push_back(std::move(chunk));
    }
    [[nodiscard]] bool is_empty() const { return elements.empty(); }
};

// Builds the rope of a loader: its elements in order (neighbours that may
// merge are merged), then each style range added without new anchors.
[[nodiscard]] RichtextState richtext_from_loader(RichtextStateLoader&& loader);

// The internal diff of a text container: over entity positions, retains and
// replacements (a count of entities deleted, then one chunk inserted).
class RichtextInternalDiff final : public InternalDiff {
public:
    RichtextInternalDiff() = default;
    explicit RichtextInternalDiff(RichtextChunkDeltaRope d) : delta(std::move(d)) {}
    [[nodiscard]] bool is_empty() const override { return delta.is_empty(); }

    RichtextChunkDeltaRope delta;
};

namespace state {

class RichtextState {
public:
    // An empty, unloaded state.
    RichtextState() = default;
    RichtextState(ContainerIdx idx, SharedStyleConfig config) : idx(idx), config(std::move(config)) {}
    // A state of these chunks: loaded (the rope built at once) or left
    // unloaded with them in its loader.
    RichtextState(ContainerIdx idx, SharedStyleConfig config, bool loaded,
                  std::vector<RichtextStateChunk> chunks);

    // An unloaded state holding the loader.
    [[nodiscard]] static RichtextState from(RichtextStateLoader&& loader);

    ContainerIdx idx;
    SharedStyleConfig config;
    // The lazy slot. Unloaded: `chunks` holds the text's chunks in order
    // (with the style ranges to add kept beside them); loaded: the rope is
    // built and `chunks` is empty. Read them; only the state changes them.
    bool loaded = false;
    std::vector<RichtextStateChunk> chunks;

    [[nodiscard]] std::uint64_t version_id() const { return version_id_; }
    [[nodiscard]] bool is_loaded() const { return loaded; }
    // The rope, built first when needed.
    [[nodiscard]] kivo::RichtextState& rope();
    // Unloaded: the styles to add once the rope is built.
    [[nodiscard]] const std::vector<RichtextStyleRange>& pending_style_ranges() const {
        return style_ranges_;
    }

    // ---- container-state operations ----
    [[nodiscard]] std::expected<ApplyLocalOpReturn, KivoError> apply_local_op(const RawOp& raw, const Op& op);
    void apply_diff(const InternalDiff& diff, const DiffApplyContext& ctx);
    [[nodiscard]] Diff apply_diff_and_convert(const InternalDiff& diff, const DiffApplyContext& ctx);
    [[nodiscard]] Diff to_diff(const DocRef& doc);
    [[nodiscard]] KivoValue get_value();
    [[nodiscard]] std::optional<event::Index> get_child_index(const ContainerID&) { return std::nullopt; }
    [[nodiscard]] bool contains_child(const ContainerID&) const { return false; }
    [[nodiscard]] std::vector<ContainerID> get_child_containers() const { return {}; }
    [[nodiscard]] bool is_state_empty() const;
    [[nodiscard]] RichtextState fork(const Configure& config) const;

    // ---- fast snapshot (richtext_state_snapshot.cpp) ----
    void encode_snapshot_body(std::vector<std::uint8_t>& out);
    [[nodiscard]] static std::expected<DecodedValue, KivoError>
    decode_value(std::span<const std::uint8_t> body);
    [[nodiscard]] static std::expected<RichtextState, KivoError>
    decode_snapshot_fast(ContainerIdx idx, DecodedValue value, const StateDecodeContext& ctx);

    // ---- text lookups ----
    // Neither loads.
    [[nodiscard]] std::optional<std::uint64_t> get_index_of_id(const ID& id) const;
    [[nodiscard]] std::optional<std::uint64_t> get_text_index_of_id(const ID& id, bool use_event_index) const;
    [[nodiscard]] std::uint64_t index_to_event_index(std::uint64_t pos, PosType unit);
    [[nodiscard]] std::uint64_t entity_index_to_event_index(std::uint64_t index);
    [[nodiscard]] std::optional<char32_t> char_at_unicode(std::uint64_t index);
    [[nodiscard]] std::expected<std::string, KivoError> slice_text_by_event(std::uint64_t start,
                                                                            std::uint64_t len);
    [[nodiscard]] std::expected<std::vector<RichtextDeltaItem>, KivoError>
    delta_of_range(std::uint64_t start, std::uint64_t end, PosType unit);
    [[nodiscard]] bool has_style_key_in_entity_range(std::uint64_t start, std::uint64_t end,
                                                     const InternalString& key);
    [[nodiscard]] std::pair<std::pair<std::uint64_t, std::uint64_t>, std::optional<Styles>>
    get_entity_range_and_styles_at_range(std::uint64_t start, std::uint64_t end, PosType unit);
    [[nodiscard]] std::uint64_t len_event();
    [[nodiscard]] std::vector<TextDelta> get_delta();
    // Every chunk in order; does not load.
    void iter_chunks(const std::function<void(const RichtextStateChunk&)>& f) const;
    // The rope's statistics on standard output when loaded; nothing otherwise.
    void print_debug_stats() const;

private:
    [[nodiscard]] std::optional<std::uint64_t> index_of_id(const ID& id, bool count_anchors) const;
    // The rest of the unloaded form.
    std::vector<RichtextStyleRange> style_ranges_;
    std::unordered_map<ID, std::uint64_t> start_positions_;
    std::uint64_t entity_index_ = 0;
    kivo::RichtextState rope_;
    std::uint64_t version_id_ = 0;
};

} // namespace state

// The text event attributes of a run's styles: every key, null values kept.
[[nodiscard]] TextMeta text_meta_of(const StyleMeta& meta);

} // namespace kivo
