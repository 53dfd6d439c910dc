#pragma once

// The legacy canvas container: {"nodes": [...], "links": [...], "annotationAnchors": [...]}.
// "nodes" is required; a missing "links" or "annotationAnchors" reads as
// absent and an absent list writes no key (an empty one writes []). Other
// keys are ignored.

#include "VornCore/Document/Excerpt.h"
#include "VornCore/Document/Link.h"
#include "VornCore/Document/NoteNode.h"

#include <vector>

namespace vorn {

struct CanvasWrapper {
    std::vector<NoteNode> nodes;
    std::optional<std::vector<Link>> links;
    std::optional<std::vector<Excerpt>> annotationAnchors;

    friend bool operator==(const CanvasWrapper&, const CanvasWrapper&) = default;
};

template <>
struct JSONCoder<CanvasWrapper> {
    VORN_STREAMED_JSON_CODER(CanvasWrapper);
};

} // namespace vorn
