// The canvas view's wiring: pending scroll requests carried out and cleared
// a turn later (unless replaced), the frames handed to the input view, the
// pen colour of the input context, command-clicks, when the input view takes
// input, and the lasso mode's toast and announcements.

#include "Vorn/Window/CanvasView.h"

#include "Vorn/Canvas/CanvasInputView.h"
#include "Vorn/Canvas/Presentation/CanvasMetalRuntime.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "Vorn/Canvas/Tools/DrawingToolState.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Services/CanvasDocuments/NodeFactory.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/onboarding/OnboardingManager.h"
#include "Vorn/settings/PostHogAnalyticsService.h"
#include "VornCore/Canvas/Input/CanvasGestureCoordinator.h"

#include "CanvasItemTestSupport.h"
#include "CanvasStateServicesTestSupport.h"
#include "EventLoopTestSupport.h"
#include "Vorn/Canvas/State/CanvasWindowLayout.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace vorn {
namespace {

struct CanvasViewFixture : ::testing::Test {
    ThemeManager theme;
    OnboardingManager onboarding;
    PostHogAnalyticsService analytics;
    NodeFactory nodes{testing::testVaultManager(), testing::testCRDTCoordinator()};
    VaultCoordinator coordinator;
    ToastManager toasts;
    CanvasState state{vorn::testing::canvasStateServices()};
    CanvasWindowLayout windowLayout;
    DrawingToolState tools{QColor(Qt::black), true, ColorScheme::light, std::nullopt, true};
    QWidget window;
    std::unique_ptr<CanvasView> view;
    std::vector<QString> announcements;

    CanvasViewFixture() {
        state.canvasTabs().canvasDidLoad(QUuid::createUuid(), true);
        window.resize(800, 600);
        view = std::make_unique<CanvasView>(state, windowLayout, tools, theme, &window,
                                            CanvasView::Services{onboarding, coordinator, analytics,
                                                                 testing::testVaultManager(), nodes, toasts});
        view->host().setGeometry(window.rect());
        view->host().syncViewportSize();
        view->announce = [this](const QString& text) { announcements.push_back(text); };
        testing::drainEvents();
    }
    CanvasInputView& input() const { return view->host().interactionView(); }
    Point pan() const { return state.metalRuntime().panOffset(); }
};

TEST_F(CanvasViewFixture, AScrollTargetIsCarriedOutAndClearedNextTurnButANewerOneSurvives) {
    state.requests().setPendingScrollTargetAnimated(false);
    state.requests().setPendingScrollTarget(Point{1000, 500});
    view->update();
    // Centred at once, without animation, at zoom 1.
    EXPECT_EQ(pan(), (Point{400 - 1000, 300 - 500}));
    // A newer request before the clearing turn is not cleared by it.
    state.requests().setPendingScrollTarget(Point{200, 100});
    testing::drainEvents();
    testing::drainEvents();
    EXPECT_EQ(pan(), (Point{400 - 200, 300 - 100}));
    EXPECT_FALSE(state.requests().pendingScrollTarget());
    EXPECT_TRUE(state.requests().pendingScrollTargetAnimated());
}

TEST_F(CanvasViewFixture, TheInputViewGetsNodeFramesResizeFramesOfGlyphsAndFramesOfRegionsOnly) {
    NoteNode card = testing::makeNode(QStringLiteral("Card"), Rect(0, 0, 160, 80));
    NoteNode glyph = testing::makeNode(QStringLiteral("Users"), Rect(300, 0, 160, 80));
    glyph.setAppearance(NodeAppearance::user);
    state.content().setNodes({card, glyph});
    state.selection().setSelectedNodeIDs({card.id, glyph.id});
    DiagramPrimitive group = DiagramPrimitive::group(QStringLiteral("G"), 0, 200, 300, 100, std::nullopt,
                                                     LineStyle::solid, 2, 0.1);
    DiagramPrimitive line = group;
    line.id = QUuid::createUuid();
    line.kind = DiagramPrimitiveKind::line;
    line.startPoint = Point{0, 400};
    line.endPoint = Point{300, 400};
    state.content().setDiagramPrimitives({group, line});
    view->update();

    std::vector<QUuid> nodeIDs;
    for (const auto& entry : input().nodeFrames)
        nodeIDs.push_back(entry.id);
    EXPECT_EQ(nodeIDs, (std::vector<QUuid>{card.id, glyph.id}));
    ASSERT_EQ(input().symbolNodeResizeFrames.size(), 1u) << "only the glyph node has part handles";
    EXPECT_EQ(input().symbolNodeResizeFrames.front().id, glyph.id);
    ASSERT_EQ(input().diagramPrimitiveFrames.size(), 1u) << "lines never get frames";
    EXPECT_EQ(input().diagramPrimitiveFrames.front().id, group.id);
}

TEST_F(CanvasViewFixture, ThePenColourFollowsTheSchemeAndOnlyPortalsTakeACommandClick) {
    EXPECT_EQ(view->makeInputContext().penColorHex, "#000000");
    tools.applyColorScheme(ColorScheme::dark);
    EXPECT_EQ(view->makeInputContext().penColorHex, "#FFFFFF");

    NoteNode card = testing::makeNode(QStringLiteral("Card"));
    state.content().setNodes({card});
    ASSERT_TRUE(input().onCommandClickNode);
    EXPECT_FALSE(input().onCommandClickNode(card.id));
    EXPECT_FALSE(input().onCommandClickNode(QUuid::createUuid()));
}

TEST_F(CanvasViewFixture, TheInputViewTakesNoInputWhileDrawingIsOffOrACanvasIsInstalled) {
    struct Row {
        const char* name;
        bool drawingEnabled;
        bool installing;
        bool takesInput;
    };
    const std::vector<Row> rows{
        {"drawing on", true, false, true},
        {"drawing off", false, false, false},
        {"installing a canvas", true, true, false},
    };
    for (const Row& row : rows) {
        view->isDrawingEnabled = [enabled = row.drawingEnabled] { return enabled; };
        state.setIsInstallingLoadedCanvas(row.installing);
        view->update();
        EXPECT_EQ(!input().testAttribute(Qt::WA_TransparentForMouseEvents), row.takesInput) << row.name;
    }
    state.setIsInstallingLoadedCanvas(false);
}

TEST_F(CanvasViewFixture, LassoModeShowsItsToastAndAnnouncesOnAndOff) {
    CanvasGestureCoordinator& gestures = *input().sharedCoordinator();
    ASSERT_TRUE(gestures.onModifierArmed);
    gestures.onModifierArmed(Point{40, 50});
    EXPECT_TRUE(state.selection().modifierGestureState().isModifierActive);
    EXPECT_EQ(state.selection().modifierGestureState().fingerHoldLocation, std::optional(Point{40, 50}));
    EXPECT_EQ(announcements, (std::vector<QString>{QStringLiteral("Lasso mode on")}));
    testing::drainEvents();
    ASSERT_TRUE(toasts.currentToast());
    EXPECT_EQ(toasts.currentToast()->message, QStringLiteral("Lasso mode"));
    EXPECT_EQ(toasts.currentToast()->duration, 1.5);

    gestures.onModifierDisarmed();
    EXPECT_FALSE(state.selection().modifierGestureState().isModifierActive);
    EXPECT_FALSE(state.selection().modifierGestureState().fingerHoldLocation);
    EXPECT_EQ(announcements.back(), QStringLiteral("Lasso mode off"));
    testing::drainEvents();
    EXPECT_FALSE(toasts.currentToast());
}

} // namespace
} // namespace vorn
