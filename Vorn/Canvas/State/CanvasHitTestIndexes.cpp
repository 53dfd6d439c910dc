#include "Vorn/Canvas/State/CanvasHitTestIndexes.h"

#include "VornCore/Canvas/Presentation/LinkEndpointIndex.h"

#include <QHash>
#include <bit>

namespace vorn {

namespace {

// FNV-1a over 64-bit words: order-sensitive, so a reordering of ends (the
// first with an id wins) changes it too.
class Fingerprint {
public:
    void add(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h_ ^= (v >> (8 * i)) & 0xff;
            h_ *= 1099511628211ULL;
        }
    }
    void add(double v) { add(std::bit_cast<std::uint64_t>(v)); }
    void add(const QString& s) { add(std::uint64_t(qHash(s)) ^ (std::uint64_t(s.size()) << 32)); }
    void add(const QUuid& id) { add(std::uint64_t(qHash(id))); }
    void add(const Rect& r) {
        add(r.origin.x);
        add(r.origin.y);
        add(r.size.width);
        add(r.size.height);
    }
    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = 14695981039346656037ULL;
};

} // namespace

std::uint64_t CanvasHitTestIndexes::endsFingerprint(std::span<const NoteNode> nodes,
                                                    std::span<const Excerpt> anchors,
                                                    std::span<const MarkHitTarget> marks) {
    Fingerprint f;
    f.add(std::uint64_t(nodes.size()));
    for (const NoteNode& n : nodes) {
        // What a link's curve reads of a node: its bounds and, for symbol and
        // shape appearances, the frames fitted to the title.
        f.add(n.id);
        f.add(n.bounds);
        f.add(n.position.x);
        f.add(n.position.y);
        f.add(n.appearanceRawValue);
        f.add(n.displayTitle());
        f.add(n.fontSize);
        f.add(n.resolvedGlyphSize());
        f.add(std::uint64_t(n.kind));
    }
    f.add(std::uint64_t(anchors.size()));
    for (const Excerpt& e : anchors) {
        f.add(e.id);
        f.add(e.bounds);
    }
    f.add(std::uint64_t(marks.size()));
    for (const MarkHitTarget& m : marks) {
        f.add(m.id);
        f.add(m.boundsWorld);
    }
    return f.value();
}

const CanvasHitTestIndexes::PressContent&
CanvasHitTestIndexes::content(const ContentKey& key, const std::function<PressContent()>& build) {
    if (contentKey_ != key) {
        content_ = build();
        contentKey_ = key;
        ++contentBuilds_;
    }
    return content_;
}

const CanvasElementSpatialIndex& CanvasHitTestIndexes::elements(const InkStrokeLookup& strokes) {
    const std::pair<int, int> key{contentBuilds_, strokeBuilds_};
    if (elementKey_ != key) {
        elementIndex_ = CanvasElementSpatialIndex(content_.nodes, content_.anchors, content_.marks, strokes);
        elementKey_ = key;
        ++elementBuilds_;
    }
    return elementIndex_;
}

const LinkSpatialIndex& CanvasHitTestIndexes::links(std::uint64_t linksRevision,
                                                    std::span<const Link> links) {
    // The fingerprint is taken once per content generation: a press on
    // unchanged content reads no end object.
    if (!endsOfContent_ || endsOfContent_->first != contentBuilds_)
        endsOfContent_ = {contentBuilds_, endsFingerprint(content_.nodes, content_.anchors, content_.marks)};
    const LinkKey key{linksRevision, endsOfContent_->second, links.size()};
    if (linkKey_ != key) {
        linkIndex_ =
            LinkSpatialIndex(links, LinkEndpointIndex(content_.nodes, content_.anchors, content_.marks));
        linkKey_ = key;
        ++linkBuilds_;
    }
    return linkIndex_;
}

const InkStrokeLookup& CanvasHitTestIndexes::strokes(const InkStore& store) {
    // Holding the list makes the store copy it before any change, so a new
    // list always comes with a new pointer; the revision covers the rest.
    SharedInkStrokeList list = store.snapshot();
    if (strokeRevision_ != store.presentationRevision() || list != strokeList_) {
        strokeList_ = std::move(list);
        strokeLookup_ = InkStrokeLookup(*strokeList_);
        strokeRevision_ = store.presentationRevision();
        ++strokeBuilds_;
    }
    return strokeLookup_;
}

} // namespace vorn
