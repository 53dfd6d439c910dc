#pragma once

// The things a link's ends attach to, looked up by id through hashes built
// once, so that resolving many links costs a look-up per end instead of a
// scan of every node. Where ids repeat, the first element with the id wins,
// as a front-to-back scan would find it.
//
// Holds pointers into the spans it was built from: they must outlive the
// index and stay unchanged while it is used. Build one per pass over links
// (a hit test, a frame); it is not kept between calls.

#include "VornCore/Document/Excerpt.h"
#include "VornCore/Document/MarkGeometry.h"
#include "VornCore/Document/NoteNode.h"

#include <QHash>
#include <QUuid>
#include <optional>
#include <span>

namespace vorn {

class LinkEndpointIndex {
public:
    LinkEndpointIndex(std::span<const NoteNode> nodes, std::span<const Excerpt> annotationAnchors,
                      std::span<const MarkHitTarget> marks);

    // Nothing for an unset id or one that is not there.
    const NoteNode* node(const std::optional<QUuid>& id) const { return find(nodes_, id); }
    const Excerpt* annotationAnchor(const std::optional<QUuid>& id) const { return find(anchors_, id); }
    const MarkHitTarget* mark(const std::optional<QUuid>& id) const { return find(marks_, id); }

private:
    template <class T>
    static const T* find(const QHash<QUuid, const T*>& in, const std::optional<QUuid>& id) {
        return id ? in.value(*id, nullptr) : nullptr;
    }

    QHash<QUuid, const NoteNode*> nodes_;
    QHash<QUuid, const Excerpt*> anchors_;
    QHash<QUuid, const MarkHitTarget*> marks_;
};

} // namespace vorn
