#include "DocumentTestSupport.h"

#include "VornCore/Canvas/Presentation/DiagramPrimitiveGeometry.h"
#include "VornCore/Document/DiagramPrimitive.h"

namespace vorn {
namespace {

using nlohmann::json;
using namespace vorn::testing;
using Role = DiagramPrimitiveEndpointRole;

json minimalPrimitive() {
    return {{"id", kNodeID},    {"kind", "line"},   {"bounds", {{0, 0}, {10, 5}}}, {"lineStyle", "dashed"},
            {"strokeWidth", 2}, {"fillOpacity", 0}, {"createdAt", kDate},          {"modifiedAt", kDate}};
}

TEST(DiagramPrimitiveTests, Factories) {
    auto line = DiagramPrimitive::line(uuid(kNodeID), 10, 40, 2, 5, std::nullopt, std::nullopt,
                                       LineStyle::solid, 2, ArrowheadStyle::arrow, false, true, std::nullopt);
    EXPECT_EQ(line.bounds, Rect(2, 5, 8, 35));
    EXPECT_EQ(line.startPoint, (Point{10, 40}));
    EXPECT_EQ(line.endPoint, (Point{2, 5}));
    EXPECT_EQ(line.fillOpacity, 0);
    auto dot = DiagramPrimitive::line(uuid(kNodeID), 3, 3, 3, 3, "t", "#FF0000", LineStyle::dotted, 1,
                                      ArrowheadStyle::none, false, false, std::nullopt);
    EXPECT_EQ(dot.bounds, Rect(3, 3, 0, 0));
    auto vertical = DiagramPrimitive::line(DiagramDividerOrientation::vertical, 3, 10, -4, std::nullopt,
                                           std::nullopt, LineStyle::solid, 1);
    EXPECT_EQ(vertical.endPoint, (Point{3, 6}));
    EXPECT_EQ(vertical.bounds, Rect(3, 6, 0, 4));
    EXPECT_EQ(vertical.arrowheadStyle, ArrowheadStyle::none);
    auto horizontal = DiagramPrimitive::line(DiagramDividerOrientation::horizontal, 3, 10, 5, std::nullopt,
                                             std::nullopt, LineStyle::solid, 1);
    EXPECT_EQ(horizontal.bounds, Rect(3, 10, 5, 0));
    auto group = DiagramPrimitive::group("G", 1, 2, -20, 30, std::nullopt, LineStyle::solid, 1, 0.2);
    EXPECT_EQ(group.bounds.size.width, -20);
    EXPECT_FALSE(group.startPoint);
    EXPECT_EQ(group.kind, DiagramPrimitiveKind::group);
    EXPECT_EQ(group.fillOpacity, 0.2);

    DiagramPrimitive before = line;
    line.markModified();
    EXPECT_EQ(line.createdAt, before.createdAt);
    line.modifiedAt = before.modifiedAt;
    EXPECT_EQ(line, before);
}

TEST(DiagramPrimitiveTests, EndpointRings) {
    auto line = DiagramPrimitive::line(uuid(kNodeID), 0, 0, 1, 1, std::nullopt, std::nullopt,
                                       LineStyle::solid, 1, ArrowheadStyle::arrow, true, false, std::nullopt);
    EXPECT_FALSE(line.drawsEndpointRing(Role::start));
    EXPECT_TRUE(line.drawsEndpointRing(Role::end));
    line.arrowheadStyle = ArrowheadStyle::none;
    EXPECT_TRUE(line.drawsEndpointRing(Role::start));
    EXPECT_TRUE(line.drawsEndpointRing(Role::end));
    auto group = DiagramPrimitive::group(std::nullopt, 0, 0, 1, 1, std::nullopt, LineStyle::solid, 1, 0);
    group.arrowheadStyle = ArrowheadStyle::arrow;
    group.sourceArrow = group.targetArrow = true;
    EXPECT_TRUE(group.drawsEndpointRing(Role::start));
    EXPECT_TRUE(group.drawsEndpointRing(Role::end));
}

TEST(DiagramPrimitiveTests, SegmentEndpoints) {
    auto d = decodeJSON<DiagramPrimitive>(minimalPrimitive());
    ASSERT_TRUE(d) << d.error();
    EXPECT_EQ(DiagramPrimitiveGeometry::segmentEndpoints(*d), (std::pair{Point{0, 0}, Point{10, 5}}));
    d->startPoint = Point{3, 4};
    EXPECT_EQ(DiagramPrimitiveGeometry::segmentEndpoints(*d).first, (Point{3, 4}));
    d->kind = DiagramPrimitiveKind::group;
    EXPECT_EQ(DiagramPrimitiveGeometry::segmentEndpoints(*d), (std::pair{Point{0, 0}, Point{10, 5}}));
}

TEST(DiagramPrimitiveTests, CodingDefaultsAndOmissions) {
    json j = minimalPrimitive();
    j["title"] = nullptr;
    auto d = decodeJSON<DiagramPrimitive>(j);
    ASSERT_TRUE(d) << d.error();
    EXPECT_EQ(d->arrowheadStyle, ArrowheadStyle::none);
    EXPECT_FALSE(d->sourceArrow);
    EXPECT_FALSE(d->targetArrow);
    EXPECT_FALSE(d->title);
    json out = encodeJSON(*d);
    EXPECT_EQ(out["arrowheadStyle"], "none");
    EXPECT_EQ(out["sourceArrow"], false);
    EXPECT_EQ(out["targetArrow"], false);
    EXPECT_FALSE(out.contains("title"));
    EXPECT_FALSE(out.contains("savedRelation"));
    EXPECT_EQ(out.size(), 11u);

    d->savedRelation = SavedLineRelation{uuid(kOtherID), uuid(kThirdID), std::nullopt};
    d->startPoint = Point{1, 2};
    d->color = "#00FF00";
    out = encodeJSON(*d);
    EXPECT_EQ(out["savedRelation"], json::parse(std::string(R"({"sourceNodeID":")") + kOtherID +
                                                R"(","targetNodeID":")" + kThirdID + "\"}"));
    EXPECT_EQ(decodeJSON<DiagramPrimitive>(out), *d);
}

TEST(DiagramPrimitiveTests, DecodingFailures) {
    for (const char* required :
         {"id", "kind", "bounds", "lineStyle", "strokeWidth", "fillOpacity", "createdAt", "modifiedAt"}) {
        json j = minimalPrimitive();
        j[required] = nullptr;
        EXPECT_FALSE(decodeJSON<DiagramPrimitive>(j)) << required;
        j.erase(required);
        EXPECT_FALSE(decodeJSON<DiagramPrimitive>(j)) << required;
    }
    struct Row {
        const char* key;
        json value;
    } rows[] = {{"kind", "circle"},
                {"lineStyle", "wavy"},
                {"arrowheadStyle", "star"},
                {"sourceArrow", 1},
                {"title", 3},
                {"startPoint", "0,0"},
                {"savedRelation", {{"sourceNodeID", kOtherID}}},
                {"savedRelation", {{"sourceNodeID", kOtherID}, {"targetNodeID", "x"}}}};
    for (const auto& r : rows) {
        json j = minimalPrimitive();
        j[r.key] = r.value;
        EXPECT_FALSE(decodeJSON<DiagramPrimitive>(j)) << j.dump();
    }
    EXPECT_FALSE(fromRawValue<DiagramPrimitiveKind>("Line"));
    EXPECT_EQ(fromRawValue<DiagramDividerOrientation>("vertical"), DiagramDividerOrientation::vertical);
}

} // namespace
} // namespace vorn
