// The inline creation editor: the field's frame rules, its fonts by kind
// and zoom, typing into the draft, Escape dropping the draft after writing
// the typed name, and the draft's outline rendered light and dark at device
// pixel ratio 2.

#include "Vorn/Canvas/Layers/CanvasCreationInlineEditorLayer.h"

#include "Vorn/Canvas/CanvasCreationSession.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Services/CanvasDocuments/NodeFactory.h"
#include "Vorn/settings/PostHogAnalyticsService.h"

#include "CanvasStateServicesTestSupport.h"
#include "EventLoopTestSupport.h"
#include "LayerTestSupport.h"

#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(CanvasCreationInlineEditorLayerTests, TheFieldKeepsItsMarginsInsideTheLayer) {
    const QSizeF layer(800, 600);
    // Zoom 1, a 300-wide node draft: 268 wide, 16 in from the draft's edge, centred vertically.
    const QRectF node = CanvasCreationInlineEditorLayer::fieldFrame(QRectF(100, 100, 300, 120), layer, 1,
                                                                    RectangleCreationKind::node, 20);
    EXPECT_EQ(node, QRectF(116, 146, 268, 28));
    // Narrow drafts still get 80 points.
    EXPECT_EQ(CanvasCreationInlineEditorLayer::fieldFrame(QRectF(100, 100, 100, 60), layer, 1,
                                                          RectangleCreationKind::node, 20)
                  .width(),
              80);
    // A region's name sits 14 z inside its top edge.
    EXPECT_EQ(CanvasCreationInlineEditorLayer::fieldFrame(QRectF(100, 100, 300, 120), layer, 1,
                                                          RectangleCreationKind::region, 20)
                  .top(),
              114);
    // Beyond the right or bottom edge: kept 16 points inside; above or left of the layer: at 16.
    const QRectF far = CanvasCreationInlineEditorLayer::fieldFrame(QRectF(900, 700, 300, 120), layer, 1,
                                                                   RectangleCreationKind::region, 20);
    EXPECT_EQ(far.right(), 784);
    EXPECT_EQ(far.bottom(), 584);
    const QRectF before = CanvasCreationInlineEditorLayer::fieldFrame(QRectF(-500, -400, 300, 120), layer, 1,
                                                                      RectangleCreationKind::region, 20);
    EXPECT_EQ(before.topLeft(), QPointF(16, 16));
    // Too narrow for the field and two margins: the left edge at 16.
    EXPECT_EQ(CanvasCreationInlineEditorLayer::fieldFrame(QRectF(0, 0, 300, 120), QSizeF(100, 600), 1,
                                                          RectangleCreationKind::node, 20)
                  .left(),
              16);
    // Fonts: at zoom 0.5 both kinds stay at 13.
    EXPECT_EQ(CanvasCreationInlineEditorLayer::fieldFont(RectangleCreationKind::region, 0.5).pixelSize(), 13);
    EXPECT_EQ(CanvasCreationInlineEditorLayer::fieldFont(RectangleCreationKind::node, 0.5).pixelSize(), 13);
    EXPECT_EQ(CanvasCreationInlineEditorLayer::fieldFont(RectangleCreationKind::node, 2).pixelSize(), 34);
}

struct CanvasCreationInlineEditorLayerFixture : ::testing::Test {
    CanvasState state{vorn::testing::canvasStateServices()};
    ThemeManager theme;
    NodeFactory nodes{testing::testVaultManager(), testing::testCRDTCoordinator()};
    PostHogAnalyticsService analytics;
    ToastManager toasts;
    CanvasCreationSession session{nodes, analytics, toasts};
    QWidget host;
    CanvasCreationInlineEditorLayer* layer = nullptr;

    void SetUp() override {
        host.resize(600, 400);
        layer = new CanvasCreationInlineEditorLayer(session, state, theme, toasts, &host);
        layer->resize(600, 400);
        host.show();
    }
};

TEST_F(CanvasCreationInlineEditorLayerFixture, TheLayerShowsOnlyWithADraftAndEditsReachIt) {
    EXPECT_FALSE(layer->isVisible());
    session.begin(RectangleCreationKind::region, Rect(100, 80, 300, 160));
    ASSERT_TRUE(layer->isVisible());
    CanvasCreationTitleField* field = layer->titleField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Region name"));
    QTest::keyClicks(field, QStringLiteral("Ops"));
    ASSERT_TRUE(session.draft().has_value());
    EXPECT_EQ(session.draft()->title, QStringLiteral("Ops"));

    for (ColorScheme scheme : testing::bothSchemes) {
        theme.setColorScheme(scheme);
        const ThemeProtocol& t = theme.canvasTheme();
        const QImage image = testing::renderWidget(*layer, 2, t.canvasBgColor);
        testing::keepForReview(image, QStringLiteral("creation-region-") + testing::schemeName(scheme));
        const QColor tint = CanvasCreationDraftShape::regionTint(t);
        EXPECT_TRUE(testing::near(testing::pixelAt(image, {250, 200}),
                                  testing::over(withOpacity(tint, 0.06), t.canvasBgColor), 4));
        EXPECT_TRUE(testing::near(testing::pixelAt(image, {250, 80.5}),
                                  testing::over(withOpacity(tint, 0.9), t.canvasBgColor), 30));
    }

    // Escape writes the typed name first, then drops the draft.
    QTest::keyClick(field, Qt::Key_Escape);
    testing::drainEvents();
    EXPECT_FALSE(session.draft().has_value());
    EXPECT_FALSE(layer->isVisible());
}

TEST_F(CanvasCreationInlineEditorLayerFixture, ANodeDraftCentresItsNameAndReturnOnABlankNameKeepsIt) {
    session.begin(RectangleCreationKind::node, Rect(100, 80, 300, 160));
    CanvasCreationTitleField* field = layer->titleField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Node name"));
    EXPECT_TRUE(field->alignment() & Qt::AlignHCenter);
    QTest::keyClicks(field, QStringLiteral("   "));
    QTest::keyClick(field, Qt::Key_Return);
    testing::drainEvents();
    EXPECT_TRUE(session.draft().has_value());
    const QImage image = testing::renderWidget(*layer, 2, theme.canvasTheme().canvasBgColor);
    testing::keepForReview(image, QStringLiteral("creation-node-light"));
    EXPECT_TRUE(testing::near(testing::pixelAt(image, {250, 110}), theme.canvasTheme().nodeBgColor, 4));
}

} // namespace
} // namespace vorn
