#include "VornCore/Document/Excerpt.h"

#include "DocumentTestSupport.h"
#include "FuzzSupport.h"

using namespace vorn;
using namespace vorn::testing;

namespace {
nlohmann::json excerptJSON() {
    return {{"id", kNodeID},
            {"strokeIDs", {"s2", "s1", "s1"}},
            {"bounds", {{1, 2}, {30, 40}}},
            {"ocrText", "hello"},
            {"createdAt", kDate},
            {"unknownFutureKey", {1, 2}}};
}
} // namespace

TEST(ExcerptTests, DefaultsOnRead) {
    const auto e = decodeJSON<Excerpt>(excerptJSON());
    ASSERT_TRUE(e.has_value()) << e.error();
    EXPECT_EQ(e->spanID, uuid(kNodeID));
    EXPECT_EQ(e->strokeIDs, (QSet<QString>{"s1", "s2"}));
    EXPECT_EQ(e->fontSize, 17.0);
    EXPECT_EQ(e->textAlignment, WritingTextAlignment::left);
    EXPECT_FALSE(e->sourceRemoved);
    EXPECT_EQ(e->rendersText, std::nullopt);

    const nlohmann::json written = encodeJSON(*e);
    EXPECT_EQ(written["spanID"], kNodeID);
    EXPECT_EQ(written["strokeIDs"], (nlohmann::json{"s1", "s2"}));
    EXPECT_EQ(written["fontSize"], 17);
    EXPECT_EQ(written["textAlignment"], "left");
    EXPECT_EQ(written["sourceRemoved"], false);
    for (const char* absent :
         {"rendersText", "linkID", "linkedNodeID", "noteID", "sourceInk", "unknownFutureKey"})
        EXPECT_FALSE(written.contains(absent)) << absent;
    EXPECT_EQ(decodeJSON<Excerpt>(written), *e);
}

TEST(ExcerptTests, OptionalsAndFailures) {
    nlohmann::json full = excerptJSON();
    full["rendersText"] = false;
    full["linkID"] = kOtherID;
    full["noteID"] = kThirdID;
    full["sourceInk"] = nlohmann::json::array();
    full["textAlignment"] = "justified";
    const auto e = decodeJSON<Excerpt>(full);
    ASSERT_TRUE(e.has_value()) << e.error();
    EXPECT_EQ(e->rendersText, std::optional<bool>(false));
    EXPECT_EQ(encodeJSON(*e)["rendersText"], false);
    EXPECT_EQ(decodeJSON<Excerpt>(encodeJSON(*e)), *e);

    struct Row {
        const char* key;
        nlohmann::json value;
    };
    for (const Row& row : std::vector<Row>{{"id", nullptr},
                                           {"strokeIDs", "s1"},
                                           {"bounds", {1, 2}},
                                           {"ocrText", 3},
                                           {"createdAt", "2025-03-14T09:26:53Z"},
                                           {"textAlignment", "middle"},
                                           {"rendersText", "yes"},
                                           {"sourceInk", {{{"id", "x"}}}},
                                           {"linkID", "nope"}}) {
        nlohmann::json bad = excerptJSON();
        bad[row.key] = row.value;
        EXPECT_FALSE(decodeJSON<Excerpt>(bad).has_value()) << row.key;
    }
    fuzzDecoder(full, [](const std::string& s) {
        return JSONCodingService().decoder().decode<Excerpt>(s).has_value();
    });
}

TEST(ExcerptTests, MakerAndFieldSet) {
    const QUuid id = QUuid::createUuid();
    const Excerpt e =
        Excerpt::make(id, {"a"}, Rect{{0, 0}, {1, 1}}, "t", std::nullopt, std::nullopt, Date::now());
    EXPECT_EQ(e.spanID, id);
    EXPECT_EQ(e.sourceInk, std::nullopt);
    EXPECT_EQ(e.rendersText, std::nullopt);
    EXPECT_EQ(Excerpt::storedJSONFields().size(), 14);
    EXPECT_TRUE(Excerpt::storedJSONFields().contains("textAlignment"));
    EXPECT_TRUE(Excerpt::storedJSONFields().contains("sourceInk"));
}
