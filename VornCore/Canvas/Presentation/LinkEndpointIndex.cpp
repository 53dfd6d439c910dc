#include "VornCore/Canvas/Presentation/LinkEndpointIndex.h"

namespace vorn {

namespace {

// Back to front, so the first element of a repeated id is the last written.
template <class T>
QHash<QUuid, const T*> indexByID(std::span<const T> items) {
    QHash<QUuid, const T*> index;
    index.reserve(qsizetype(items.size()));
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        index.insert(it->id, &*it);
    return index;
}

} // namespace

LinkEndpointIndex::LinkEndpointIndex(std::span<const NoteNode> nodes,
                                     std::span<const Excerpt> annotationAnchors,
                                     std::span<const MarkHitTarget> marks)
    : nodes_(indexByID(nodes)), anchors_(indexByID(annotationAnchors)), marks_(indexByID(marks)) {}

} // namespace vorn
