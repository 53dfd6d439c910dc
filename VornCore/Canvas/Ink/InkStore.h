#pragma once

// The ink strokes of one open canvas and the live editing around them: the
// stroke being drawn, the selected strokes, a selection drag and an erase
// gesture. Every operation that changes strokes for the user returns an
// InkStoreChange: the mutations to publish now and, for a user action, an
// undo intent whose mutation lists undo and redo it through apply(). The
// store knows nothing of sync, undo managers or drawing.
//
// Strokes are shared immutable values (SharedInkStroke) and the stroke list
// itself is shared copy-on-write: a drag or erase snapshot costs a pointer,
// and the first change after it copies the list of pointers once, never a
// stroke.
//
// presentationRevision rises by one (wrapping) on every assignment or
// in-place change of the strokes and every assignment of the drag snapshot,
// whether or not the content differs; drawing caches key on it. A drag move
// leaves it alone.
//
// An erase gesture undoes and cancels only what it erased itself: strokes
// that arrive through apply() during the gesture stay when it is cancelled,
// and strokes removed through apply() are not counted as erased.
//
// Whoever keeps a list from snapshot(), presentationBaseStrokes() or
// displayStrokes() makes the next change copy the list of pointers once.
//
// Not thread-safe: GUI thread only.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Ink/InkStroke.h"
#include "VornCore/Ink/SharedInkStroke.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace vorn {

using InkStrokeList = std::vector<SharedInkStroke>;
// A shared, immutable stroke list: what snapshots and displayStrokes hand out.
using SharedInkStrokeList = std::shared_ptr<const InkStrokeList>;

struct InkMutation {
    struct Upsert {
        SharedInkStroke stroke;
        std::optional<int> orderIndex; // absent: at the end
        friend bool operator==(const Upsert&, const Upsert&) = default;
    };
    struct Delete {
        QString id;
        friend bool operator==(const Delete&, const Delete&) = default;
    };
    std::variant<Upsert, Delete> value;

    static InkMutation upsert(SharedInkStroke stroke, std::optional<int> orderIndex) {
        return {Upsert{std::move(stroke), orderIndex}};
    }
    static InkMutation deletion(QString id) { return {Delete{std::move(id)}}; }
    const Upsert* asUpsert() const { return std::get_if<Upsert>(&value); }
    const Delete* asDelete() const { return std::get_if<Delete>(&value); }

    friend bool operator==(const InkMutation&, const InkMutation&) = default;
};

enum class InkUndoAction { drawStroke, moveInk, eraseInk, replaceInk };

struct InkUndoIntent {
    InkUndoAction action = InkUndoAction::drawStroke;
    std::vector<InkMutation> undoMutations;
    std::vector<InkMutation> redoMutations;
    friend bool operator==(const InkUndoIntent&, const InkUndoIntent&) = default;
};

struct InkStoreChange {
    std::vector<InkMutation> mutations;
    std::optional<InkUndoIntent> undoIntent;

    static InkStoreChange none() { return {}; }
    bool isNone() const { return mutations.empty() && !undoIntent; }
    friend bool operator==(const InkStoreChange&, const InkStoreChange&) = default;
};

class InkStore {
public:
    struct Capture {
        QString id;
        InkColor color;
        double width = 0;
        QString toolType;
        std::int64_t createdAtMs = 0;
        std::vector<StrokeGeometry::Sample> samples;
        friend bool operator==(const Capture&, const Capture&) = default;
    };

    // Strokes deduplicated by id (the first wins); the selection limited to them.
    explicit InkStore(InkStrokeList strokes = {}, const QSet<QString>& selectedStrokeIDs = {});
    explicit InkStore(const std::vector<InkStroke>& strokes, const QSet<QString>& selectedStrokeIDs = {});

    // ---- Reading ----
    const InkStrokeList& strokes() const { return *strokes_; }
    // The stroke list as a shared value (constant time).
    SharedInkStrokeList snapshot() const { return strokes_; }
    const std::optional<Capture>& activeCapture() const { return activeCapture_; }
    const QSet<QString>& selectedStrokeIDs() const { return selectedStrokeIDs_; }
    std::uint64_t presentationRevision() const { return presentationRevision_; }
    // While a drag runs with dragged strokes: the stored strokes, each dragged
    // one as it was when the drag began; otherwise the stored strokes.
    SharedInkStrokeList presentationBaseStrokes() const;
    // presentationBaseStrokes with the dragged strokes moved by the drag offset.
    SharedInkStrokeList displayStrokes() const;
    QSet<QString> selectionDragStrokeIDs() const {
        return dragSnapshot_ ? dragSelectedIDs_ : QSet<QString>{};
    }
    Point selectionDragOffsetWorld() const { return dragOffsetWorld_; }
    bool isErasing() const { return erasing_; }
    bool isDragging() const { return dragSnapshot_ != nullptr; }
    // The stored strokes as plain values (for writers of documents).
    std::vector<InkStroke> inkStrokes() const;
    // The position of the stored stroke with the id.
    std::optional<std::size_t> indexOf(const QString& id) const;

    // ---- Capture ----
    void beginCapture(QString id, InkColor color, double width, QString toolType, std::int64_t createdAtMs);
    void appendCaptureSample(const StrokeGeometry::Sample& sample);
    InkStoreChange cancelCapture();
    InkStoreChange commitCapture();
    InkStoreChange commit(SharedInkStroke stroke);

    // ---- Selection ----
    QSet<QString> selectStrokes(const std::vector<Point>& lassoPolygonWorld);
    void setSelection(const QSet<QString>& ids);
    void clearSelection() { selectedStrokeIDs_.clear(); }

    // ---- Published content ----
    void install(InkStrokeList strokes);
    void install(const std::vector<InkStroke>& strokes);
    void discardUnpublishedStroke(const QString& id);
    void apply(const std::vector<InkMutation>& mutations);
    InkStoreChange replace(const QSet<QString>& removingIDs, const InkStrokeList& adding);

    // ---- Selection drag ----
    void beginSelectionDrag();
    InkStoreChange moveSelection(Point by);
    InkStoreChange cancelSelectionDrag();
    void cancelSelectionDrag(const QSet<QString>& strokeIDs);
    InkStoreChange endSelectionDrag(const std::map<QString, Point>& placementCorrectionsWorld,
                                    const QSet<QString>& excludingStrokeIDs);

    // ---- Erase ----
    void beginErase();
    InkStoreChange eraseStep(Point centerWorld, double radiusWorld);
    InkStoreChange endErase();
    InkStoreChange cancelErase();

private:
    // The stroke list for changing: copied first when a snapshot shares it.
    InkStrokeList& edit();
    void bump() { ++presentationRevision_; }
    void upsertAt(const SharedInkStroke& stroke, long long k);
    void removeID(const QString& id);
    // The strokes this erase gesture erased that are still absent, in the
    // order and at the positions they had when the gesture began.
    std::vector<std::pair<SharedInkStroke, int>> erasedStrokesToRestore() const;

    std::shared_ptr<InkStrokeList> strokes_;
    std::optional<Capture> activeCapture_;
    QSet<QString> selectedStrokeIDs_;
    std::uint64_t presentationRevision_ = 0;
    SharedInkStrokeList dragSnapshot_;
    Point dragOffsetWorld_;
    QSet<QString> dragSelectedIDs_;
    // An erase gesture keeps no copy of the strokes, only what it erased:
    // each stroke with its position when the gesture began (counted back
    // through the earlier erasures; strokes applied meanwhile can shift it),
    // so erasing never copies the stroke list.
    bool erasing_ = false;
    std::vector<InkMutation> eraseMutations_;
    std::vector<std::pair<SharedInkStroke, int>> erased_;
    std::vector<int> erasedPositions_; // the positions of erased_, ascending
};

} // namespace vorn
