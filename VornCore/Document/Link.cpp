#include "VornCore/Document/Link.h"

#include "VornCore/JSON/JSONCodingService.h"
#include "VornCore/JSON/detail/JSONValueCoding.h"

#include <QHash>
#include <QRegularExpression>
#include <cmath>
#include <ostream>

namespace vorn {

using namespace jsoncoding;

namespace {

LinkColor rgb255(int r, int g, int b) {
    return {r / 255.0, g / 255.0, b / 255.0, 1};
}

// The named colours of colour strings. The system colours are those of the
// platform the documents were first written on (light appearance).
const QHash<QString, LinkColor>& namedColors() {
    static const QHash<QString, LinkColor> table{
        {QStringLiteral("black"), {0, 0, 0, 1}},         {QStringLiteral("white"), {1, 1, 1, 1}},
        {QStringLiteral("gray"), {0.5, 0.5, 0.5, 1}},    {QStringLiteral("grey"), {0.5, 0.5, 0.5, 1}},
        {QStringLiteral("red"), rgb255(255, 59, 48)},    {QStringLiteral("orange"), rgb255(255, 149, 0)},
        {QStringLiteral("yellow"), rgb255(255, 204, 0)}, {QStringLiteral("green"), rgb255(52, 199, 89)},
        {QStringLiteral("blue"), rgb255(0, 122, 255)},   {QStringLiteral("purple"), rgb255(175, 82, 222)},
        {QStringLiteral("pink"), rgb255(255, 45, 85)},   {QStringLiteral("cyan"), rgb255(50, 173, 230)},
        {QStringLiteral("teal"), rgb255(48, 176, 199)},
    };
    return table;
}

bool isBlank(const QString& s) {
    return s.trimmed().isEmpty();
}

} // namespace

Link Link::make(const QUuid& id, const QUuid& sourceNodeID, std::optional<QUuid> targetNodeID,
                std::optional<Point> targetPosition, std::optional<QUuid> targetAnchorID,
                std::optional<QUuid> targetMarkID, LinkType type, Size controlPointOffset,
                std::optional<LinkColor> strokeColor, LinkStrokeColorRole strokeColorRole,
                std::optional<LinkStyle> style) {
    Link link;
    link.id = id;
    link.sourceNodeID = sourceNodeID;
    link.targetNodeID = targetNodeID;
    link.type = type;
    link.targetPosition = targetPosition;
    link.targetAnchorID = targetAnchorID;
    link.targetMarkID = targetMarkID;
    link.controlPointOffset = controlPointOffset;
    if (strokeColor) {
        link.strokeColorRed = strokeColor->red;
        link.strokeColorGreen = strokeColor->green;
        link.strokeColorBlue = strokeColor->blue;
        link.strokeColorAlpha = strokeColor->alpha;
    }
    link.strokeColorRole = strokeColorRole;
    if (style) {
        link.style = *style;
        link.style.ensureVisibleEndpointHasMarker(ArrowheadStyle::arrow);
    } else {
        link.style = LinkStyle::defaultFor(type);
    }
    link.createdAt = Date::now();
    return link;
}

Link Link::nodeToNode(const QUuid& id, const QUuid& sourceNodeID, const QUuid& targetNodeID,
                      Size controlPointOffset, std::optional<LinkColor> strokeColor,
                      LinkStrokeColorRole strokeColorRole) {
    return make(id, sourceNodeID, targetNodeID, std::nullopt, std::nullopt, std::nullopt, LinkType::interfile,
                controlPointOffset, strokeColor, strokeColorRole, std::nullopt);
}

LinkColor Link::strokeColor() const {
    return {strokeColorRed, strokeColorGreen, strokeColorBlue, strokeColorAlpha};
}

LinkColor Link::effectiveColor() const {
    return style.colorOverride ? *style.colorOverride : strokeColor();
}

bool Link::followsThemeInk() const {
    if (style.colorOverride)
        return isThemeDefaultInkColor(*style.colorOverride);
    if (strokeColorRole == LinkStrokeColorRole::themeDefault)
        return true;
    return isThemeDefaultInkColor(strokeColor());
}

bool Link::isThemeDefaultInkColor(double r, double g, double b, double a) {
    if (!(a > 0.95))
        return false;
    bool black = r < 0.01 && g < 0.01 && b < 0.01;
    bool white = r > 0.99 && g > 0.99 && b > 0.99;
    return black || white;
}

bool Link::isThemeDefaultInkColor(const LinkColor& c) {
    return isThemeDefaultInkColor(c.red, c.green, c.blue, c.alpha);
}

LinkStrokeColorRole Link::inferredStrokeColorRole(double r, double g, double b, double a) {
    return isThemeDefaultInkColor(r, g, b, a) ? LinkStrokeColorRole::themeDefault
                                              : LinkStrokeColorRole::fixed;
}

std::optional<LinkColor> Link::visualUIColor(const QString& text) {
    static const QRegularExpression hexDigits(QStringLiteral("^(?:[0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$"));
    QString s = text.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    if (s.startsWith(u'#')) {
        QString hex = s.mid(1);
        if (hex.size() == 3) {
            QString doubled;
            for (QChar c : hex)
                doubled += QString(2, c);
            hex = doubled;
        }
        if (!hexDigits.match(hex).hasMatch())
            return std::nullopt;
        bool ok = false;
        quint64 value = hex.toULongLong(&ok, 16);
        if (!ok)
            return std::nullopt;
        auto component = [&](int shift) { return static_cast<double>((value >> shift) & 0xFF) / 255.0; };
        if (hex.size() == 6)
            return LinkColor{component(16), component(8), component(0), 1};
        return LinkColor{component(24), component(16), component(8), component(0)};
    }
    auto it = namedColors().constFind(s.toLower());
    if (it == namedColors().constEnd())
        return std::nullopt;
    return *it;
}

QString Link::hexString(const LinkColor& color) {
    auto byte = [](double c) {
        if (std::isnan(c))
            c = 1;
        c = std::clamp(c, 0.0, 1.0);
        return static_cast<int>(c * 255.0);
    };
    return QString::asprintf("#%02X%02X%02X", byte(color.red), byte(color.green), byte(color.blue));
}

std::optional<QString> Link::migratedLabelOverride(const std::optional<QString>& label,
                                                   std::optional<std::int64_t> version) {
    if (!version && label)
        return isBlank(*label) ? std::nullopt : label;
    return label;
}

bool Link::pairs(const QUuid& a, const QUuid& b) const {
    if (!targetNodeID)
        return false;
    return (sourceNodeID == a && *targetNodeID == b) || (sourceNodeID == b && *targetNodeID == a);
}

bool Link::drawsEndpointDot(LinkGeometry::EndpointRole at) const {
    if (style.arrowheadStyle == ArrowheadStyle::none)
        return true;
    return at == LinkGeometry::EndpointRole::target ? !style.targetArrow : !style.sourceArrow;
}

bool Link::showsBendHandle() const {
    return !label || isBlank(*label);
}

void Link::applyDirection(LinkDirection d) {
    direction = d;
    style.sourceArrow = d == LinkDirection::bidirectional;
    style.targetArrow = d == LinkDirection::directed || d == LinkDirection::bidirectional;
    style.arrowheadStyle = d == LinkDirection::undirected ? ArrowheadStyle::none : ArrowheadStyle::arrow;
}

void Link::applyVisualColor(const QString& text, const LinkColor& ui) {
    color = text.trimmed();
    style.colorOverride = ui;
    strokeColorRole = LinkStrokeColorRole::fixed;
}

void Link::turnAround() {
    if (!targetNodeID)
        return;
    std::swap(sourceNodeID, *targetNodeID);
    std::swap(style.sourceArrow, style.targetArrow);
    style.ensureVisibleEndpointHasMarker(ArrowheadStyle::arrow);
}

namespace {

// Keys in sorted order, so that a stream writes them without reordering.
template <class Out>
void encodeLink(const Link& l, const JSONEncoder& e, Out& out) {
    ObjectWriter w(out, e);
    w.setIfPresent("color", l.color);
    w.set("controlPointOffset", l.controlPointOffset);
    w.set("createdAt", l.createdAt);
    w.setIfPresent("detachedSentence", l.detachedSentence);
    w.setIfPresent("direction", l.direction);
    w.set("id", l.id);
    w.setIfPresent("label", l.label);
    w.set("labelOverrideVersion", l.labelOverrideVersion);
    w.set("sourceNodeID", l.sourceNodeID);
    w.set("strokeColorAlpha", l.strokeColorAlpha);
    w.set("strokeColorBlue", l.strokeColorBlue);
    w.set("strokeColorGreen", l.strokeColorGreen);
    w.set("strokeColorRed", l.strokeColorRed);
    w.set("strokeColorRole", l.strokeColorRole);
    w.set("style", l.style);
    w.setIfPresent("targetAnchorID", l.targetAnchorID);
    w.setIfPresent("targetMarkID", l.targetMarkID);
    w.setIfPresent("targetNodeID", l.targetNodeID);
    w.setIfPresent("targetPosition", l.targetPosition);
    w.set("type", l.type);
}

template <class Json>
std::expected<Link, JSONError> decodeLink(const Json& v, const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "Link"));
    Link l;
    VORN_TRY(l.id, r.template required<QUuid>("id"));
    VORN_TRY(l.sourceNodeID, r.template required<QUuid>("sourceNodeID"));
    VORN_TRY(l.targetNodeID, r.template optional<QUuid>("targetNodeID"));
    VORN_TRY(l.targetPosition, r.template optional<Point>("targetPosition"));
    VORN_TRY(l.targetAnchorID, r.template optional<QUuid>("targetAnchorID"));
    VORN_TRY(l.targetMarkID, r.template optional<QUuid>("targetMarkID"));
    VORN_TRY(l.type, r.template optional<LinkType>("type", LinkType::interfile));

    VORN_TRY(std::optional<std::int64_t> version, r.template optional<std::int64_t>("labelOverrideVersion"));
    VORN_TRY(l.label, r.template optional<QString>("label"));
    if (!version) {
        l.label = Link::migratedLabelOverride(l.label, std::nullopt);
        l.labelOverrideVersion = 1;
    } else {
        l.labelOverrideVersion = *version >= 2 ? *version : 1;
    }

    VORN_TRY(l.direction, r.template optional<LinkDirection>("direction"));
    VORN_TRY(l.color, r.template optional<QString>("color"));
    VORN_TRY(l.detachedSentence, r.template optional<QString>("detachedSentence"));
    VORN_TRY(l.controlPointOffset, r.template optional<Size>("controlPointOffset", Size{}));
    VORN_TRY(l.strokeColorRed, r.template optional<double>("strokeColorRed", 0.0));
    VORN_TRY(l.strokeColorGreen, r.template optional<double>("strokeColorGreen", 0.0));
    VORN_TRY(l.strokeColorBlue, r.template optional<double>("strokeColorBlue", 0.0));
    VORN_TRY(l.strokeColorAlpha, r.template optional<double>("strokeColorAlpha", 1.0));
    VORN_TRY(std::optional<LinkStrokeColorRole> role,
             r.template optional<LinkStrokeColorRole>("strokeColorRole"));
    l.strokeColorRole = role ? *role
                             : Link::inferredStrokeColorRole(l.strokeColorRed, l.strokeColorGreen,
                                                             l.strokeColorBlue, l.strokeColorAlpha);
    VORN_TRY(std::optional<Date> createdAt, r.template optional<Date>("createdAt"));
    l.createdAt = createdAt ? *createdAt : Date::now();
    VORN_TRY(std::optional<LinkStyle> style, r.template optional<LinkStyle>("style"));
    l.style = style ? *style : LinkStyle::defaultFor(l.type);

    if (l.style.colorOverride && Link::isThemeDefaultInkColor(*l.style.colorOverride)) {
        l.style.colorOverride.reset();
        l.strokeColorRole = LinkStrokeColorRole::themeDefault;
    } else if (Link::isThemeDefaultInkColor(l.strokeColor())) {
        l.strokeColorRole = LinkStrokeColorRole::themeDefault;
    }
    if (l.direction)
        l.applyDirection(*l.direction);
    if (l.color) {
        if (auto ui = Link::visualUIColor(*l.color))
            l.applyVisualColor(*l.color, *ui);
    }
    return l;
}

} // namespace

VORN_DEFINE_STREAMED_JSON_CODER(Link, encodeLink, decodeLink)

std::ostream& operator<<(std::ostream& os, const Link& link) {
    auto text = JSONCodingService().compactEncoder().encode(link);
    return os << (text ? *text : text.error().message());
}

} // namespace vorn
