#pragma once

// One drawable writing item: a text mark, or an excerpt with the text mark
// rendered from its recognised text when it shows text. Clients that build
// display copies (dragged or resized items) may replace mark and boundsWorld.

#include "VornCore/Document/Mark.h"

#include <QUuid>
#include <iosfwd>
#include <optional>

namespace vorn {

struct WritingRenderItem {
    QUuid id; // of the mark or excerpt
    std::optional<Mark> mark;
    Rect boundsWorld;
    bool isExcerpt = false;
    bool sourceRemoved = false; // excerpts only: the source span left the note
    std::optional<QUuid> noteID;
    std::optional<QUuid> linkedNodeID;

    friend bool operator==(const WritingRenderItem&, const WritingRenderItem&) = default;
};

std::ostream& operator<<(std::ostream& os, const WritingRenderItem& item);

} // namespace vorn
