#pragma once

// What the link editor shows of a link between two notes: the two titles,
// and which end is drawn further left on the canvas, so the editor names the
// ends in the order they stand. A plain value.

#include "VornCore/Document/Link.h"
#include "VornCore/Document/NoteNode.h"

#include <QString>
#include <iosfwd>
#include <optional>

namespace vorn {

struct LinkEditorPresentation {
    // Nodes whose centres are closer than this horizontally keep the link's own order.
    static constexpr double sideBySideToleranceWorld = 20;

    QString sourceTitle;
    QString targetTitle;
    bool sourceIsLeft = true;

    QString leftEndpointTitle() const { return sourceIsLeft ? sourceTitle : targetTitle; }
    QString rightEndpointTitle() const { return sourceIsLeft ? targetTitle : sourceTitle; }

    // Only a node-to-node (interfile) link with a target node has one.
    static std::optional<LinkEditorPresentation> presentation(const Link& link, const NoteNode& sourceNode,
                                                              const NoteNode* targetNode);
    static bool canvasSourceIsLeft(const NoteNode& source, const NoteNode& target);

    friend bool operator==(const LinkEditorPresentation&, const LinkEditorPresentation&) = default;
};

std::ostream& operator<<(std::ostream& os, const LinkEditorPresentation& p);

} // namespace vorn
