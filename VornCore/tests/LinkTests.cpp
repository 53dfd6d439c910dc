#include "DocumentTestSupport.h"

#include "VornCore/Document/Link.h"

#include <cmath>
#include <limits>
#include <random>

namespace vorn {
namespace {

using nlohmann::json;
using namespace vorn::testing;

json minimalLink() {
    return {{"id", kNodeID}, {"sourceNodeID", kOtherID}};
}

Link decodedLink(const json& j) {
    auto l = decodeJSON<Link>(j);
    EXPECT_TRUE(l.has_value()) << (l ? "" : l.error().message()) << " for " << j.dump();
    return l ? *l : Link{};
}

TEST(LinkTests, MinimalObjectDecodesWithDefaults) {
    Date before = Date::now();
    Link l = decodedLink(minimalLink());
    EXPECT_EQ(l.id, uuid(kNodeID));
    EXPECT_EQ(l.type, LinkType::interfile);
    EXPECT_FALSE(l.targetNodeID);
    EXPECT_EQ(l.style, LinkStyle::defaultFor(LinkType::interfile));
    EXPECT_EQ(l.style.labelFontSize, 12);
    EXPECT_EQ(l.labelOverrideVersion, 1);
    EXPECT_EQ(l.strokeColor(), (LinkColor{0, 0, 0, 1}));
    EXPECT_EQ(l.strokeColorRole, LinkStrokeColorRole::themeDefault);
    EXPECT_EQ(l.controlPointOffset, (Size{0, 0}));
    EXPECT_GE(l.createdAt, before);
    EXPECT_LE(l.createdAt, Date::now());
}

TEST(LinkTests, DefaultStylesPerType) {
    struct Row {
        LinkType type;
        ArrowheadStyle arrowhead;
        LineStyle line;
        double thickness;
        bool targetArrow;
    } rows[] = {{LinkType::interfile, ArrowheadStyle::none, LineStyle::solid, 1.5, false},
                {LinkType::dangling, ArrowheadStyle::arrow, LineStyle::dashed, 2.0, true},
                {LinkType::annotation, ArrowheadStyle::arrow, LineStyle::solid, 2.5, true}};
    for (const auto& r : rows) {
        LinkStyle s = LinkStyle::defaultFor(r.type);
        EXPECT_EQ(s.arrowheadStyle, r.arrowhead);
        EXPECT_EQ(s.lineStyle, r.line);
        EXPECT_EQ(s.lineThickness, r.thickness);
        EXPECT_EQ(s.targetArrow, r.targetArrow);
        EXPECT_FALSE(s.sourceArrow);
        EXPECT_FALSE(s.colorOverride);
        EXPECT_EQ(s.labelOffset, 12);
        EXPECT_EQ(s.labelFontSize, 12);
        EXPECT_EQ(s.labelPositionOffset, (Size{0, 0}));
    }
}

TEST(LinkTests, StrokeRoleAndThemeInkNormalisation) {
    struct Row {
        json extra;
        LinkStrokeColorRole role;
        bool keepsOverride;
    } rows[] = {
        {{{"strokeColorRole", "fixed"},
          {"strokeColorRed", 1},
          {"strokeColorGreen", 1},
          {"strokeColorBlue", 1}},
         LinkStrokeColorRole::themeDefault,
         false},
        {{{"strokeColorRole", "fixed"},
          {"strokeColorRed", 0.5},
          {"strokeColorGreen", 0.5},
          {"strokeColorBlue", 0.5}},
         LinkStrokeColorRole::fixed,
         false},
    };
    for (const auto& r : rows) {
        json j = minimalLink();
        j.update(r.extra);
        EXPECT_EQ(decodedLink(j).strokeColorRole, r.role) << j.dump();
    }
    struct OverrideRow {
        LinkColor color;
        bool removed;
    } overrides[] = {
        {{0, 0, 0, 0.96}, true}, {{0, 0, 0, 0.95}, false}, {{0.01, 0, 0, 1}, false}, {{1, 1, 1, 1}, true}};
    for (const auto& o : overrides) {
        json j = minimalLink();
        j["strokeColorRed"] = 0.5;
        j["style"] = encodeJSON(LinkStyle::defaultFor(LinkType::interfile));
        j["style"]["colorOverride"] = encodeJSON(o.color);
        Link l = decodedLink(j);
        EXPECT_EQ(!l.style.colorOverride.has_value(), o.removed) << o.color;
        if (o.removed) {
            EXPECT_EQ(l.strokeColorRole, LinkStrokeColorRole::themeDefault);
        }
    }
}

TEST(LinkTests, DirectionDecidesArrows) {
    json j = minimalLink();
    LinkStyle style = LinkStyle::defaultFor(LinkType::interfile);
    style.targetArrow = true;
    style.arrowheadStyle = ArrowheadStyle::filledDiamond;
    j["style"] = encodeJSON(style);
    j["direction"] = "undirected";
    Link u = decodedLink(j);
    EXPECT_FALSE(u.style.sourceArrow);
    EXPECT_FALSE(u.style.targetArrow);
    EXPECT_EQ(u.style.arrowheadStyle, ArrowheadStyle::none);
    j["direction"] = "directed";
    Link d = decodedLink(j);
    EXPECT_FALSE(d.style.sourceArrow);
    EXPECT_TRUE(d.style.targetArrow);
    EXPECT_EQ(d.style.arrowheadStyle, ArrowheadStyle::arrow);
    j["direction"] = "bidirectional";
    EXPECT_TRUE(decodedLink(j).style.sourceArrow);
}

TEST(LinkTests, ColourTextsOnDecoding) {
    json j = minimalLink();
    j["color"] = " #f00 ";
    Link red = decodedLink(j);
    EXPECT_EQ(red.color, QStringLiteral("#f00"));
    EXPECT_EQ(red.style.colorOverride, (LinkColor{1, 0, 0, 1}));
    EXPECT_EQ(red.strokeColorRole, LinkStrokeColorRole::fixed);
    for (const char* unreadable : {"#12345", "mauve"}) {
        j["color"] = unreadable;
        Link l = decodedLink(j);
        EXPECT_EQ(l.color, QString::fromLatin1(unreadable));
        EXPECT_FALSE(l.style.colorOverride);
        EXPECT_EQ(l.strokeColorRole, LinkStrokeColorRole::themeDefault);
    }
}

TEST(LinkTests, ColourStrings) {
    struct Row {
        const char* text;
        std::optional<LinkColor> color;
    } rows[] = {
        {"#FF000080", LinkColor{1, 0, 0, 128 / 255.0}},
        {"#1g2", std::nullopt},
        {"#abc", LinkColor{0xaa / 255.0, 0xbb / 255.0, 0xcc / 255.0, 1}},
        {"#00FF00", LinkColor{0, 1, 0, 1}},
        {"#0000ff", LinkColor{0, 0, 1, 1}},
        {"  black\n", LinkColor{0, 0, 0, 1}},
        {"Grey", LinkColor{0.5, 0.5, 0.5, 1}},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"#", std::nullopt},
        {"#1234567", std::nullopt},
        {"#12 456", std::nullopt},
    };
    for (const auto& r : rows)
        EXPECT_EQ(Link::visualUIColor(QString::fromUtf8(r.text)), r.color) << r.text;
    EXPECT_EQ(Link::visualUIColor("Teal"), Link::visualUIColor("teal"));
    ASSERT_TRUE(Link::visualUIColor("teal"));
    for (const char* name : {"red", "orange", "yellow", "green", "blue", "purple", "pink", "cyan", "white"})
        EXPECT_TRUE(Link::visualUIColor(name)) << name;

    EXPECT_EQ(Link::hexString({1.2, -0.1, 0.5, 1}), QStringLiteral("#FF007F"));
    EXPECT_EQ(Link::hexString({1, 0.5, 0, 0.2}), QStringLiteral("#FF7F00"));
    EXPECT_EQ(Link::hexString({std::nan(""), 0, 0, 1}), QStringLiteral("#FF0000"));
}

TEST(LinkTests, StyleDecodingDefaultsAndClamps) {
    json base = {{"arrowheadStyle", "none"}, {"lineStyle", "solid"}, {"lineThickness", 1.5}};
    auto style = [&](json extra) {
        json j = base;
        if (extra.is_object())
            j.update(extra);
        auto s = decodeJSON<LinkStyle>(j);
        EXPECT_TRUE(s) << j.dump();
        return s ? *s : LinkStyle{};
    };
    EXPECT_EQ(style({}).labelFontSize, 14);
    EXPECT_EQ(style({{"labelFontSize", 50}}).labelFontSize, 32);
    EXPECT_EQ(style({{"labelFontSize", 2}}).labelFontSize, 8);
    EXPECT_FALSE(style({}).targetArrow);
    EXPECT_TRUE(style({{"arrowheadStyle", "dot"}}).targetArrow);
    EXPECT_EQ(style({{"labelPositionOffset", {200, 0}}}).labelPositionOffset, (Size{111.13955191559843, 0}));
    EXPECT_EQ(style({{"labelOffset", nullptr}}).labelOffset, 12);
    LinkStyle made = LinkStyle::make(ArrowheadStyle::none, LineStyle::solid, 1, std::nullopt, 12, 12,
                                     {std::numeric_limits<double>::infinity(), 0}, false, false);
    EXPECT_EQ(made.labelPositionOffset, (Size{0, 0}));
    for (const char* missing : {"arrowheadStyle", "lineStyle", "lineThickness"}) {
        json j = base;
        j.erase(missing);
        EXPECT_FALSE(decodeJSON<LinkStyle>(j)) << missing;
    }
}

// A clamped offset is clamped already: decoding what was saved gives the same
// offset, so saves do not drift it by a rounding step each time.
TEST(LinkTests, ClampedLabelOffsetIsStable) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> angle(0, 6.283185307179586), length(112, 1e6);
    for (int i = 0; i < 2000; ++i) {
        const double a = angle(rng), l = length(rng);
        const Size once = LinkStyle::normalizedLabelPositionOffset({l * std::cos(a), l * std::sin(a)});
        EXPECT_EQ(LinkStyle::normalizedLabelPositionOffset(once), once) << a << " " << l;
    }
}

TEST(LinkTests, LabelMigration) {
    json j = minimalLink();
    for (int version : {0, -3}) {
        j["labelOverrideVersion"] = version;
        EXPECT_EQ(decodedLink(j).labelOverrideVersion, 1);
    }
    j["labelOverrideVersion"] = 4;
    EXPECT_EQ(decodedLink(j).labelOverrideVersion, 4);
    j.erase("labelOverrideVersion");
    j["label"] = "  \n";
    EXPECT_FALSE(decodedLink(j).label);
    j["label"] = " a ";
    EXPECT_EQ(decodedLink(j).label, QStringLiteral(" a "));
    j["labelOverrideVersion"] = 1;
    j["label"] = "  ";
    EXPECT_EQ(decodedLink(j).label, QStringLiteral("  "));
}

TEST(LinkTests, TurnAroundPairsAndEndpointDots) {
    Link dangling = Link::make(uuid(kNodeID), uuid(kOtherID), std::nullopt, Point{1, 2}, std::nullopt,
                               std::nullopt, LinkType::dangling);
    Link before = dangling;
    dangling.turnAround();
    EXPECT_EQ(dangling, before);
    EXPECT_EQ(dangling.style, LinkStyle::defaultFor(LinkType::dangling));
    EXPECT_FALSE(dangling.pairs(uuid(kOtherID), uuid(kThirdID)));

    Link l = Link::nodeToNode(uuid(kNodeID), uuid(kOtherID), uuid(kThirdID));
    l.style.sourceArrow = true;
    l.turnAround();
    EXPECT_EQ(l.sourceNodeID, uuid(kThirdID));
    EXPECT_EQ(l.targetNodeID, uuid(kOtherID));
    EXPECT_FALSE(l.style.sourceArrow);
    EXPECT_TRUE(l.style.targetArrow);
    EXPECT_EQ(l.style.arrowheadStyle, ArrowheadStyle::arrow);
    EXPECT_TRUE(l.pairs(uuid(kOtherID), uuid(kThirdID)));
    EXPECT_TRUE(l.pairs(uuid(kThirdID), uuid(kOtherID)));
    EXPECT_FALSE(l.pairs(uuid(kOtherID), uuid(kNodeID)));

    using LinkGeometry::EndpointRole;
    EXPECT_TRUE(l.drawsEndpointDot(EndpointRole::source));
    EXPECT_FALSE(l.drawsEndpointDot(EndpointRole::target));
    l.style.arrowheadStyle = ArrowheadStyle::none;
    EXPECT_TRUE(l.drawsEndpointDot(EndpointRole::target));

    EXPECT_TRUE(l.showsBendHandle());
    l.label = " \n";
    EXPECT_TRUE(l.showsBendHandle());
    l.label = "x";
    EXPECT_FALSE(l.showsBendHandle());
}

TEST(LinkTests, MakersAndColourRules) {
    LinkStyle style = LinkStyle::defaultFor(LinkType::interfile);
    style.targetArrow = true;
    Link l =
        Link::make(uuid(kNodeID), uuid(kOtherID), uuid(kThirdID), std::nullopt, std::nullopt, std::nullopt,
                   LinkType::interfile, {}, LinkColor{0.2, 0.3, 0.4, 1}, LinkStrokeColorRole::fixed, style);
    EXPECT_EQ(l.style.arrowheadStyle, ArrowheadStyle::arrow);
    EXPECT_EQ(l.strokeColor(), (LinkColor{0.2, 0.3, 0.4, 1}));
    EXPECT_FALSE(l.followsThemeInk());
    l.applyVisualColor("  blue ", *Link::visualUIColor("blue"));
    EXPECT_EQ(l.color, QStringLiteral("blue"));
    EXPECT_EQ(l.effectiveColor(), *Link::visualUIColor("blue"));
    EXPECT_EQ(l.strokeColor(), (LinkColor{0.2, 0.3, 0.4, 1}));
    l.style.colorOverride = LinkColor{1, 1, 1, 1};
    EXPECT_TRUE(l.followsThemeInk());
    EXPECT_EQ(Link::inferredStrokeColorRole(0, 0, 0, 1), LinkStrokeColorRole::themeDefault);
    EXPECT_EQ(Link::inferredStrokeColorRole(0.5, 0, 0, 1), LinkStrokeColorRole::fixed);
    EXPECT_EQ(resolvedForVisibleArrows(ArrowheadStyle::none, true, false, ArrowheadStyle::dot),
              ArrowheadStyle::dot);
    EXPECT_EQ(resolvedForVisibleArrows(ArrowheadStyle::none, false, false, ArrowheadStyle::dot),
              ArrowheadStyle::none);
    EXPECT_EQ(displayName(LineStyle::dashed), QStringLiteral("Dashed"));
    EXPECT_EQ(allCases<LineStyle>().size(), 3u);
}

TEST(LinkTests, EncodingLeavesOutAbsentFieldsAndRoundTrips) {
    Link l = Link::nodeToNode(uuid(kNodeID), uuid(kOtherID), uuid(kThirdID), {3, 4});
    l.createdAt = Date::fromUnixMilliseconds(1741944413589);
    json j = encodeJSON(l);
    EXPECT_EQ(j["id"], kNodeID);
    EXPECT_EQ(j["createdAt"], kDate);
    EXPECT_EQ(j["controlPointOffset"], json::array({3.0, 4.0}));
    for (const char* absent : {"targetPosition", "targetAnchorID", "targetMarkID", "label", "direction",
                               "color", "detachedSentence"})
        EXPECT_FALSE(j.contains(absent)) << absent;
    EXPECT_FALSE(j["style"].contains("colorOverride"));
    EXPECT_EQ(j.size(), 13u);
    EXPECT_EQ(decodedLink(j), l);

    l.label = "why";
    l.detachedSentence = "A depends on B.";
    l.targetMarkID = uuid(kThirdID);
    l.style.colorOverride = LinkColor{0.5, 0.25, 0, 1};
    l.strokeColorRole = LinkStrokeColorRole::fixed;
    l.strokeColorRed = 0.3;
    EXPECT_EQ(decodedLink(encodeJSON(l)), l);
    // Opaque black follows the theme on reading, whatever role was stored.
    l.strokeColorRed = 0;
    EXPECT_EQ(decodedLink(encodeJSON(l)).strokeColorRole, LinkStrokeColorRole::themeDefault);
}

TEST(LinkTests, DecodingFailures) {
    struct Row {
        const char* key;
        json value;
    } rows[] = {
        {"id", nullptr},
        {"id", "not-a-uuid"},
        {"sourceNodeID", 5},
        {"type", "curved"},
        {"targetPosition", "x"},
        {"labelOverrideVersion", 2.5},
        {"label", 7},
        {"strokeColorRed", "1"},
        {"style", json::array()},
        {"createdAt", "yesterday"},
        {"direction", "sideways"},
        {"controlPointOffset", {1}},
    };
    for (const auto& r : rows) {
        json j = minimalLink();
        j[r.key] = r.value;
        auto l = decodeJSON<Link>(j);
        ASSERT_FALSE(l) << j.dump();
        EXPECT_FALSE(l.error().message().empty());
    }
    json noSource = minimalLink();
    noSource.erase("sourceNodeID");
    auto e = decodeJSON<Link>(noSource);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().kind, JSONError::Kind::keyNotFound);
    EXPECT_NE(e.error().message().find("sourceNodeID"), std::string::npos);
}

TEST(LinkTests, LowerCaseUuidsRead) {
    json j = {{"id", QString::fromLatin1(kNodeID).toLower().toStdString()}, {"sourceNodeID", kOtherID}};
    EXPECT_EQ(decodedLink(j).id, uuid(kNodeID));
    EXPECT_EQ(encodeJSON(decodedLink(j))["id"], kNodeID);
}

} // namespace
} // namespace vorn
