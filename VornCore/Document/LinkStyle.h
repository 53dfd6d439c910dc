#pragma once

// The visual vocabulary of links (and of line diagram primitives): stroke
// patterns, arrowheads, the RGBA colour record and the link style.

#include "VornCore/Base/Geometry.h"
#include "VornCore/JSON/JSONCoder.h"
#include "VornCore/JSON/RawEnum.h"

#include <QColor>
#include <QString>
#include <iosfwd>
#include <optional>

namespace vorn {

// What a link's head is attached to.
enum class LinkType {
    interfile,  // another node (targetNodeID)
    dangling,   // open canvas space (targetPosition)
    annotation, // an excerpt (targetAnchorID) or a mark (targetMarkID)
};

enum class LinkDirection { directed, undirected, bidirectional };

// The shape drawn at an end that shows an arrow.
enum class ArrowheadStyle { none, arrow, dot, filledDiamond, hollowDiamond, hollowTriangle };

enum class LineStyle { solid, dashed, dotted };

enum class LinkStrokeColorRole {
    themeDefault, // the stroke follows the theme's ink colour
    fixed,        // the stroke keeps its own colour
};

// Which part of a selected link has the focus. Not coded.
enum class LinkSelectionFocus { stroke, label };

template <>
struct RawEnum<LinkType> {
    static constexpr std::string_view typeName = "LinkType";
    static constexpr std::array<std::string_view, 3> rawValues{"interfile", "dangling", "annotation"};
};
template <>
struct RawEnum<LinkDirection> {
    static constexpr std::string_view typeName = "LinkDirection";
    static constexpr std::array<std::string_view, 3> rawValues{"directed", "undirected", "bidirectional"};
};
template <>
struct RawEnum<ArrowheadStyle> {
    static constexpr std::string_view typeName = "ArrowheadStyle";
    static constexpr std::array<std::string_view, 6> rawValues{
        "none", "arrow", "dot", "filledDiamond", "hollowDiamond", "hollowTriangle"};
};
template <>
struct RawEnum<LineStyle> {
    static constexpr std::string_view typeName = "LineStyle";
    static constexpr std::array<std::string_view, 3> rawValues{"solid", "dashed", "dotted"};
};
template <>
struct RawEnum<LinkStrokeColorRole> {
    static constexpr std::string_view typeName = "LinkStrokeColorRole";
    static constexpr std::array<std::string_view, 2> rawValues{"themeDefault", "fixed"};
};

// "Solid", "Dashed", "Dotted".
QString displayName(LineStyle style);

// The default when an arrow is shown at either end and the style is `none`;
// otherwise the style itself.
ArrowheadStyle resolvedForVisibleArrows(ArrowheadStyle style, bool start, bool end, ArrowheadStyle fallback);

// An RGBA colour, components nominally in 0...1 (stored unchanged outside it).
// It also stands for the platform colour of drawing code: convert with ui() and
// fromQColor() at the drawing edge.
struct LinkColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    static LinkColor fromQColor(const QColor& color);
    QColor ui() const;

    friend bool operator==(const LinkColor&, const LinkColor&) = default;
};

struct LinkStyle {
    static constexpr double minimumLabelFontSize = 8;
    static constexpr double maximumLabelFontSize = 32;
    // sqrt(12352), the length of (96, 56).
    static constexpr double maximumLabelPositionOffsetLength = 111.13955191559843;

    ArrowheadStyle arrowheadStyle = ArrowheadStyle::none;
    LineStyle lineStyle = LineStyle::solid;
    double lineThickness = 1.5;
    std::optional<LinkColor> colorOverride;
    double labelOffset = 12;
    double labelFontSize = 12;
    Size labelPositionOffset;
    bool sourceArrow = false;
    bool targetArrow = false;

    // The maker: clamps labelFontSize to 8...32 and normalises labelPositionOffset.
    static LinkStyle make(ArrowheadStyle arrowheadStyle, LineStyle lineStyle, double lineThickness,
                          std::optional<LinkColor> colorOverride, double labelOffset, double labelFontSize,
                          Size labelPositionOffset, bool sourceArrow, bool targetArrow);
    static LinkStyle defaultFor(LinkType type);

    // 8...32.
    static std::pair<double, double> labelFontSizeRange() {
        return {minimumLabelFontSize, maximumLabelFontSize};
    }
    static double clampedLabelFontSize(double size);
    // Non-finite: (0, 0); longer than 111.139...: scaled down to that length.
    static Size normalizedLabelPositionOffset(Size offset);

    // When an arrow is shown at either end and the style is `none`, use the given default.
    void ensureVisibleEndpointHasMarker(ArrowheadStyle fallback);

    friend bool operator==(const LinkStyle&, const LinkStyle&) = default;
};

template <>
struct JSONCoder<LinkColor> {
    VORN_STREAMED_JSON_CODER(LinkColor);
};

template <>
struct JSONCoder<LinkStyle> {
    VORN_STREAMED_JSON_CODER(LinkStyle);
};

std::ostream& operator<<(std::ostream& os, const LinkColor& c);
std::ostream& operator<<(std::ostream& os, const LinkStyle& s);

} // namespace vorn
