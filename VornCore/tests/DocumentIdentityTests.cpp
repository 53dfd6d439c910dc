#include "VornCore/Document/DocumentIdentity.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vorn;
namespace DI = vorn::DocumentIdentity;

namespace {
const QUuid kID = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00CF4FC964FF"));
}

TEST(DocumentIdentityTests, FrontMatterShapes) {
    const QString spaced = "---   \nvorn-id: 6F9619FF-8B86-D011-B42D-00CF4FC964FF\n   ---\nBody\n\nmore";
    EXPECT_EQ(DI::body(spaced), "Body\n\nmore");
    EXPECT_EQ(DI::frontmatterBlock(spaced),
              std::optional<QString>("---   \nvorn-id: 6F9619FF-8B86-D011-B42D-00CF4FC964FF\n   ---\n"));
    EXPECT_EQ(DI::uuid(spaced), kID);

    const QString emptyFirst = "\n---\nvorn-id: 6F9619FF-8B86-D011-B42D-00CF4FC964FF\n---\n";
    EXPECT_EQ(DI::uuid(emptyFirst), std::nullopt);
    EXPECT_EQ(DI::body(emptyFirst), emptyFirst);

    const QString unclosed = "---\nvorn-id: 6F9619FF-8B86-D011-B42D-00CF4FC964FF\nbody";
    EXPECT_EQ(DI::body(unclosed), unclosed);
    EXPECT_EQ(DI::uuid(unclosed), std::nullopt);
    EXPECT_EQ(DI::frontmatterBlock(unclosed), std::nullopt);

    const QString endsClosed = "---\ntags: a\n---";
    EXPECT_EQ(DI::body(endsClosed), "");
    EXPECT_EQ(DI::frontmatterBlock(endsClosed), std::optional<QString>("---\ntags: a\n---\n"));
    EXPECT_EQ(DI::frontmatterBodyRange({"---", "---"}), (DI::LineRange{1, 1}));
    EXPECT_EQ(DI::frontmatterBodyRange({}), std::nullopt);
}

TEST(DocumentIdentityTests, IdentityValues) {
    struct Row {
        QString text;
        std::optional<QUuid> id;
    };
    const std::vector<Row> rows{
        {"---\nvorn-id: \"6F9619FF-8B86-D011-B42D-00CF4FC964FF\"\n---\n", kID},
        {"---\nvorn-id: '6f9619ff-8b86-d011-b42d-00cf4fc964ff'\n---\n", kID},
        {"---\n\tvorn-id:6F9619FF-8B86-D011-B42D-00CF4FC964FF  \n---\n", kID},
        {"---\r\nvorn-id: 6F9619FF-8B86-D011-B42D-00CF4FC964FF\r\n---\r\n", kID},
        {"---\nvorn-id: nope\nvorn-id: 6F9619FF-8B86-D011-B42D-00CF4FC964FF\n---\n", std::nullopt},
        {"---\ntitle: x\n---\nvorn-id: 6F9619FF-8B86-D011-B42D-00CF4FC964FF\n", std::nullopt},
        {"---\nvorn-id: {6F9619FF-8B86-D011-B42D-00CF4FC964FF}\n---\n", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(DI::uuid(row.text), row.id) << row.text.toStdString();
}

TEST(DocumentIdentityTests, Fingerprints) {
    const QString a = "---\nvorn-id: x\n---\n# Title\n\n  item  \n";
    const QString b = "---\ntags: [a]\n---\n\t# Title\n\n\n item\t\n\n";
    EXPECT_EQ(DI::contentFingerprint(a), DI::contentFingerprint(b));
    EXPECT_NE(DI::contentFingerprint(a), DI::contentFingerprint("# Title\nitem!"));
    const QString empty =
        QString::fromLatin1(QCryptographicHash::hash("", QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(DI::contentFingerprint("\n  \n\t\n"), empty);
    EXPECT_EQ(DI::contentFingerprint("x"),
              "2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881");
    EXPECT_EQ(DI::contentFingerprint("a\n b"), DI::contentFingerprint("a\nb"));
}

TEST(DocumentIdentityTests, CanvasIdentity) {
    EXPECT_EQ(DI::uuidInCanvasJSON(R"({"id":"6f9619ff-8b86-d011-b42d-00cf4fc964ff"})"), kID);
    EXPECT_EQ(DI::uuidInCanvasJSON(R"({"id":12})"), std::nullopt);
    EXPECT_EQ(DI::uuidInCanvasJSON("not json"), std::nullopt);
    EXPECT_EQ(DI::uuidInCanvasJSON(R"(["id"])"), std::nullopt);

    const auto array = DI::canvasJSON("[1]", kID);
    ASSERT_FALSE(array.has_value());
    EXPECT_EQ(array.error().errorDescription(), "Operation failed: Canvas JSON root is not an object");
    EXPECT_FALSE(DI::canvasJSON("{", kID).has_value());

    const auto rewritten = DI::canvasJSON(R"({"z":{"b":1,"a":[2]},"id":"old","nodes":[]})", kID);
    ASSERT_TRUE(rewritten.has_value());
    EXPECT_EQ(rewritten->toStdString(),
              R"({"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","nodes":[],"z":{"a":[2],"b":1}})");
}

TEST(DocumentIdentityTests, RandomTextsNeverCrash) {
    const unsigned seed = ::testing::UnitTest::GetInstance()->random_seed();
    std::srand(seed);
    const QStringList pieces{
        "---", "\n", "\r\n", "vorn-id:", " ", "\"", "6F9619FF-8B86-D011-B42D-00CF4FC964FF",
        "x",   "{",  "}",    "\"id\"",   ":", "[",  "]"};
    for (int round = 0; round < 400; ++round) {
        QString text;
        for (int i = std::rand() % 20; i > 0; --i)
            text += pieces[std::rand() % pieces.size()];
        (void)DI::uuid(text);
        (void)DI::body(text);
        (void)DI::frontmatterBlock(text);
        EXPECT_EQ(DI::contentFingerprint(text).size(), 64) << "seed " << seed;
        (void)DI::uuidInCanvasJSON(text.toUtf8());
        (void)DI::canvasJSON(text.toUtf8(), kID);
    }
}
