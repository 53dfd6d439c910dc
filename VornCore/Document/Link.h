#pragma once

// A link: the curved stroke from a node (the tail) to another node, an open
// position, an excerpt or a mark (the head). A plain value, coded to and from
// JSON as one object of a canvas document's "links" array.
//
// JSON (keys are the field names; optional fields are left out when absent):
//   id, sourceNodeID           UUID text, required
//   targetNodeID               UUID text                      (interfile)
//   type                       "interfile" | "dangling" | "annotation"; missing: interfile
//   targetPosition             [x, y]                         (dangling)
//   targetAnchorID, targetMarkID  UUID text                   (annotation)
//   style                      LinkStyle object; missing: the type's default style
//   label                      text
//   labelOverrideVersion       integer >= 1; missing: 1, and a blank label is dropped
//   direction                  "directed" | "undirected" | "bidirectional"; rewrites the arrows
//   color                      the colour as typed ("blue", "#f00"); applied when it reads
//   detachedSentence           text, kept as is
//   controlPointOffset         [width, height]; missing: [0, 0]
//   strokeColorRed/Green/Blue/Alpha  numbers; missing: 0, 0, 0, 1
//   strokeColorRole            "themeDefault" | "fixed"; missing: inferred from the stroke
//   createdAt                  date; missing: the time of decoding
// Reading normalises theme ink: an override or stroke that is opaque black or
// white follows the theme.

#include "VornCore/Document/LinkEndpointRole.h"
#include "VornCore/Document/LinkStyle.h"
#include "VornCore/JSON/Date.h"

#include <QUuid>
#include <cstdint>

namespace vorn {

struct Link {
    QUuid id;
    QUuid sourceNodeID;
    std::optional<QUuid> targetNodeID;
    LinkType type = LinkType::interfile;
    std::optional<Point> targetPosition;
    std::optional<QUuid> targetAnchorID;
    std::optional<QUuid> targetMarkID;
    LinkStyle style = LinkStyle::defaultFor(LinkType::interfile);
    std::optional<QString> label;
    std::int64_t labelOverrideVersion = 1;
    std::optional<LinkDirection> direction;
    std::optional<QString> color;
    std::optional<QString> detachedSentence;
    Size controlPointOffset;
    double strokeColorRed = 0;
    double strokeColorGreen = 0;
    double strokeColorBlue = 0;
    double strokeColorAlpha = 1;
    LinkStrokeColorRole strokeColorRole = LinkStrokeColorRole::themeDefault;
    Date createdAt;

    // The general maker. The stroke takes strokeColor's components when given
    // (else 0, 0, 0, 1); the role is stored as passed. Without a style the
    // link gets the type's default style; a given style gets an `arrow` marker
    // where it shows arrows with `none`. createdAt is now.
    static Link make(const QUuid& id, const QUuid& sourceNodeID, std::optional<QUuid> targetNodeID,
                     std::optional<Point> targetPosition, std::optional<QUuid> targetAnchorID,
                     std::optional<QUuid> targetMarkID, LinkType type, Size controlPointOffset = {},
                     std::optional<LinkColor> strokeColor = std::nullopt,
                     LinkStrokeColorRole strokeColorRole = LinkStrokeColorRole::themeDefault,
                     std::optional<LinkStyle> style = std::nullopt);
    // A node-to-node (interfile) link with the default interfile style.
    static Link nodeToNode(const QUuid& id, const QUuid& sourceNodeID, const QUuid& targetNodeID,
                           Size controlPointOffset = {}, std::optional<LinkColor> strokeColor = std::nullopt,
                           LinkStrokeColorRole strokeColorRole = LinkStrokeColorRole::themeDefault);

    // The link's own stroke colour (ignores the style's override).
    LinkColor strokeColor() const;
    // The override when present, else the stroke colour.
    LinkColor effectiveColor() const;
    bool followsThemeInk() const;

    // Opaque black or white: alpha > 0.95 and every component < 0.01, or every one > 0.99.
    static bool isThemeDefaultInkColor(double red, double green, double blue, double alpha);
    static bool isThemeDefaultInkColor(const LinkColor& color);
    static LinkStrokeColorRole inferredStrokeColorRole(double red, double green, double blue, double alpha);

    // A colour string: "#rgb", "#rrggbb", "#rrggbbaa" or one of 13 names
    // (black, white, gray/grey, red, orange, yellow, green, blue, purple, pink,
    // cyan, teal), trimmed and case-insensitive. Absent when it does not read.
    static std::optional<LinkColor> visualUIColor(const QString& text);
    // "#RRGGBB" of the colour's clamped components; alpha is ignored.
    static QString hexString(const LinkColor& color);
    // Without a version a blank label is dropped; otherwise the label is kept as it is.
    static std::optional<QString> migratedLabelOverride(const std::optional<QString>& label,
                                                        std::optional<std::int64_t> version);

    // The link joins the two nodes, in either order.
    bool pairs(const QUuid& a, const QUuid& b) const;
    bool drawsEndpointDot(LinkGeometry::EndpointRole at) const;
    // No visible label text.
    bool showsBendHandle() const;

    void applyDirection(LinkDirection direction);
    void applyVisualColor(const QString& text, const LinkColor& ui);
    // Exchanges the two nodes and the two arrows of a node-to-node link.
    void turnAround();

    friend bool operator==(const Link&, const Link&) = default;
};

template <>
struct JSONCoder<Link> {
    VORN_STREAMED_JSON_CODER(Link);
};

std::ostream& operator<<(std::ostream& os, const Link& link);

} // namespace vorn
