#pragma once

// A line dropped with one end on a node becomes a link from that node; a link
// turned back into a line remembers its node relation. Pure functions: they
// return new values and change nothing else.

#include "VornCore/Document/DiagramPrimitive.h"
#include "VornCore/Document/Link.h"
#include "VornCore/Document/NoteNode.h"

namespace vorn::LineLinkConversion {

// Which end of a line was dropped onto a node. Not coded.
enum class LineEnd { start, end };

// A dangling link from `node` whose head is the line's free end; it takes over
// the line's identity, title (as label), stroke and arrows.
Link link(const DiagramPrimitive& line, LineEnd end, const NoteNode& node);

// A line from tail to head with the link's identity, label, stroke and
// arrows; an interfile link's line keeps its relation. The colour is the
// resolved text when given, none when the link follows the theme ink, else
// the "#RRGGBB" text of its effective colour.
DiagramPrimitive line(const Link& link, Point tailWorld, Point headWorld,
                      const std::optional<QString>& resolvedColorHex = std::nullopt);

} // namespace vorn::LineLinkConversion
