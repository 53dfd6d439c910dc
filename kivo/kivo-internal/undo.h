#pragma once
// Local undo and redo for one peer of one document.
//
// Each local commit of the peer becomes an undo item: a counter span of the
// peer's operations and the application's data (a value and cursors). What
// reaches the document after an item was recorded (imports, and local
// commits of an excluded origin) is kept beside the items as one composed
// diff per container, in the newest segment of the stack; undo computes the
// reverse of an item from the op log and carries it across those changes,
// so another peer's edits stay.
//
// Stack: segments oldest first, each a run of items and the batch of
// changes that came after them. A new segment starts when an item is pushed
// while the newest batch holds something.
//
// Locks: the manager's re-entrant lock guards its state; undo and redo do
// not hold it across their calls into the document. The document-event
// listener and the callbacks run on the calling thread and re-enter it.
// Listeners may call the read operations only.

#include "kivo-common/id.h"
#include "kivo-common/value.h"
#include "kivo-internal/cursor.h"
#include "kivo-internal/diff_batch.h"
#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/wall_clock.h"

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace kivo {

struct CursorWithPos {
    Cursor cursor;
    AbsolutePosition pos;
    bool operator==(const CursorWithPos&) const = default;
};

struct UndoItemMeta {
    KivoValue value;
    std::vector<CursorWithPos> cursors;

    // Keeps the cursor with its origin position and side.
    void add_cursor(const Cursor& cursor) {
        cursors.push_back(CursorWithPos{cursor, AbsolutePosition{cursor.origin_pos, cursor.side}});
    }
    void set_value(KivoValue v) { value = std::move(v); }
    bool operator==(const UndoItemMeta&) const = default;
};

enum class UndoOrRedo : std::uint8_t { Undo = 0, Redo = 1 };

class UndoManager {
public:
    // Gets the item's kind, span and (for recorded commits) the commit's
    // event; its result becomes the new item's meta.
    using OnPush = std::function<UndoItemMeta(UndoOrRedo, CounterSpan, const DocDiff*)>;
    // Gets a popped item's meta with its cursors moved.
    using OnPop = std::function<void(UndoOrRedo, CounterSpan, UndoItemMeta)>;

    explicit UndoManager(const KivoDoc& doc, std::shared_ptr<const WallClock> clock = system_wall_clock());
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;
    ~UndoManager();

    [[nodiscard]] PeerID peer() const;
    // True when an item was undone (redone); false when the stack ran out.
    // A failure puts the popped item back onto its stack.
    [[nodiscard]] std::expected<bool, KivoError> undo();
    [[nodiscard]] std::expected<bool, KivoError> redo();
    void clear();
    [[nodiscard]] bool can_undo() const { return undo_count() > 0; }
    [[nodiscard]] bool can_redo() const { return redo_count() > 0; }
    [[nodiscard]] std::size_t undo_count() const;
    [[nodiscard]] std::size_t redo_count() const;
    [[nodiscard]] std::expected<void, KivoError> group_start();
    void group_end();
    void set_on_push(std::optional<OnPush> f);
    void set_on_pop(std::optional<OnPop> f);
    [[nodiscard]] std::optional<UndoItemMeta> top_undo_meta() const;
    [[nodiscard]] std::optional<UndoItemMeta> top_redo_meta() const;
    [[nodiscard]] std::optional<KivoValue> top_undo_value() const;
    [[nodiscard]] std::optional<KivoValue> top_redo_value() const;
    void set_top_undo_meta(UndoItemMeta meta);
    void set_top_redo_meta(UndoItemMeta meta);
    void set_max_undo_steps(std::size_t n);
    void set_merge_interval(std::int64_t ms);
    // Commits pending changes and records them as an item now.
    [[nodiscard]] std::expected<void, KivoError> record_new_checkpoint();
    void add_exclude_origin_prefix(std::string_view prefix);

    struct State; // the shared state the listeners hold

private:
    [[nodiscard]] std::expected<bool, KivoError> perform(UndoOrRedo kind);

    std::shared_ptr<State> state_;
    KivoDoc doc_;
    Subscription peer_sub_;
    Subscription root_sub_;
};

} // namespace kivo
