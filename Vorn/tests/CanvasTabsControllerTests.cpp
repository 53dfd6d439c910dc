#include "Vorn/CanvasTabsController.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vorn {
namespace {

class CanvasTabsControllerTests : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QSettings settings{dir.filePath("defaults.ini"), QSettings::IniFormat};
    QUuid vault = QUuid::createUuid();
    QUuid canvasA = QUuid::createUuid();
    QUuid canvasB = QUuid::createUuid();
    bool ready = true;

    void bind(CanvasTabsController& tabs) {
        tabs.bind(
            vault,
            [this](const QUuid& id) -> std::optional<QUrl> {
                return QUrl::fromLocalFile("/v/" + id.toString(QUuid::WithoutBraces) + ".json");
            },
            [this] { return ready; });
    }
};

TEST_F(CanvasTabsControllerTests, ALoadedCanvasIsShownStoredAndRestored) {
    CanvasTabsController tabs(settings, "mac");
    int changes = 0;
    QObject::connect(&tabs, &CanvasTabsController::objectWillChange, [&] { ++changes; });
    bind(tabs);
    EXPECT_FALSE(tabs.hasStoredState());
    EXPECT_TRUE(tabs.strip().tabs.empty());
    EXPECT_FALSE(tabs.selectedCanvasURL());

    tabs.canvasDidLoad(canvasA, false);
    tabs.canvasDidLoad(canvasB, true);
    EXPECT_EQ(tabs.strip().tabs.size(), 2u);
    EXPECT_EQ(tabs.selectedCanvasURL(),
              QUrl::fromLocalFile("/v/" + canvasB.toString(QUuid::WithoutBraces) + ".json"));
    EXPECT_GT(changes, 0);
    ready = false;
    EXPECT_FALSE(tabs.selectedCanvasURL());
    ready = true;

    CanvasTabsController restored(settings, "mac");
    bind(restored);
    EXPECT_TRUE(restored.hasStoredState());
    EXPECT_EQ(restored.strip(), tabs.strip());
    EXPECT_TRUE(settings.contains("canvas.tabs.mac." + vault.toString(QUuid::WithoutBraces).toLower()));
}

TEST_F(CanvasTabsControllerTests, ASwitchInProgressLeavesTheStripAlone) {
    CanvasTabsController tabs(settings, "mac");
    bind(tabs);
    tabs.setSwitching(true);
    tabs.canvasDidLoad(canvasA, false);
    EXPECT_TRUE(tabs.strip().tabs.empty());
    EXPECT_EQ(tabs.loadedCanvasID(), canvasA);
}

TEST_F(CanvasTabsControllerTests, AnUndecodableStoredStripCountsAsNone) {
    settings.setValue("canvas.tabs.mac." + vault.toString(QUuid::WithoutBraces).toLower(),
                      QByteArray("{broken"));
    CanvasTabsController tabs(settings, "mac");
    bind(tabs);
    EXPECT_FALSE(tabs.hasStoredState());
    EXPECT_TRUE(tabs.strip().tabs.empty());
}

} // namespace
} // namespace vorn
