#include "VornCore/Document/CanvasMarks.h"
#include "VornCore/Document/MarkGeometry.h"

#include "DocumentTestSupport.h"
#include "FuzzSupport.h"

#include <QCryptographicHash>

using namespace vorn;
using namespace vorn::testing;

namespace {

nlohmann::json minimalMark() {
    return {{"id", kNodeID}, {"kind", "strokes"}, {"createdAt", kDate}, {"modifiedAt", kDate}};
}

nlohmann::json interpretationJSON() {
    return {{"text", "hello"},
            {"provenance", "ocr"},
            {"approved", true},
            {"geometryHash", "ab"},
            {"createdAt", kDate}};
}

nlohmann::json canvasMarksJSON() {
    nlohmann::json textMark = minimalMark();
    textMark["id"] = kOtherID;
    textMark["kind"] = "text";
    textMark["text"] = "hi there";
    textMark["textRuns"] = {{{"location", 0}, {"length", 2}, {"styles", {"bold", "code", "bold"}}}};
    textMark["position"] = {10, 20.5};
    textMark["width"] = 120;
    return {{"marks", {minimalMark(), textMark}},
            {"membership", {{"s1", kNodeID}}},
            {"interpretations", {{kNodeID, interpretationJSON()}}}};
}

nlohmann::json pendingDropJSON() {
    return {{"noteID", kThirdID},
            {"originalPosition", {1, 2}},
            {"sourceInk",
             {{{"id", "s1"},
               {"toolType", "pen"},
               {"color", {{"r", 0}, {"g", 0}, {"b", 0}, {"a", 1}}},
               {"width", 2},
               {"createdAtMs", 5},
               {"points", {{{"x", 1}, {"y", 2}, {"tMs", 0}}}},
               {"deleted", false}}}},
            {"originalLinks", nlohmann::json::array()},
            {"sourceMarks", canvasMarksJSON()}};
}

InkStroke stroke(const char* id, std::vector<Point> points) {
    InkStroke s;
    s.id = QString::fromLatin1(id);
    for (Point p : points) {
        StrokeGeometry::Sample sample;
        sample.point = p;
        s.samples.push_back(sample);
    }
    return s;
}

} // namespace

TEST(MarkTests, MinimalMarkTakesDefaults) {
    const auto mark = decodeJSON<Mark>(minimalMark());
    ASSERT_TRUE(mark.has_value()) << mark.error();
    EXPECT_EQ(mark->text, std::nullopt);
    EXPECT_EQ(mark->textRuns, std::nullopt);
    EXPECT_EQ(mark->position, std::nullopt);
    EXPECT_EQ(mark->width, std::nullopt);
    EXPECT_FALSE(mark->pendingDrop.has_value());
    EXPECT_EQ(mark->fontSize, 17.0);
    EXPECT_EQ(mark->textAlignment, WritingTextAlignment::left);
    nlohmann::json expected = minimalMark();
    expected["fontSize"] = 17;
    expected["textAlignment"] = "left";
    EXPECT_EQ(encodeJSON(*mark), expected);
}

TEST(MarkTests, OptionalKeysFailOnWrongValues) {
    struct Row {
        const char* key;
        nlohmann::json value;
        bool decodes;
    };
    const std::vector<Row> rows{
        {"fontSize", nullptr, true},
        {"fontSize", "17", false},
        {"textAlignment", "middle", false},
        {"textAlignment", nullptr, true},
        {"textRuns", {{{"location", 0}, {"length", 1}, {"styles", {"underline"}}}}, false},
        {"kind", "ink", false},
        {"position", {1}, false},
        {"width", true, false},
        {"pendingDrop", 3, false},
        {"id", "6f9619ff-8b86-d011-b42d-00cf4fc964ff", true},
    };
    for (const Row& row : rows) {
        nlohmann::json j = minimalMark();
        j[row.key] = row.value;
        EXPECT_EQ(decodeJSON<Mark>(j).has_value(), row.decodes) << row.key << " = " << row.value.dump();
    }
    nlohmann::json noCreated = minimalMark();
    noCreated.erase("createdAt");
    EXPECT_FALSE(decodeJSON<Mark>(noCreated).has_value());
}

TEST(MarkTests, CanvasMarksAndPendingDropsRoundTrip) {
    const auto marks = decodeJSON<CanvasMarks>(canvasMarksJSON());
    ASSERT_TRUE(marks.has_value()) << marks.error();
    ASSERT_EQ(marks->marks.size(), 2u);
    EXPECT_EQ(marks->marks[1].textRuns->front().styles,
              (std::vector<MarkTextStyle>{MarkTextStyle::bold, MarkTextStyle::code, MarkTextStyle::bold}));
    EXPECT_EQ(marks->interpretations.at(uuid(kNodeID)).provenance, MarkProvenance::ocr);
    EXPECT_FALSE(marks->isEmpty());
    EXPECT_TRUE(CanvasMarks{}.isEmpty());

    nlohmann::json noInterpretations = canvasMarksJSON();
    noInterpretations.erase("interpretations");
    EXPECT_FALSE(decodeJSON<CanvasMarks>(noInterpretations).has_value());
    nlohmann::json emptyInterpretations = canvasMarksJSON();
    emptyInterpretations["interpretations"] = nlohmann::json::object();
    EXPECT_TRUE(decodeJSON<CanvasMarks>(emptyInterpretations)->interpretations.empty());

    nlohmann::json markWithDrop = minimalMark();
    markWithDrop["pendingDrop"] = pendingDropJSON();
    const auto dropped = decodeJSON<Mark>(markWithDrop);
    ASSERT_TRUE(dropped.has_value()) << dropped.error();
    ASSERT_TRUE(dropped->pendingDrop.has_value());
    EXPECT_EQ(dropped->pendingDrop->sourceMarks, *marks);
    const Mark copy = *dropped;
    EXPECT_EQ(copy, *dropped);
    EXPECT_EQ(decodeJSON<Mark>(encodeJSON(copy)), copy);

    nlohmann::json noPosition = pendingDropJSON();
    noPosition.erase("originalPosition");
    const auto drop = decodeJSON<PendingMarkDrop>(noPosition);
    ASSERT_TRUE(drop.has_value()) << drop.error();
    EXPECT_EQ(drop->originalPosition, std::nullopt);
    EXPECT_FALSE(encodeJSON(*drop).contains("originalPosition"));

    fuzzDecoder(markWithDrop, [](const std::string& s) {
        return JSONCodingService().decoder().decode<Mark>(s).has_value();
    });
}

TEST(MarkTests, FactoriesAndFieldSet) {
    const QUuid id = QUuid::createUuid();
    Mark a = Mark::strokes(id);
    Mark b = Mark::strokes(id);
    b.createdAt = a.createdAt;
    b.modifiedAt = a.modifiedAt;
    EXPECT_EQ(a, b);
    const Mark typed = Mark::typedText("hi", {1, 2}, 80.0, 20, WritingTextAlignment::center);
    EXPECT_EQ(typed.kind, MarkKind::text);
    EXPECT_EQ(typed.position, (Point{1, 2}));
    EXPECT_EQ(Mark::storedJSONFields().size(), 11);
    EXPECT_TRUE(Mark::storedJSONFields().contains("pendingDrop"));
}

TEST(MarkGeometryTests, Fingerprints) {
    EXPECT_EQ(MarkGeometry::hash({}), "");
    EXPECT_EQ(MarkGeometry::hash({stroke("a", {}), stroke("b", {})}), "");

    const QByteArray input = QByteArray("a") + QByteArray(16, '\0');
    EXPECT_EQ(MarkGeometry::hash({stroke("a", {{5, 7}})}),
              QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex()));

    QByteArray rounded("a");
    for (std::int64_t v : {0, 0, 0, 1}) {
        for (int i = 0; i < 8; ++i)
            rounded.append(static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xFF));
    }
    EXPECT_EQ(MarkGeometry::hash({stroke("a", {{0, 0}, {0.004, 0.006}})}),
              QString::fromLatin1(QCryptographicHash::hash(rounded, QCryptographicHash::Sha256).toHex()));

    const auto one = stroke("b", {{1, 1}, {2, 3}});
    const auto two = stroke("a", {{4, 1}});
    EXPECT_EQ(MarkGeometry::hash({one, two}), MarkGeometry::hash({two, one}));
    auto moved = std::vector{one, two};
    for (auto& s : moved)
        for (auto& sample : s.samples)
            sample.point = {sample.point.x + 10, sample.point.y - 3};
    EXPECT_EQ(MarkGeometry::hash(moved), MarkGeometry::hash({one, two}));
    EXPECT_NE(MarkGeometry::hash({one}), MarkGeometry::hash({two}));
    EXPECT_EQ(MarkGeometry::hash({one}).size(), 64);
    // Huge or non-finite coordinates still give a fingerprint.
    EXPECT_EQ(MarkGeometry::hash({stroke("a", {{0, 0}, {1e300, std::nan("")}})}).size(), 64);
}
