#include "VornCore/Document/CanvasWritingSizeMigration.h"
#include "VornCore/Document/Excerpt.h"
#include "VornCore/Document/Mark.h"
#include "VornCore/Document/WritingRecordJSON.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>

using namespace vorn;
using json = nlohmann::json;

namespace {
json merge(const json& stored, std::optional<json> previous, const json& current,
           const QSet<QString>& fields) {
    return WritingRecordJSON::merging(stored, previous ? &*previous : nullptr, current, fields);
}
const QSet<QString> markFields = Mark::storedJSONFields();
} // namespace

TEST(WritingRecordMergeTests, KnownAndUnknownKeys) {
    const json stored = json::parse(R"({"id":"A","kind":"text","zz":1,"text":"old"})");
    const json previous = json::parse(R"({"id":"A","kind":"text","text":"old"})");
    EXPECT_EQ(merge(stored, previous, json::parse(R"({"id":"A","kind":"text","text":"new"})"), markFields),
              json::parse(R"({"id":"A","kind":"text","zz":1,"text":"new"})"));
    EXPECT_EQ(merge(stored, previous, previous, markFields), stored);
    // A known key current lacks goes; unknown keys stay; current's unknown keys are not copied.
    EXPECT_EQ(merge(stored, previous, json::parse(R"({"id":"A","kind":"strokes","yy":2})"), markFields),
              json::parse(R"({"id":"A","kind":"strokes","zz":1})"));
    // Without previous every known key follows current.
    const json richer = json::parse(R"({"id":"A","fontSize":17.0,"zz":1})");
    EXPECT_EQ(merge(richer, std::nullopt, json::parse(R"({"id":"A","fontSize":17})"), markFields)["fontSize"]
                  .is_number_integer(),
              true);
    // Unchanged by this version: the stored form stays (17.0 equals 17).
    EXPECT_TRUE(merge(richer, json::parse(R"({"id":"A","fontSize":17})"),
                      json::parse(R"({"id":"A","fontSize":17})"), markFields)["fontSize"]
                    .is_number_float());
}

TEST(WritingRecordMergeTests, PositionAndBoundsObjects) {
    const json stored = json::parse(R"({"position":{"x":1,"y":2,"w":9,"z":3}})");
    const json previous = json::parse(R"({"position":{"x":1,"y":2,"w":9}})");
    const json current = json::parse(R"({"position":{"x":5,"y":2}})");
    EXPECT_EQ(merge(stored, previous, current, markFields)["position"],
              json::parse(R"({"x":5,"y":2,"z":3})"));
    EXPECT_EQ(merge(json::parse(R"({"position":[1,2]})"), std::nullopt, json::parse(R"({"position":[5,2]})"),
                    markFields)["position"],
              json::parse("[5,2]"));
    // Other objects are replaced whole.
    EXPECT_EQ(merge(json::parse(R"({"pendingDrop":{"a":1,"x":2}})"),
                    json::parse(R"({"pendingDrop":{"a":1}})"), json::parse(R"({"pendingDrop":{"a":2}})"),
                    markFields)["pendingDrop"],
              json::parse(R"({"a":2})"));
}

TEST(WritingRecordMergeTests, InkStrokesColoursAndPoints) {
    const QSet<QString> fields = Excerpt::storedJSONFields();
    const json stored = json::parse(R"({"sourceInk":[
        {"id":"s1","width":2,"extra":true,"color":{"r":0,"g":0,"b":0,"a":1,"space":"p3"},
         "points":[{"x":1,"y":1,"tMs":0,"tilt":4},{"x":2,"y":2,"tMs":5,"tilt":5}]},
        {"id":"gone","width":1}]})");
    const json previous = json::parse(R"({"sourceInk":[
        {"id":"s1","width":2,"color":{"r":0,"g":0,"b":0,"a":1},
         "points":[{"x":1,"y":1,"tMs":0},{"x":2,"y":2,"tMs":5}]},
        {"id":"gone","width":1}]})");
    const json current = json::parse(R"({"sourceInk":[
        {"id":"s1","width":3,"color":{"r":1,"g":0,"b":0,"a":1},
         "points":[{"x":1,"y":1,"tMs":0},{"x":9,"y":2,"tMs":6},{"x":3,"y":3,"tMs":7}]},
        {"id":"new","width":1}]})");
    const json merged = merge(stored, previous, current, fields)["sourceInk"];
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0]["extra"], true);
    EXPECT_EQ(merged[0]["width"], 3);
    EXPECT_EQ(merged[0]["color"], json::parse(R"({"r":1,"g":0,"b":0,"a":1,"space":"p3"})"));
    EXPECT_EQ(merged[0]["points"][0], json::parse(R"({"x":1,"y":1,"tMs":0,"tilt":4})"));
    EXPECT_EQ(merged[0]["points"][1], json::parse(R"({"x":9,"y":2,"tMs":6})"));
    EXPECT_EQ(merged[0]["points"][2], json::parse(R"({"x":3,"y":3,"tMs":7})"));
    EXPECT_EQ(merged[1], json::parse(R"({"id":"new","width":1})"));
}

TEST(WritingRecordMergeTests, DeepEquality) {
    EXPECT_TRUE(WritingRecordJSON::deepEqual(json::parse("17"), json::parse("17.0")));
    EXPECT_TRUE(WritingRecordJSON::deepEqual(json::parse(R"({"a":[1,{"b":2}]})"),
                                             json::parse(R"({"a":[1.0,{"b":2}]})")));
    EXPECT_FALSE(WritingRecordJSON::deepEqual(json::parse("true"), json::parse("1")));
    EXPECT_FALSE(WritingRecordJSON::deepEqual(json::parse(R"("1")"), json::parse("1")));
    EXPECT_FALSE(WritingRecordJSON::deepEqual(json::parse("[1]"), json::parse("[1,2]")));
    EXPECT_TRUE(WritingRecordJSON::deepEqual(json::parse("null"), json::parse("null")));
}

// Random records: known keys always follow current or the unchanged stored
// form, unknown keys always stay as stored.
TEST(WritingRecordMergeTests, RandomRecordsKeepUnknownKeys) {
    const unsigned seed = ::testing::UnitTest::GetInstance()->random_seed();
    std::mt19937 rng(seed);
    const std::vector<std::string> keys{"id", "text", "width", "position", "zz", "yy"};
    auto randomRecord = [&] {
        json r = json::object();
        for (const auto& k : keys)
            if (rng() % 2)
                r[k] = (rng() % 3 == 0) ? json{{"x", rng() % 3}} : json(int(rng() % 3));
        return r;
    };
    for (int i = 0; i < 300; ++i) {
        const json stored = randomRecord(), previous = randomRecord(), current = randomRecord();
        const json m = merge(stored, previous, current, markFields);
        for (const std::string k : {"zz", "yy"}) {
            ASSERT_EQ(m.contains(k), stored.contains(k)) << "seed " << seed;
            if (stored.contains(k)) {
                ASSERT_EQ(m[k], stored[k]) << "seed " << seed;
            }
        }
        for (const std::string k : {"id", "text", "width"})
            ASSERT_EQ(m.contains(k), current.contains(k)) << "seed " << seed;
    }
}

TEST(CanvasWritingSizeMigrationTests, Backfill) {
    using CanvasWritingSizeMigration::backfill;
    const auto settled = backfill(R"({ "z":1, "marks":[{"fontSize":12,"textAlignment":"right"}],
                                       "annotationAnchors":[{"fontSize":null,"textAlignment":"left"}] })");
    ASSERT_TRUE(settled.has_value());
    EXPECT_EQ(*settled, std::nullopt);

    const auto changed =
        backfill(R"({"z":{"b":1,"a":2},"marks":[{"fontSize":12,"id":"m"}],"annotationAnchors":[{}]})");
    ASSERT_TRUE(changed.has_value() && changed->has_value());
    EXPECT_EQ(changed->value().toStdString(),
              R"({"annotationAnchors":[{"fontSize":17,"textAlignment":"left"}],)"
              R"("marks":[{"fontSize":12,"id":"m","textAlignment":"left"}],"z":{"a":2,"b":1}})");

    const auto nested = backfill(
        R"({"marks":[{"fontSize":1,"textAlignment":"left","pendingDrop":{"sourceMarks":{"marks":[{}]}}}]})");
    ASSERT_TRUE(nested.has_value() && nested->has_value());
    const json root = json::parse(nested->value().toStdString());
    EXPECT_EQ(root["marks"][0]["pendingDrop"]["sourceMarks"]["marks"][0]["fontSize"], 17);

    const auto mixed = backfill(R"({"marks":[{}, 3],"annotationAnchors":[{}]})");
    ASSERT_TRUE(mixed.has_value() && mixed->has_value());
    const json mixedRoot = json::parse(mixed->value().toStdString());
    EXPECT_EQ(mixedRoot["marks"][0], json::object());
    EXPECT_EQ(mixedRoot["annotationAnchors"][0]["fontSize"], 17);

    EXPECT_EQ(backfill("[1,2]").value(), std::nullopt);
    EXPECT_FALSE(backfill("not json").has_value());
    EXPECT_FALSE(backfill("17").has_value());

    EXPECT_EQ(
        CanvasWritingSizeMigration::backfillRecordJSON(R"({"fontSize":17,"textAlignment":"left"})").value(),
        std::nullopt);
    EXPECT_EQ(CanvasWritingSizeMigration::backfillRecordJSON(R"({"b":1,"a":null})").value(),
              std::optional<QByteArray>(R"({"a":null,"b":1,"fontSize":17,"textAlignment":"left"})"));
}

// Mutated canvas documents: the migration answers with bytes, nothing or an
// error, never crashes, and what it writes reads back with every record sized.
TEST(CanvasWritingSizeMigrationTests, MutatedDocumentsNeverCrash) {
    const unsigned seed = ::testing::UnitTest::GetInstance()->random_seed();
    std::mt19937 rng(seed);
    const std::string fixture =
        R"({"marks":[{"id":"m","pendingDrop":{"sourceMarks":{"marks":[{"id":"n"}]}}}],"annotationAnchors":[{"id":"a"}]})";
    const std::string alphabet = "{}[]\":,0n ";
    for (int i = 0; i < 500; ++i) {
        std::string text = fixture;
        for (int n = 1 + rng() % 3; n > 0; --n) {
            const std::size_t at = rng() % text.size();
            switch (rng() % 3) {
            case 0:
                text.erase(at, 1);
                break;
            case 1:
                text.insert(at, 1, alphabet[rng() % alphabet.size()]);
                break;
            default:
                text[at] = alphabet[rng() % alphabet.size()];
                break;
            }
        }
        const auto result = CanvasWritingSizeMigration::backfill(QByteArray::fromStdString(text));
        if (result && *result) {
            const json root = json::parse((*result)->toStdString(), nullptr, false);
            ASSERT_FALSE(root.is_discarded()) << "seed " << seed << ": " << text;
            ASSERT_EQ(CanvasWritingSizeMigration::backfill(**result).value(), std::nullopt)
                << "seed " << seed;
        }
        (void)CanvasWritingSizeMigration::backfillRecordJSON(QByteArray::fromStdString(text));
    }
}
