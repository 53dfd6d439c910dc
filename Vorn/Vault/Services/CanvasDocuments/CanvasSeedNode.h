#pragma once

// A note that the application supplies itself (tutorial content, seeds of a
// new canvas), to be placed as a file-backed note node centred on `center`
// (world points). Without a size the node takes the recommended size for its
// title. A plain value.

#include "VornCore/Base/Geometry.h"

#include <QString>
#include <optional>

namespace vorn {

struct CanvasSeedNode {
    QString title;   // base title; made unique, and the note's file name derives from it
    QString content; // Markdown body of the note file and of the node
    Point center;
    std::optional<Size> size;

    // Origin (center - size / 2) and the size (or the recommended one).
    Rect bounds() const;

    friend bool operator==(const CanvasSeedNode&, const CanvasSeedNode&) = default;
};

} // namespace vorn
