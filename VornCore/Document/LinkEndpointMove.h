#pragma once

// Moving a link's head or tail: each returns the rewritten link, or nothing
// when the move would make the link start and end at one node.

#include "VornCore/Document/Link.h"
#include "VornCore/Document/NoteNode.h"

namespace vorn::LinkEndpointMove {

// Onto a node: an interfile link; a dangling link takes the interfile default style.
std::optional<Link> head(const Link& link, const NoteNode& onto);
// Onto an excerpt or a mark: an annotation link; the style is kept.
Link headOntoExcerpt(const Link& link, const QUuid& excerptID);
Link headOntoMark(const Link& link, const QUuid& markID);
// Into open space: a dangling link; a link that was not dangling takes the dangling default style.
Link headToOpenSpace(const Link& link, Point point);
std::optional<Link> tail(const Link& link, const NoteNode& onto);

} // namespace vorn::LinkEndpointMove
