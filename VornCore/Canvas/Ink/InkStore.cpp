#include "VornCore/Canvas/Ink/InkStore.h"

#include "VornCore/Canvas/Input/InkSampleSelection.h"
#include "VornCore/Canvas/Input/VectorEraser.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

InkStrokeList deduplicated(InkStrokeList strokes) {
    QSet<QString> seen;
    seen.reserve(qsizetype(strokes.size()));
    std::erase_if(strokes, [&](const SharedInkStroke& s) {
        if (seen.contains(s.id()))
            return true;
        seen.insert(s.id());
        return false;
    });
    return strokes;
}

InkStrokeList shared(const std::vector<InkStroke>& strokes) {
    InkStrokeList out;
    out.reserve(strokes.size());
    for (const InkStroke& s : strokes)
        out.emplace_back(s);
    return out;
}

QSet<QString> idsOf(const InkStrokeList& strokes) {
    QSet<QString> ids;
    ids.reserve(qsizetype(strokes.size()));
    for (const auto& s : strokes)
        ids.insert(s.id());
    return ids;
}

// One upsert per stroke of `from` whose id is in `ids`, at its position there.
void appendUpserts(std::vector<InkMutation>& out, const QSet<QString>& ids, const InkStrokeList& from) {
    for (std::size_t i = 0; i < from.size(); ++i)
        if (ids.contains(from[i].id()))
            out.push_back(InkMutation::upsert(from[i], int(i)));
}

bool isZero(Point v) {
    return v.x == 0 && v.y == 0;
}

SharedInkStroke moved(const SharedInkStroke& stroke, Point by) {
    InkStroke copy = *stroke;
    for (auto& s : copy.samples)
        s.point += by;
    return SharedInkStroke(std::move(copy));
}

} // namespace

InkStore::InkStore(InkStrokeList strokes, const QSet<QString>& selectedStrokeIDs)
    : strokes_(std::make_shared<InkStrokeList>(deduplicated(std::move(strokes)))) {
    const QSet<QString> ids = idsOf(*strokes_);
    for (const QString& id : selectedStrokeIDs)
        if (ids.contains(id))
            selectedStrokeIDs_.insert(id);
}

InkStore::InkStore(const std::vector<InkStroke>& strokes, const QSet<QString>& selectedStrokeIDs)
    : InkStore(shared(strokes), selectedStrokeIDs) {}

InkStrokeList& InkStore::edit() {
    if (strokes_.use_count() > 1)
        strokes_ = std::make_shared<InkStrokeList>(*strokes_);
    return *strokes_;
}

std::vector<InkStroke> InkStore::inkStrokes() const {
    std::vector<InkStroke> out;
    out.reserve(strokes_->size());
    for (const auto& s : *strokes_)
        out.push_back(*s);
    return out;
}

std::optional<std::size_t> InkStore::indexOf(const QString& id) const {
    const auto& list = *strokes_;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].id() == id)
            return i;
    return std::nullopt;
}

void InkStore::upsertAt(const SharedInkStroke& stroke, long long k) {
    if (const auto j = indexOf(stroke.id())) {
        auto& list = edit();
        list.erase(list.begin() + std::ptrdiff_t(*j));
        bump();
        if ((long long)*j < k)
            --k;
    }
    auto& list = edit();
    k = std::clamp<long long>(k, 0, (long long)list.size());
    list.insert(list.begin() + std::ptrdiff_t(k), stroke);
    bump();
}

void InkStore::removeID(const QString& id) {
    // One in-place change of the list, counted even when nothing matched.
    if (std::any_of(strokes_->begin(), strokes_->end(),
                    [&](const SharedInkStroke& s) { return s.id() == id; }))
        std::erase_if(edit(), [&](const SharedInkStroke& s) { return s.id() == id; });
    bump();
    selectedStrokeIDs_.remove(id);
}

// ---- Presentation ----

SharedInkStrokeList InkStore::presentationBaseStrokes() const {
    if (!dragSnapshot_ || dragSelectedIDs_.isEmpty())
        return strokes_;
    QHash<QString, const SharedInkStroke*> before;
    for (const auto& s : *dragSnapshot_)
        if (dragSelectedIDs_.contains(s.id()))
            before.insert(s.id(), &s);
    auto out = std::make_shared<InkStrokeList>();
    out->reserve(strokes_->size());
    for (const auto& s : *strokes_) {
        const auto found = before.constFind(s.id());
        out->push_back(found != before.constEnd() ? **found : s);
    }
    return out;
}

SharedInkStrokeList InkStore::displayStrokes() const {
    if (dragSelectedIDs_.isEmpty())
        return strokes_;
    auto base = presentationBaseStrokes();
    auto out = std::make_shared<InkStrokeList>(*base);
    for (auto& s : *out)
        if (dragSelectedIDs_.contains(s.id()))
            s = moved(s, dragOffsetWorld_);
    return out;
}

// ---- Capture ----

void InkStore::beginCapture(QString id, InkColor color, double width, QString toolType,
                            std::int64_t createdAtMs) {
    activeCapture_ = Capture{std::move(id), color, width, std::move(toolType), createdAtMs, {}};
}

void InkStore::appendCaptureSample(const StrokeGeometry::Sample& sample) {
    if (activeCapture_)
        activeCapture_->samples.push_back(sample);
}

InkStoreChange InkStore::cancelCapture() {
    activeCapture_.reset();
    return InkStoreChange::none();
}

InkStoreChange InkStore::commitCapture() {
    std::optional<Capture> capture = std::exchange(activeCapture_, std::nullopt);
    if (!capture || capture->samples.empty())
        return InkStoreChange::none();
    return commit(
        SharedInkStroke(InkStroke{std::move(capture->id), std::move(capture->samples), capture->color,
                                  capture->width, std::move(capture->toolType), capture->createdAtMs}));
}

InkStoreChange InkStore::commit(SharedInkStroke stroke) {
    const auto existing = indexOf(stroke.id());
    const int i = int(existing.value_or(strokes_->size()));
    std::optional<SharedInkStroke> old;
    if (existing)
        old = (*strokes_)[*existing];
    upsertAt(stroke, i);
    InkStoreChange change;
    change.mutations = {InkMutation::upsert(stroke, i)};
    change.undoIntent =
        InkUndoIntent{InkUndoAction::drawStroke,
                      {old ? InkMutation::upsert(*old, i) : InkMutation::deletion(stroke.id())},
                      {InkMutation::upsert(stroke, i)}};
    return change;
}

// ---- Selection ----

QSet<QString> InkStore::selectStrokes(const std::vector<Point>& polygon) {
    selectedStrokeIDs_.clear();
    if (polygon.size() < 3)
        return selectedStrokeIDs_;
    double minX = polygon[0].x, maxX = minX, minY = polygon[0].y, maxY = minY;
    for (const Point p : polygon) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // The cached sample boxes turn away most strokes before a stroke is read
    // (touching boxes meet, as Rect::intersects has it).
    for (const auto& s : *strokes_) {
        if (!s.hasSamples() || s.minX() > maxX || s.maxX() < minX || s.minY() > maxY || s.maxY() < minY)
            continue;
        if (InkSampleSelection::strokeIntersects(polygon, *s))
            selectedStrokeIDs_.insert(s.id());
    }
    return selectedStrokeIDs_;
}

void InkStore::setSelection(const QSet<QString>& ids) {
    selectedStrokeIDs_.clear();
    for (const auto& s : *strokes_)
        if (ids.contains(s.id()))
            selectedStrokeIDs_.insert(s.id());
}

// ---- Published content ----

void InkStore::install(InkStrokeList strokes) {
    strokes_ = std::make_shared<InkStrokeList>(deduplicated(std::move(strokes)));
    bump();
    const QSet<QString> ids = idsOf(*strokes_);
    selectedStrokeIDs_.intersect(ids);
    dragSelectedIDs_.intersect(ids);
    if (dragSelectedIDs_.isEmpty())
        cancelSelectionDrag();
}

void InkStore::install(const std::vector<InkStroke>& strokes) {
    install(shared(strokes));
}

void InkStore::discardUnpublishedStroke(const QString& id) {
    removeID(id);
}

void InkStore::apply(const std::vector<InkMutation>& mutations) {
    for (const InkMutation& m : mutations) {
        if (const auto* deletion = m.asDelete()) {
            removeID(deletion->id);
        } else {
            const auto& upsert = *m.asUpsert();
            upsertAt(upsert.stroke, upsert.orderIndex ? *upsert.orderIndex : (long long)strokes_->size());
        }
    }
}

InkStoreChange InkStore::replace(const QSet<QString>& removingIDs, const InkStrokeList& adding) {
    if (removingIDs.isEmpty() && adding.empty())
        return InkStoreChange::none();
    const SharedInkStrokeList before = strokes_;
    std::erase_if(edit(), [&](const SharedInkStroke& s) { return removingIDs.contains(s.id()); });
    bump();
    for (const auto& s : adding)
        upsertAt(s, (long long)strokes_->size());
    selectedStrokeIDs_.subtract(removingIDs);

    const QSet<QString> now = idsOf(*strokes_), earlier = idsOf(*before);
    QSet<QString> vanished, fresh;
    std::vector<QString> vanishedInOrder, freshInOrder;
    for (const auto& s : *before)
        if (!now.contains(s.id())) {
            vanished.insert(s.id());
            vanishedInOrder.push_back(s.id());
        }
    for (const auto& s : *strokes_)
        if (!earlier.contains(s.id())) {
            fresh.insert(s.id());
            freshInOrder.push_back(s.id());
        }
    InkUndoIntent intent{InkUndoAction::replaceInk, {}, {}};
    for (const QString& id : vanishedInOrder)
        intent.redoMutations.push_back(InkMutation::deletion(id));
    appendUpserts(intent.redoMutations, fresh, *strokes_);
    for (const QString& id : freshInOrder)
        intent.undoMutations.push_back(InkMutation::deletion(id));
    appendUpserts(intent.undoMutations, vanished, *before);
    InkStoreChange change;
    change.mutations = intent.redoMutations;
    change.undoIntent = std::move(intent);
    return change;
}

// ---- Selection drag ----

void InkStore::beginSelectionDrag() {
    dragSnapshot_ = strokes_;
    bump();
    dragOffsetWorld_ = {};
    dragSelectedIDs_ = selectedStrokeIDs_;
}

InkStoreChange InkStore::moveSelection(Point by) {
    if (dragSnapshot_ && !dragSelectedIDs_.isEmpty() && !isZero(by))
        dragOffsetWorld_ += by;
    return InkStoreChange::none();
}

InkStoreChange InkStore::cancelSelectionDrag() {
    if (dragSnapshot_) {
        dragSnapshot_.reset();
        bump();
        dragOffsetWorld_ = {};
        dragSelectedIDs_.clear();
    }
    return InkStoreChange::none();
}

void InkStore::cancelSelectionDrag(const QSet<QString>& strokeIDs) {
    dragSelectedIDs_.subtract(strokeIDs);
    selectedStrokeIDs_.subtract(strokeIDs);
    if (dragSelectedIDs_.isEmpty())
        cancelSelectionDrag();
}

InkStoreChange InkStore::endSelectionDrag(const std::map<QString, Point>& corrections,
                                          const QSet<QString>& excluding) {
    if (!dragSnapshot_)
        return InkStoreChange::none();
    const SharedInkStrokeList snapshot = std::exchange(dragSnapshot_, nullptr);
    bump();
    QSet<QString> movedIDs = dragSelectedIDs_;
    for (const auto& [id, vector] : corrections)
        movedIDs.insert(id);
    movedIDs.subtract(excluding);
    const Point offset = std::exchange(dragOffsetWorld_, Point{});
    dragSelectedIDs_.clear();
    if (isZero(offset) &&
        std::all_of(corrections.begin(), corrections.end(), [](const auto& c) { return isZero(c.second); }))
        return InkStoreChange::none();

    QHash<QString, const SharedInkStroke*> before;
    for (const auto& s : *snapshot)
        if (movedIDs.contains(s.id()) && !corrections.contains(s.id()))
            before.insert(s.id(), &s);
    const SharedInkStrokeList old = strokes_;
    auto updated = std::make_shared<InkStrokeList>(*old);
    QSet<QString> changed;
    for (auto& s : *updated) {
        if (!movedIDs.contains(s.id()))
            continue;
        Point by;
        if (const auto correction = corrections.find(s.id()); correction != corrections.end()) {
            by = correction->second;
        } else {
            const auto found = before.constFind(s.id());
            if (found == before.constEnd() || s->samples.empty() || (**found)->samples.empty())
                continue;
            if (**found == s) {
                by = offset;
            } else {
                // Changed remotely during the drag: land where its snapshot
                // version was dropped.
                const Rect was = (**found).sampleBounds(), is = s.sampleBounds();
                by = Point{was.minX() + offset.x - is.minX(), was.minY() + offset.y - is.minY()};
            }
        }
        SharedInkStroke next = moved(s, by);
        if (!(next == s)) {
            s = std::move(next);
            changed.insert(s.id());
        }
    }
    strokes_ = std::move(updated);
    bump();
    if (changed.isEmpty())
        return InkStoreChange::none();
    InkUndoIntent intent{InkUndoAction::moveInk, {}, {}};
    appendUpserts(intent.undoMutations, changed, *old);
    appendUpserts(intent.redoMutations, changed, *strokes_);
    InkStoreChange change;
    change.mutations = intent.redoMutations;
    change.undoIntent = std::move(intent);
    return change;
}

// ---- Erase ----

void InkStore::beginErase() {
    erasing_ = true;
    eraseMutations_.clear();
    erased_.clear();
    erasedPositions_.clear();
}

InkStoreChange InkStore::eraseStep(Point center, double radius) {
    if (!erasing_ || !(radius > 0))
        return InkStoreChange::none();
    std::vector<std::size_t> hit;
    const auto& list = *strokes_;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const SharedInkStroke& s = list[i];
        if (!s.hasSamples())
            continue;
        // Box distance first: the box holds the whole polyline, so a stroke
        // out of reach of its box is out of reach of its samples. NaN keeps
        // the stroke for the exact test.
        const double dx = std::max({s.minX() - center.x, center.x - s.maxX(), 0.0});
        const double dy = std::max({s.minY() - center.y, center.y - s.maxY(), 0.0});
        const double reach = double(s.maxHalfWidth()) + radius;
        const double limit = reach + 1e-9 * (1 + std::abs(center.x) + std::abs(center.y) + reach);
        if (dx * dx + dy * dy > limit * limit)
            continue;
        if (VectorEraser::strokeIntersectsCircle(*s, center, radius))
            hit.push_back(i);
    }
    if (hit.empty())
        return InkStoreChange::none();
    InkStoreChange change;
    std::vector<int> positions;
    for (const std::size_t i : hit) {
        // Back to the position at the gesture's start: step over the
        // earlier erasures at or before it.
        int at = int(i);
        for (const int earlier : erasedPositions_) {
            if (earlier > at)
                break;
            ++at;
        }
        positions.push_back(at);
        erased_.emplace_back(list[i], at);
        change.mutations.push_back(InkMutation::deletion(list[i].id()));
        selectedStrokeIDs_.remove(list[i].id());
    }
    erasedPositions_.insert(erasedPositions_.end(), positions.begin(), positions.end());
    std::sort(erasedPositions_.begin(), erasedPositions_.end());
    auto& editable = edit();
    std::size_t kept = 0, next = 0;
    for (std::size_t i = 0; i < editable.size(); ++i) {
        if (next < hit.size() && hit[next] == i) {
            ++next;
            continue;
        }
        if (kept != i)
            editable[kept] = std::move(editable[i]);
        ++kept;
    }
    editable.erase(editable.begin() + std::ptrdiff_t(kept), editable.end());
    bump();
    eraseMutations_.insert(eraseMutations_.end(), change.mutations.begin(), change.mutations.end());
    return change;
}

std::vector<std::pair<SharedInkStroke, int>> InkStore::erasedStrokesToRestore() const {
    std::vector<std::pair<SharedInkStroke, int>> out;
    if (erased_.empty())
        return out;
    const QSet<QString> stored = idsOf(*strokes_);
    for (const auto& e : erased_)
        if (!stored.contains(e.first.id()))
            out.push_back(e);
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    return out;
}

InkStoreChange InkStore::endErase() {
    if (!erasing_)
        return InkStoreChange::none();
    const auto restore = erasedStrokesToRestore();
    std::vector<InkMutation> deletes = std::move(eraseMutations_);
    beginErase();
    erasing_ = false;
    if (restore.empty())
        return InkStoreChange::none();
    InkUndoIntent intent{InkUndoAction::eraseInk, {}, std::move(deletes)};
    for (const auto& [stroke, index] : restore)
        intent.undoMutations.push_back(InkMutation::upsert(stroke, index));
    InkStoreChange change;
    change.undoIntent = std::move(intent);
    return change;
}

InkStoreChange InkStore::cancelErase() {
    if (!erasing_)
        return InkStoreChange::none();
    const auto restore = erasedStrokesToRestore();
    beginErase();
    erasing_ = false;
    InkStoreChange change;
    bump(); // the strokes are set back, also when nothing was erased
    if (restore.empty())
        return change;
    // Only what this gesture erased comes back; strokes applied meanwhile stay.
    auto& list = edit();
    for (const auto& [stroke, index] : restore) {
        const auto at = std::clamp<std::ptrdiff_t>(index, 0, std::ptrdiff_t(list.size()));
        list.insert(list.begin() + at, stroke);
        change.mutations.push_back(InkMutation::upsert(stroke, index));
    }
    return change;
}

} // namespace vorn
