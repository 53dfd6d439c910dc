#pragma once

// The look-ups a press on the canvas needs, kept between presses so that a
// press costs work near its point rather than a pass over every link and
// stroke: the links' spatial index and the strokes by id.
//
// The link index is built from the links and the presented things their ends
// attach to. It is taken as current while the links are unchanged (the
// canvas state raises linksRevision in its one links setter) and the ends'
// geometry has the same fingerprint; a node drag, a resize or a title edit
// changes the fingerprint without touching the links. The stroke lookup is
// current while the ink store hands out the same stroke list at the same
// presentation revision; it holds that list, so its pointers stay valid.
//
// Owned by one CanvasState; GUI thread only.

#include "VornCore/Canvas/Ink/InkStore.h"
#include "VornCore/Canvas/Input/InkStrokeLookup.h"
#include "VornCore/Canvas/Input/LinkSpatialIndex.h"
#include "VornCore/Document/Excerpt.h"
#include "VornCore/Document/Link.h"
#include "VornCore/Document/MarkGeometry.h"
#include "VornCore/Document/NoteNode.h"

#include <cstdint>
#include <optional>
#include <span>

namespace vorn {

class CanvasHitTestIndexes {
public:
    // A hash of what the links' curves read of their end objects, in order.
    static std::uint64_t endsFingerprint(std::span<const NoteNode> nodes, std::span<const Excerpt> anchors,
                                         std::span<const MarkHitTarget> marks);

    // The index for these links and ends, built again only when they changed.
    const LinkSpatialIndex& links(std::uint64_t linksRevision, std::span<const Link> links,
                                  std::span<const NoteNode> nodes, std::span<const Excerpt> anchors,
                                  std::span<const MarkHitTarget> marks);
    // The lookup of the store's strokes, built again only when they changed.
    const InkStrokeLookup& strokes(const InkStore& store);

    // How often each was built (for tests of when they are kept).
    int linkBuilds() const { return linkBuilds_; }
    int strokeBuilds() const { return strokeBuilds_; }

private:
    struct LinkKey {
        std::uint64_t linksRevision = 0;
        std::uint64_t ends = 0;
        std::size_t count = 0;
        friend bool operator==(const LinkKey&, const LinkKey&) = default;
    };
    std::optional<LinkKey> linkKey_;
    LinkSpatialIndex linkIndex_;
    std::optional<std::uint64_t> strokeRevision_;
    SharedInkStrokeList strokeList_;
    InkStrokeLookup strokeLookup_;
    int linkBuilds_ = 0;
    int strokeBuilds_ = 0;
};

} // namespace vorn
