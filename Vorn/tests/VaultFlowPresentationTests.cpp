// The window's Vault flow: the busy cover over everything while a Vault is
// restored or switched or a canvas installed, and the message banner for the
// coordinator's error or notice, on a real temporary Vault.

#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Theme/Theme.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Vault/Screens/VaultFlowPresentation.h"
#include "Vorn/Vault/Services/Manager/VaultDirectory.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/auth/AuthCoordinator.h"
#include "Vorn/auth/AuthState.h"

#include "CanvasStateServicesTestSupport.h"
#include "VaultManagerFixture.h"
#include "VaultRenderSupport.h"

#include <QPushButton>
#include <QtCore/qtestsupport_core.h>

namespace vorn {
namespace {

class VaultFlowPresentationTests : public testing::VaultManagerFixture {
protected:
    void SetUp() override {
        openOrFail();
        coordinator.setVaultManager(manager.get());
        coordinator.setDirectory(&directory);
        window.resize(1000, 700);
        flow = std::make_unique<VaultFlowPresentation>(window, coordinator, *manager, directory, auth,
                                                       authCoordinator, theme, canvasState);
        window.show();
    }
    void TearDown() override { flow.reset(); }

    // What a click at the window's centre reaches: the flow's host only
    // while something of the flow lies there.
    bool flowTakesClicksAtCentre() {
        QWidget* hit = window.childAt(window.rect().center());
        for (; hit; hit = hit->parentWidget())
            if (hit == flow->host())
                return true;
        return false;
    }

    VaultCoordinator coordinator;
    VaultDirectory directory;
    AuthState auth;
    AuthCoordinator authCoordinator;
    ThemeManager theme;
    CanvasState canvasState{vorn::testing::canvasStateServices()};
    QWidget window;
    std::unique_ptr<VaultFlowPresentation> flow;
};

TEST_F(VaultFlowPresentationTests, TheBusyCoverLiesOverTheWindowWhileAVaultOrCanvasIsBeingOpened) {
    // The launch restore has not ended yet: covered.
    ASSERT_TRUE(coordinator.isRestoringVault());
    ASSERT_NE(flow->busyCover(), nullptr);
    EXPECT_TRUE(flowTakesClicksAtCentre());

    coordinator.finishRestore();
    EXPECT_EQ(flow->busyCover(), nullptr);
    // An open Vault shows the content: nothing of the flow is in the way.
    EXPECT_FALSE(flow->host()->isVisible());
    EXPECT_FALSE(flowTakesClicksAtCentre());

    struct Row {
        const char* what;
        bool switching;
        bool installing;
        bool covered;
    };
    const Row rows[] = {
        {"a Vault switch", true, false, true},
        {"a canvas install", false, true, true},
        {"both", true, true, true},
        {"neither", false, false, false},
    };
    for (const Row& row : rows) {
        coordinator.setIsSwitchingVault(row.switching);
        canvasState.setIsInstallingLoadedCanvas(row.installing);
        EXPECT_EQ(flow->busyCover() != nullptr, row.covered) << row.what;
        EXPECT_EQ(flowTakesClicksAtCentre(), row.covered) << row.what;
        if (row.covered) {
            EXPECT_EQ(flow->busyCover()->geometry(), window.rect()) << row.what;
            const QImage shot = window.grab().toImage();
            EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2).rgb(),
                      theme.selectedTheme().canvasBgColor.rgb())
                << row.what;
        }
    }
}

TEST_F(VaultFlowPresentationTests, TheBannerShowsTheErrorElseTheNoticeAndDismissClearsWhatItShows) {
    coordinator.finishRestore();
    EXPECT_EQ(flow->banner(), nullptr);

    coordinator.setNotice(QStringLiteral("The Vault was moved."));
    ASSERT_NE(flow->banner(), nullptr);
    EXPECT_EQ(flow->banner()->message(), "The Vault was moved.");

    // An error wins over the notice, also one that a form owns.
    coordinator.setError(VaultError::operationFailed(QStringLiteral("The disk is full.")),
                         VaultCoordinator::ErrorForm::creation);
    ASSERT_NE(flow->banner(), nullptr);
    const QString errorText = coordinator.error()->errorDescription();
    EXPECT_EQ(flow->banner()->message(), errorText);

    // At the bottom, centred, off the edge; clicks beside it reach the window.
    const QRect banner = flow->banner()->geometry();
    EXPECT_NEAR(banner.center().x(), window.rect().center().x(), 1);
    EXPECT_GT(banner.bottom(), window.height() - 40);
    EXPECT_LT(banner.bottom(), window.height() - 1);
    EXPECT_FALSE(flowTakesClicksAtCentre());
    EXPECT_NE(window.childAt(banner.center()), nullptr);

    flow->banner()->dismissButton()->click();
    EXPECT_FALSE(coordinator.error());
    EXPECT_FALSE(coordinator.errorOwner());
    ASSERT_NE(flow->banner(), nullptr);
    EXPECT_EQ(flow->banner()->message(), "The Vault was moved.");

    flow->banner()->dismissButton()->click();
    EXPECT_FALSE(coordinator.notice());
    EXPECT_EQ(flow->banner(), nullptr);
    EXPECT_FALSE(flow->host()->isVisible());
}

TEST_F(VaultFlowPresentationTests, TheBannerIsDrawnOnTheSurfaceInLightAndDark) {
    coordinator.finishRestore();
    coordinator.setNotice(QStringLiteral("Sync is paused until you sign in again."));
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        theme.setColorScheme(scheme);
        ASSERT_NE(flow->banner(), nullptr);
        const QImage shot = flow->banner()->grab().toImage();
        testing::keepVaultRender(shot, QStringLiteral("vault-flow-banner"), scheme);
        const ThemeProtocol& colours = theme.selectedTheme();
        // Inside the rounded rectangle, clear of the text and the button.
        EXPECT_EQ(shot.pixelColor(24, shot.height() / 2).rgb(), colours.uiSurface.rgb()) << caseName(scheme);
        // Some pixels carry the message's text colour.
        bool textDrawn = false;
        for (int y = 0; y < shot.height() && !textDrawn; ++y)
            for (int x = 0; x < shot.width() && !textDrawn; ++x) {
                const QColor c = shot.pixelColor(x, y);
                textDrawn = std::abs(c.lightness() - colours.nodeTitleTextColor.lightness()) < 12 &&
                            std::abs(c.lightness() - colours.uiSurface.lightness()) > 60;
            }
        EXPECT_TRUE(textDrawn) << caseName(scheme);
    }
}

TEST_F(VaultFlowPresentationTests, TheSyncDisclosureNamesTheFolderOrThisVault) {
    EXPECT_EQ(VaultFlowPresentation::syncDisclosureTitle(QUrl::fromLocalFile("/home/u/Work Notes")),
              "Enable sync for Work Notes?");
    EXPECT_EQ(VaultFlowPresentation::syncDisclosureTitle(std::nullopt), "Enable sync for this vault?");
}

} // namespace
} // namespace vorn
