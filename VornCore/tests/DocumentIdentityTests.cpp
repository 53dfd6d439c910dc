#include "VornCore/Document/DocumentIdentity.h"

#include "VornCore/Base/UUIDText.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <cstring>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>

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

namespace {

// What a full parse answers: the root object's "id" member as a UUID.
std::optional<QUuid> parsedIdentity(const std::string& text) {
    const auto root = nlohmann::json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return std::nullopt;
    const auto it = root.find("id");
    if (it == root.end() || !it->is_string())
        return std::nullopt;
    return UUIDText::parse(QString::fromStdString(it->get<std::string>()));
}

// A random JSON value a few levels deep, with strings that hold quotes,
// backslashes, brackets and the text "id" to mislead a careless scan.
nlohmann::json randomValue(std::mt19937& random, int depth) {
    const std::vector<std::string> texts{
        "id", "\"id\":", "}]{[", "a\\\"b", "é\u00e9\U0001F600", "", "6F9619FF-8B86-D011-B42D-00CF4FC964FF"};
    switch (random() % (depth > 0 ? 7 : 5)) {
    case 0:
        return nullptr;
    case 1:
        return random() % 2 == 0;
    case 2:
        return static_cast<double>(random() % 1000) / 7.0 - 50;
    case 3:
        return static_cast<int>(random() % 100000) - 50000;
    case 4:
        return texts[random() % texts.size()];
    case 5: {
        nlohmann::json array = nlohmann::json::array();
        for (int i = random() % 4; i > 0; --i)
            array.push_back(randomValue(random, depth - 1));
        return array;
    }
    default: {
        nlohmann::json object = nlohmann::json::object();
        for (int i = random() % 4; i > 0; --i)
            object[texts[random() % texts.size()] + std::to_string(i)] = randomValue(random, depth - 1);
        if (random() % 3 == 0)
            object["id"] = "6F9619FF-8B86-D011-B42D-00CF4FC964FF"; // nested: never the root's
        return object;
    }
    }
}

// A device that hands out its bytes and then fails.
class FailingDevice : public QIODevice {
public:
    explicit FailingDevice(QByteArray bytes) : bytes_(std::move(bytes)) { open(QIODevice::ReadOnly); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (at_ >= bytes_.size()) {
            setErrorString(QStringLiteral("the disk went away"));
            return -1;
        }
        const qint64 n = std::min<qint64>(maxSize, bytes_.size() - at_);
        std::memcpy(data, bytes_.constData() + at_, static_cast<std::size_t>(n));
        at_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes_;
    qint64 at_ = 0;
};

} // namespace

// The identity is read without parsing the whole document; on valid JSON the
// answer is the full parse's, wherever "id" stands and however it is written.
TEST(DocumentIdentityTests, CanvasIdentityScanAgreesWithTheParser) {
    const std::string id = "6f9619ff-8b86-d011-b42d-00cf4fc964ff";
    const std::vector<std::pair<std::string, std::optional<QUuid>>> cases{
        {R"({"id":")" + id + R"("})", kID},
        {"\xEF\xBB\xBF {\n\t\"id\" :\r\n \"" + id + "\" }", kID},
        {R"({"a":{"id":"00000000-0000-0000-0000-000000000001"},"b":["id",{"id":1}],"id":")" + id + R"("})",
         kID},
        {R"({"x":"\"id\":\"00000000-0000-0000-0000-000000000001\"","id":")" + id + R"("})", kID},
        {R"({"\u0069\u0064":"\u0036f9619ff-8b86-d011-b42d-00cf4fc964ff"})", kID},
        {R"({"n":-1.5e+3,"t":true,"f":false,"z":null,"id":")" + id + R"("})", kID},
        {R"({"idx":")" + id + R"("})", std::nullopt},
        {R"({"i\u0064x":")" + id + R"("})", std::nullopt},
        {R"({"id":null})", std::nullopt},
        {R"({"id":[")" + id + R"("]})", std::nullopt},
        {R"({"id":")" + id + R"(-and-more-text-after-the-identity-that-makes-it-long"})", std::nullopt},
        {R"({"id":"{)" + id + R"(}"})", std::nullopt},
        {R"({})", std::nullopt},
        {R"([{"id":")" + id + R"("}])", std::nullopt},
        {R"(")" + id + R"(")", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parsedIdentity(text), expected) << text; // the table itself is right
        EXPECT_EQ(DI::uuidInCanvasJSON(QByteArray::fromStdString(text)), expected) << text;
        QBuffer device;
        device.setData(QByteArray::fromStdString(text));
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        EXPECT_EQ(DI::uuidInCanvasJSON(device).value(), expected) << text;
    }

    std::mt19937 random(::testing::UnitTest::GetInstance()->random_seed());
    for (int round = 0; round < 300; ++round) {
        nlohmann::json document = nlohmann::json::object();
        for (int i = random() % 5; i > 0; --i)
            document["k" + std::to_string(i)] = randomValue(random, 3);
        if (random() % 4 != 0)
            document["id"] = random() % 5 == 0 ? nlohmann::json(7) : nlohmann::json(id);
        const std::string text = document.dump(random() % 2 == 0 ? -1 : 2, ' ', random() % 2 == 0);
        EXPECT_EQ(DI::uuidInCanvasJSON(QByteArray::fromStdString(text)), parsedIdentity(text)) << text;
    }
}

// Damaged documents: nothing when the damage comes before the identity; a
// document cut off after it keeps its identity. A read error is an error.
TEST(DocumentIdentityTests, CanvasIdentityOfDamagedDocuments) {
    const std::string good =
        R"({"a":[1,{"b":"c\"}"}],"id":"6f9619ff-8b86-d011-b42d-00cf4fc964ff","z":[1,2]})";
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        const std::string prefix = good.substr(0, cut);
        const bool hasIdentity = prefix.find("4ff\"") != std::string::npos;
        EXPECT_EQ(DI::uuidInCanvasJSON(QByteArray::fromStdString(prefix)),
                  hasIdentity ? std::optional<QUuid>(kID) : std::nullopt)
            << prefix;
    }
    for (const std::string& bad :
         std::vector<std::string>{R"({"a" 1,"id":"6f9619ff-8b86-d011-b42d-00cf4fc964ff"})",
                                  R"({"a":1 "id":"6f9619ff-8b86-d011-b42d-00cf4fc964ff"})",
                                  R"({a:1,"id":"6f9619ff-8b86-d011-b42d-00cf4fc964ff"})",
                                  R"({"a":,"id":"6f9619ff-8b86-d011-b42d-00cf4fc964ff"})",
                                  R"({"a\q":1,"id":"6f9619ff-8b86-d011-b42d-00cf4fc964ff"})",
                                  std::string("\0{\"id\":\"6f9619ff-8b86-d011-b42d-00cf4fc964ff\"}", 46),
                                  std::string(100000, '['), std::string(100000, '{')})
        EXPECT_EQ(DI::uuidInCanvasJSON(QByteArray::fromStdString(bad)), std::nullopt) << bad.substr(0, 60);

    FailingDevice failing(QByteArray(R"({"strokes":[1,2,3)"));
    const auto failed = DI::uuidInCanvasJSON(failing);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "the disk went away");
}

// Read from a device in pieces: an identity across the seam of two pieces,
// behind megabytes of ink, is found the same.
TEST(DocumentIdentityTests, CanvasIdentityAcrossReadPieces) {
    for (const qsizetype padding :
         {65536 - 20, 65536 - 8, 65536 - 2, 65536, 3 * 65536 + 5, 4 * 1024 * 1024}) {
        const QByteArray text = R"({"strokes":")" + QByteArray(padding, 'x') +
                                R"(","id":"6f9619ff-8b86-d011-b42d-00cf4fc964ff"})";
        QBuffer device;
        device.setData(text);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        EXPECT_EQ(DI::uuidInCanvasJSON(device).value(), std::optional<QUuid>(kID)) << padding;
        EXPECT_EQ(DI::uuidInCanvasJSON(text), kID) << padding;
    }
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
