#include "VornCore/Document/LinkStyle.h"

#include "VornCore/JSON/JSONCodingService.h"
#include "VornCore/JSON/detail/JSONValueCoding.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace vorn {

using namespace jsoncoding;

QString displayName(LineStyle style) {
    switch (style) {
    case LineStyle::solid:
        return QStringLiteral("Solid");
    case LineStyle::dashed:
        return QStringLiteral("Dashed");
    case LineStyle::dotted:
        return QStringLiteral("Dotted");
    }
    return {};
}

ArrowheadStyle resolvedForVisibleArrows(ArrowheadStyle style, bool start, bool end, ArrowheadStyle fallback) {
    return (start || end) && style == ArrowheadStyle::none ? fallback : style;
}

LinkColor LinkColor::fromQColor(const QColor& color) {
    float r, g, b, a;
    color.getRgbF(&r, &g, &b, &a);
    return {r, g, b, a};
}

QColor LinkColor::ui() const {
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue),
                            static_cast<float>(alpha));
}

LinkStyle LinkStyle::make(ArrowheadStyle arrowheadStyle, LineStyle lineStyle, double lineThickness,
                          std::optional<LinkColor> colorOverride, double labelOffset, double labelFontSize,
                          Size labelPositionOffset, bool sourceArrow, bool targetArrow) {
    return LinkStyle{arrowheadStyle,
                     lineStyle,
                     lineThickness,
                     colorOverride,
                     labelOffset,
                     clampedLabelFontSize(labelFontSize),
                     normalizedLabelPositionOffset(labelPositionOffset),
                     sourceArrow,
                     targetArrow};
}

LinkStyle LinkStyle::defaultFor(LinkType type) {
    switch (type) {
    case LinkType::interfile:
        return make(ArrowheadStyle::none, LineStyle::solid, 1.5, std::nullopt, 12, 12, {}, false, false);
    case LinkType::dangling:
        return make(ArrowheadStyle::arrow, LineStyle::dashed, 2.0, std::nullopt, 12, 12, {}, false, true);
    case LinkType::annotation:
        return make(ArrowheadStyle::arrow, LineStyle::solid, 2.5, std::nullopt, 12, 12, {}, false, true);
    }
    return {};
}

double LinkStyle::clampedLabelFontSize(double size) {
    // A NaN size takes the lower bound rather than staying NaN.
    if (std::isnan(size))
        return minimumLabelFontSize;
    return std::clamp(size, minimumLabelFontSize, maximumLabelFontSize);
}

Size LinkStyle::normalizedLabelPositionOffset(Size offset) {
    if (!offset.isFinite())
        return {};
    // An offset scaled down once can come out a rounding step over the limit;
    // it must stay as it is, or every save would nudge it again.
    constexpr double roundingSlack = 1e-12;
    double length = std::hypot(offset.width, offset.height);
    if (length > maximumLabelPositionOffsetLength * (1 + roundingSlack)) {
        double scale = maximumLabelPositionOffsetLength / length;
        return {offset.width * scale, offset.height * scale};
    }
    return offset;
}

void LinkStyle::ensureVisibleEndpointHasMarker(ArrowheadStyle fallback) {
    if ((sourceArrow || targetArrow) && arrowheadStyle == ArrowheadStyle::none)
        arrowheadStyle = fallback;
}

namespace {

// Keys in sorted order, so that a stream writes them without reordering.
template <class Out>
void encodeLinkColor(const LinkColor& c, const JSONEncoder& e, Out& out) {
    ObjectWriter w(out, e);
    w.set("alpha", c.alpha);
    w.set("blue", c.blue);
    w.set("green", c.green);
    w.set("red", c.red);
}

template <class Json>
std::expected<LinkColor, JSONError> decodeLinkColor(const Json& v, const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "LinkColor"));
    LinkColor c;
    VORN_TRY(c.red, r.template required<double>("red"));
    VORN_TRY(c.green, r.template required<double>("green"));
    VORN_TRY(c.blue, r.template required<double>("blue"));
    VORN_TRY(c.alpha, r.template required<double>("alpha"));
    return c;
}

template <class Out>
void encodeLinkStyle(const LinkStyle& s, const JSONEncoder& e, Out& out) {
    ObjectWriter w(out, e);
    w.set("arrowheadStyle", s.arrowheadStyle);
    w.setIfPresent("colorOverride", s.colorOverride);
    w.set("labelFontSize", s.labelFontSize);
    w.set("labelOffset", s.labelOffset);
    w.set("labelPositionOffset", s.labelPositionOffset);
    w.set("lineStyle", s.lineStyle);
    w.set("lineThickness", s.lineThickness);
    w.set("sourceArrow", s.sourceArrow);
    w.set("targetArrow", s.targetArrow);
}

template <class Json>
std::expected<LinkStyle, JSONError> decodeLinkStyle(const Json& v, const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "LinkStyle"));
    LinkStyle s;
    VORN_TRY(s.arrowheadStyle, r.template required<ArrowheadStyle>("arrowheadStyle"));
    VORN_TRY(s.lineStyle, r.template required<LineStyle>("lineStyle"));
    VORN_TRY(s.lineThickness, r.template required<double>("lineThickness"));
    VORN_TRY(s.colorOverride, r.template optional<LinkColor>("colorOverride"));
    VORN_TRY(s.labelOffset, r.template optional<double>("labelOffset", 12.0));
    VORN_TRY(double fontSize, r.template optional<double>("labelFontSize", 14.0));
    s.labelFontSize = LinkStyle::clampedLabelFontSize(fontSize);
    VORN_TRY(Size offset, r.template optional<Size>("labelPositionOffset", Size{}));
    s.labelPositionOffset = LinkStyle::normalizedLabelPositionOffset(offset);
    VORN_TRY(s.sourceArrow, r.template optional<bool>("sourceArrow", false));
    VORN_TRY(s.targetArrow,
             r.template optional<bool>("targetArrow", s.arrowheadStyle != ArrowheadStyle::none));
    return s;
}

} // namespace

VORN_DEFINE_STREAMED_JSON_CODER(LinkColor, encodeLinkColor, decodeLinkColor)
VORN_DEFINE_STREAMED_JSON_CODER(LinkStyle, encodeLinkStyle, decodeLinkStyle)

std::ostream& operator<<(std::ostream& os, const LinkColor& c) {
    return os << "LinkColor(" << c.red << ", " << c.green << ", " << c.blue << ", " << c.alpha << ")";
}

std::ostream& operator<<(std::ostream& os, const LinkStyle& s) {
    auto text = JSONCodingService().compactEncoder().encode(s);
    return os << (text ? *text : text.error().message());
}

} // namespace vorn
