#include "Vorn/Vault/Services/CanvasDocuments/CanvasViewportSnapshot.h"
#include "Vorn/Vault/Services/Index/WorkspaceIndexVaultPathHash.h"

#include <QSettings>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace vorn {
namespace {

class CanvasViewportSnapshotTests : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QSettings settings{dir.filePath("defaults.ini"), QSettings::IniFormat};
    QUrl vault = QUrl::fromLocalFile("/tmp/Vault");
};

TEST_F(CanvasViewportSnapshotTests, CentreWorldComesFromAKnownViewSizeWithTheZoomLimited) {
    const CanvasViewportSnapshot known(2.0, Size{100, 50}, Size{800, 600});
    ASSERT_TRUE(known.centerWorld);
    EXPECT_EQ(*known.centerWorld, (Point{(400 - 100) / 2.0, (300 - 50) / 2.0}));
    EXPECT_FALSE(known.panWidth);
    EXPECT_FALSE(known.panHeight);

    // Zoom 10 is stored as 10, but the centre was computed with 5.
    const CanvasViewportSnapshot zoomed(10.0, Size{0, 0}, Size{1000, 1000});
    EXPECT_EQ(zoomed.zoomScale, 10.0);
    EXPECT_EQ(*zoomed.centerWorld, (Point{100, 100}));
    EXPECT_NE(zoomed.encoded()->indexOf("\"zoomScale\":10"), -1);

    const CanvasViewportSnapshot tiny(0.1, Size{0, 0}, Size{40, 40});
    EXPECT_EQ(*tiny.centerWorld, (Point{50, 50}));
}

TEST_F(CanvasViewportSnapshotTests, UnknownViewSizeKeepsThePanAndRestoresItForAnySize) {
    for (const Size size : {Size{0, 0}, Size{-5, 100}, Size{100, 0}}) {
        const CanvasViewportSnapshot s(1.5, Size{12, -7}, size);
        EXPECT_FALSE(s.centerWorld);
        EXPECT_EQ(s.panWidth, 12);
        EXPECT_EQ(s.panHeight, -7);
        EXPECT_EQ(s.panOffset(Size{1024, 768}), (Size{12, -7}));
        EXPECT_EQ(s.panOffset(Size{1, 1}), (Size{12, -7}));
    }
}

TEST_F(CanvasViewportSnapshotTests, PanOffsetRoundTripsThroughTheCentre) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> any(-500, 500);
    std::uniform_real_distribution<double> zoom(0.4, 5);
    for (int i = 0; i < 200; ++i) {
        const Size pan{any(random), any(random)};
        const Size view{std::fabs(any(random)) + 1, std::fabs(any(random)) + 1};
        const double z = zoom(random);
        const CanvasViewportSnapshot s(z, pan, view);
        const Size back = s.panOffset(view);
        EXPECT_NEAR(back.width, pan.width, 1e-9) << "case " << i;
        EXPECT_NEAR(back.height, pan.height, 1e-9) << "case " << i;
    }
}

TEST_F(CanvasViewportSnapshotTests, JSONFormAndDecodingRules) {
    const CanvasViewportSnapshot centred(1.25, Point{3, 4}, std::nullopt, std::nullopt);
    EXPECT_EQ(*centred.encoded(), QByteArray(R"({"centerWorld":[3,4],"zoomScale":1.25})"));
    EXPECT_EQ(CanvasViewportSnapshot::decode(*centred.encoded()), centred);

    const CanvasViewportSnapshot panned(2, std::nullopt, 10.5, -3.0);
    EXPECT_EQ(CanvasViewportSnapshot::decode(*panned.encoded()), panned);

    EXPECT_FALSE(CanvasViewportSnapshot::decode(R"({"centerWorld":[3,4]})"));
    const auto onlyZoom = CanvasViewportSnapshot::decode(R"({"zoomScale":3})");
    ASSERT_TRUE(onlyZoom);
    const Size nan = onlyZoom->panOffset(Size{100, 100});
    EXPECT_TRUE(std::isnan(nan.width));
    EXPECT_TRUE(std::isnan(nan.height));

    // A non-finite value cannot be encoded and is never stored.
    const CanvasViewportSnapshot broken(std::nan(""), std::nullopt, 1.0, 1.0);
    EXPECT_FALSE(broken.encoded());
}

// Absent or null optional numbers are no value; any other type refuses the whole snapshot.
TEST_F(CanvasViewportSnapshotTests, EveryNumberFieldIsANumberOrAbsent) {
    struct Row {
        const char* json;
        std::optional<CanvasViewportSnapshot> decoded;
    };
    const std::vector<Row> rows = {
        {R"({"zoomScale":2,"panWidth":null,"panHeight":1})",
         CanvasViewportSnapshot(2, std::nullopt, std::nullopt, 1.0)},
        {R"({"zoomScale":"2"})", std::nullopt},
        {R"({"zoomScale":null})", std::nullopt},
        {R"({"zoomScale":2,"panWidth":"1"})", std::nullopt},
        {R"({"zoomScale":2,"panHeight":[1]})", std::nullopt},
        {R"({"zoomScale":2,"panWidth":true})", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        EXPECT_EQ(CanvasViewportSnapshot::decode(row.json), row.decoded);
    }
}

TEST_F(CanvasViewportSnapshotTests, MutatedJSONNeverCrashesTheDecoder) {
    const QByteArray seed = R"({"centerWorld":[3.5,-4],"panHeight":2,"panWidth":1,"zoomScale":1.25})";
    std::mt19937 random(11);
    for (int i = 0; i < 2000; ++i) {
        QByteArray bytes = seed;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const auto at = static_cast<qsizetype>(random() % bytes.size());
            switch (random() % 3) {
            case 0:
                bytes[at] = static_cast<char>(random() % 256);
                break;
            case 1:
                bytes.remove(at, 1);
                break;
            default:
                bytes.insert(at, "[]{},:\"0e-"[random() % 10]);
            }
            if (bytes.isEmpty())
                bytes = "{";
        }
        const auto decoded = CanvasViewportSnapshot::decode(bytes);
        if (decoded) // whatever decodes must encode again or be non-finite
            (void)decoded->encoded();
    }
}

TEST_F(CanvasViewportSnapshotTests, KeysAreScopedByTheVaultHashAndTheRelativePath) {
    EXPECT_EQ(canvasViewportKey("Canvases/Plan.json", vault),
              "vorn.canvasViewport.v1." + vaultPathHash(vault) + ".Canvases/Plan.json");
    EXPECT_EQ(lastOpenedCanvasKey(vault), "vorn.lastOpenedCanvasRelativePath.v1." + vaultPathHash(vault));
    // Trailing slash and "." components name the same Vault; another folder another.
    EXPECT_EQ(lastOpenedCanvasKey(QUrl::fromLocalFile("/tmp/Vault/")), lastOpenedCanvasKey(vault));
    EXPECT_EQ(lastOpenedCanvasKey(QUrl::fromLocalFile("/tmp/./Vault")), lastOpenedCanvasKey(vault));
    EXPECT_NE(canvasViewportKey("Canvases/Plan.json", QUrl::fromLocalFile("/tmp/Other")),
              canvasViewportKey("Canvases/Plan.json", vault));
    EXPECT_EQ(vaultPathHash(QUrl()), "14695981039346656037");
}

TEST_F(CanvasViewportSnapshotTests, StoreAndLoadThroughTheSettings) {
    const CanvasViewportSnapshot s(1.5, Point{1, 2}, std::nullopt, std::nullopt);
    storeViewportSnapshot(settings, s, "Canvases/Plan.json", vault);
    EXPECT_EQ(loadViewportSnapshot(settings, "Canvases/Plan.json", vault), s);
    EXPECT_FALSE(loadViewportSnapshot(settings, "Canvases/Other.json", vault));

    // An empty relative path is never stored.
    storeViewportSnapshot(settings, s, "", vault);
    EXPECT_FALSE(settings.contains(canvasViewportKey("", vault)));
    storeLastOpenedCanvasRelativePath(settings, "", vault);
    EXPECT_FALSE(settings.contains(lastOpenedCanvasKey(vault)));
    storeLastOpenedCanvasRelativePath(settings, "Canvases/Plan.json", vault);
    EXPECT_EQ(settings.value(lastOpenedCanvasKey(vault)).toString(), "Canvases/Plan.json");

    settings.setValue(canvasViewportKey("Canvases/Bad.json", vault), QByteArray("not json"));
    EXPECT_FALSE(loadViewportSnapshot(settings, "Canvases/Bad.json", vault));
}

} // namespace
} // namespace vorn
