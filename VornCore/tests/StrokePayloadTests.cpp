#include "VornCore/Ink/StrokePayload.h"

#include "DocumentTestSupport.h"
#include "FuzzSupport.h"

using namespace vorn;
using namespace vorn::testing;

namespace {
nlohmann::json strokeFixture() {
    return {
        {"id", "s1"},
        {"toolType", "pen"},
        {"color", {{"r", 0.1}, {"g", 0.2}, {"b", 0.3}, {"a", 1}}},
        {"width", 2.5},
        {"createdAtMs", 1734271234567},
        {"points", {{{"x", 1}, {"y", 2}, {"tMs", 0}}, {{"x", 3}, {"y", 4}, {"tMs", 5}, {"pressure", 0.5}}}},
        {"deleted", false}};
}
} // namespace

TEST(StrokePayloadTests, RoundTripsAndLeavesOutAbsentFields) {
    const auto stroke = decodeJSON<StrokePayload>(strokeFixture());
    ASSERT_TRUE(stroke.has_value()) << stroke.error();
    EXPECT_EQ(stroke->points.size(), 2u);
    EXPECT_EQ(stroke->points[0].pressure, std::nullopt);
    EXPECT_EQ(stroke->deletedAtMs, std::nullopt);
    EXPECT_EQ(encodeJSON(*stroke), strokeFixture());
    EXPECT_EQ(encodeJSON(stroke->points[0]).size(), 3u);

    StrokePayload deleted = *stroke;
    deleted.deleted = true;
    deleted.deletedAtMs = 99;
    deleted.deletedBy = "me";
    EXPECT_EQ(decodeJSON<StrokePayload>(encodeJSON(deleted)), deleted);

    StrokePayload pressured = *stroke;
    pressured.points[0].pressure = 0.5;
    EXPECT_NE(pressured, *stroke);
}

TEST(StrokePayloadTests, RequiredKeysAndTypes) {
    for (const char* key : {"id", "toolType", "color", "width", "createdAtMs", "points", "deleted"}) {
        nlohmann::json missing = strokeFixture();
        missing.erase(key);
        EXPECT_FALSE(decodeJSON<StrokePayload>(missing).has_value()) << key;
    }
    nlohmann::json badPoint = strokeFixture();
    badPoint["points"][1]["tMs"] = 1.5;
    EXPECT_FALSE(decodeJSON<StrokePayload>(badPoint).has_value());
    nlohmann::json badColor = strokeFixture();
    badColor["color"].erase("a");
    EXPECT_FALSE(decodeJSON<StrokePayload>(badColor).has_value());
    fuzzDecoder(strokeFixture(), [](const std::string& s) {
        return JSONCodingService().decoder().decode<StrokePayload>(s).has_value();
    });
}

TEST(StrokePayloadTests, StoredFieldSets) {
    EXPECT_EQ(RGBAPayload::knownFields(), (QSet<QString>{"r", "g", "b", "a"}));
    EXPECT_EQ(StrokePointPayload::knownFields(),
              (QSet<QString>{"x", "y", "tMs", "pressure", "azimuth", "altitude"}));
    EXPECT_EQ(StrokePayload::knownFields().size(), 9);
    EXPECT_TRUE(StrokePayload::knownFields().contains("deletedBy"));
}
