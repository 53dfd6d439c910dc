#pragma once

// The look-ups a press on the canvas needs, kept between presses so that a
// press costs work near its point rather than a pass over every node, mark,
// link and stroke: the content as presented (nodes, excerpts, mark targets),
// the spatial index of those, the links' spatial index and the strokes by id.
//
// The presented content is taken as current while its key is unchanged: the
// canvas content's revisions of its nodes and of its writing (marks,
// excerpts, mark membership), the canvas state's of its drag and resize
// presentations, the writing presentation's revision, and the ink store's stroke list, revision and
// selection drag. Each build gets a new generation; the element index is
// current while the generation and the stroke lookup are.
//
// The link index is built from the links and the presented things their ends
// attach to. It is taken as current while the links are unchanged (the
// canvas content raises linksRevision in its one links setter) and the ends'
// geometry has the same fingerprint; a node drag, a resize or a title edit
// changes the fingerprint without touching the links. The stroke lookup is
// current while the ink store hands out the same stroke list at the same
// presentation revision; it holds that list, so its pointers stay valid.
//
// Owned by one CanvasState; GUI thread only.

#include "VornCore/Canvas/Ink/InkStore.h"
#include "VornCore/Canvas/Input/CanvasElementSpatialIndex.h"
#include "VornCore/Canvas/Input/InkStrokeLookup.h"
#include "VornCore/Canvas/Input/LinkSpatialIndex.h"
#include "VornCore/Document/Excerpt.h"
#include "VornCore/Document/Link.h"
#include "VornCore/Document/MarkGeometry.h"
#include "VornCore/Document/NoteNode.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace vorn {

class CanvasHitTestIndexes {
public:
    // What a press tests, as the canvas presents it.
    struct PressContent {
        std::vector<NoteNode> nodes;
        std::vector<Excerpt> anchors;
        std::vector<MarkHitTarget> marks;
    };
    // What the presented content is computed from.
    struct ContentKey {
        std::uint64_t nodesRevision = 0;
        std::uint64_t writingRevision = 0;
        std::uint64_t presentationStatesRevision = 0;
        std::uint64_t writingPresentationRevision = 0;
        std::uint64_t inkRevision = 0;
        const void* inkList = nullptr;
        bool inkDragging = false;
        Point inkDragOffset;
        friend bool operator==(const ContentKey&, const ContentKey&) = default;
    };

    // The content for the key, built again (with `build`) only when the key changed.
    const PressContent& content(const ContentKey& key, const std::function<PressContent()>& build);
    // The spatial index of the current content (content() first) and this stroke lookup.
    const CanvasElementSpatialIndex& elements(const InkStrokeLookup& strokes);
    // The links' index over the current content (content() first).
    const LinkSpatialIndex& links(std::uint64_t linksRevision, std::span<const Link> links);

    // A hash of what the links' curves read of their end objects, in order.
    static std::uint64_t endsFingerprint(std::span<const NoteNode> nodes, std::span<const Excerpt> anchors,
                                         std::span<const MarkHitTarget> marks);

    // The lookup of the store's strokes, built again only when they changed.
    const InkStrokeLookup& strokes(const InkStore& store);

    // How often each was built (for tests of when they are kept).
    int linkBuilds() const { return linkBuilds_; }
    int strokeBuilds() const { return strokeBuilds_; }
    int contentBuilds() const { return contentBuilds_; }
    int elementBuilds() const { return elementBuilds_; }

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
    std::optional<ContentKey> contentKey_;
    PressContent content_;
    int contentBuilds_ = 0; // also the content's generation
    // The ends' fingerprint of the content generation it was taken for.
    std::optional<std::pair<int, std::uint64_t>> endsOfContent_;
    std::optional<std::pair<int, int>> elementKey_; // content generation, stroke builds
    CanvasElementSpatialIndex elementIndex_;
    int elementBuilds_ = 0;
};

} // namespace vorn
