// The whole window: the root view over a small canvas, rendered for real
// (the canvas surface is GL: under `xvfb-run -a`, skipped without a
// context), and its empty state, dialogs and layer order.

#include "Vorn/Window/WindowRootView.h"

#include "Vorn/Canvas/Layers/ModifierActiveOverlay.h"
#include "Vorn/Canvas/Layers/ZoomHUDView.h"
#include "Vorn/Canvas/MetalCanvasLayerStack.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "Vorn/Canvas/Tools/DrawingToolState.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Window/CanvasLayerInstallation.h"
#include "Vorn/Window/CanvasLayers.h"
#include "Vorn/Window/EmptyCanvasState.h"
#include "Vorn/onboarding/OnboardingManager.h"
#include "Vorn/views/SymbolImage.h"
#include "Vorn/views/VornDialog.h"
#include "Vorn/views/VornPresentationButton.h"

#include "CanvasItemTestSupport.h"
#include "CanvasLayerTestSupport.h"
#include "CanvasStateServicesTestSupport.h"
#include "EventLoopTestSupport.h"
#include "GLTestSupport.h"
#include "Vorn/Canvas/State/CanvasWindowLayout.h"
#include "WindowServicesTestSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <set>

namespace vorn {
namespace {

bool windowGLAvailable() {
    static const bool available = [] {
        if (!testing::openGLAvailable())
            return false;
        MetalCanvasLayerStack probe;
        probe.resize(8, 8);
        probe.show();
        return !probe.grabFramebuffer().isNull() && probe.hasPipelines();
    }();
    return available;
}

void openSomeCanvas(CanvasState& state) {
    state.canvasTabs().canvasDidLoad(QUuid::createUuid(), true);
}

const QColor nodeFill(255, 0, 255);

// A stand-in for the nodes layer: each node's frame in magenta with its
// title in black, at its view position.
CanvasLayerFactories titleLayer() {
    CanvasLayerFactories factories;
    factories[CanvasLayer::inputOverlay] =
        [](const CanvasLayerEnvironment& environment) -> std::optional<MetalCanvasLayerStack::PainterLayer> {
        CanvasState* state = &environment.canvasState;
        return [state](QPainter& painter) {
            const double z = state->metalRuntime().zoomScale();
            const Point pan = state->metalRuntime().panOffset();
            painter.setPen(Qt::black);
            QFont font = painter.font();
            font.setPixelSize(24);
            font.setBold(true);
            painter.setFont(font);
            for (const NoteNode& node : state->content().nodes()) {
                const QRectF frame(node.bounds.origin.x * z + pan.x, node.bounds.origin.y * z + pan.y,
                                   node.bounds.size.width * z, node.bounds.size.height * z);
                painter.fillRect(frame, nodeFill);
                painter.drawText(frame, Qt::AlignCenter, node.title);
            }
        };
    };
    return factories;
}

int pixelsIn(const QImage& image, QRect area, const std::function<bool(QColor)>& counts) {
    int found = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (counts(image.pixelColor(x, y)))
                ++found;
    return found;
}
bool isNodeFill(QColor c) {
    return c.red() > 230 && c.green() < 30 && c.blue() > 230;
}

TEST(WindowRootViewTests, TheWholeWindowDrawsTheCanvasAndTheNodeTitleWhereTheModelPutsIt) {
    // A GL surface inside a window needs a real display: the offscreen
    // platform the tests start on has none, so this test runs itself again
    // on the X display (xvfb-run supplies one).
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "no display for a GL window (run under xvfb-run -a)";
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=WindowRootViewTests.TheWholeWindow*")});
        ASSERT_TRUE(child.waitForFinished(120'000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
        return;
    }
    if (!windowGLAvailable())
        GTEST_SKIP() << "no OpenGL display (run under xvfb-run -a)";
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        ThemeManager theme;
        ToastManager toasts;
        theme.setColorScheme(scheme);
        CanvasState state{vorn::testing::canvasStateServices()};
        openSomeCanvas(state);
        state.content().setNodes({testing::makeNode(QStringLiteral("Plan"), Rect(100, 80, 200, 80))});
        testing::WindowTestServices services;
        services.toasts = &toasts;
        CanvasWindowLayout layout;
        WindowRootView root(state, layout, theme, services.window());
        root.resize(640, 400);
        root.show();
        installCanvasLayers(root.canvasView().host().layerStack(),
                            CanvasLayerEnvironment{state, theme, root.toolState(), root.canvasView().host(),
                                                   testing::testVaultManager(), toasts},
                            titleLayer());
        state.metalRuntime().setViewport(1, {20, 10});
        testing::drainEvents();
        EXPECT_FALSE(root.emptyState()->isVisibleTo(&root));

        // Render the surface now, then the window around it.
        (void)root.canvasView().host().layerStack().grabFramebuffer();
        const QImage image = root.grab().toImage();
        image.save(QDir::temp().filePath(scheme == ColorScheme::light
                                             ? QStringLiteral("vorn-window-light.png")
                                             : QStringLiteral("vorn-window-dark.png")));
        ASSERT_EQ(image.size(), QSize(640, 400));
        std::set<QRgb> colours;
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                colours.insert(image.pixel(x, y));
        EXPECT_GE(colours.size(), 2u) << "the window is blank";
        // The plugged-in layer draws the node's frame at (120, 90)-(320, 170)
        // in view points (the model's bounds moved by the pan), with the
        // title in its middle, and nothing away from it.
        const QPoint surfaceOrigin = root.canvasView().host().layerStack().mapTo(&root, QPoint(0, 0));
        const QRect frame = QRect(120, 90, 200, 80).translated(surfaceOrigin);
        EXPECT_GT(pixelsIn(image, frame.adjusted(2, 2, -2, -2), isNodeFill), 200 * 80 * 3 / 4)
            << "the node's frame is not drawn where the model puts it";
        EXPECT_EQ(pixelsIn(image, QRect(frame.left() - 6, frame.top(), 4, frame.height()), isNodeFill), 0);
        EXPECT_EQ(pixelsIn(image, QRect(frame.left(), frame.bottom() + 3, frame.width(), 4), isNodeFill), 0);
        EXPECT_GT(pixelsIn(image, QRect(frame.center().x() - 30, frame.center().y() - 12, 60, 24),
                           [](QColor c) { return c.lightness() < 60; }),
                  40)
            << "the node's title is not drawn in its frame";
        EXPECT_EQ(pixelsIn(image, QRect(450, 250, 140, 100), isNodeFill), 0);
    }
}

TEST(WindowRootViewTests, TheWholeWindowWithTheStandardLayersDrawsTheNodeCardAndTitleInPlace) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "no display for a GL window (run under xvfb-run -a)";
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=WindowRootViewTests.TheWholeWindowWithTheStandardLayers*")});
        ASSERT_TRUE(child.waitForFinished(120'000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
        return;
    }
    if (!windowGLAvailable())
        GTEST_SKIP() << "no OpenGL display (run under xvfb-run -a)";
    const CanvasLayerFactories before = registeredCanvasLayers();
    registerStandardCanvasLayers();
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        ThemeManager theme;
        ToastManager toasts;
        theme.setColorScheme(scheme);
        const ThemeProtocol& palette = theme.canvasTheme();
        CanvasState state{vorn::testing::canvasStateServices()};
        openSomeCanvas(state);
        NoteNode node = testing::makeNode(QStringLiteral("Plan"), Rect(100, 80, 200, 80));
        node.createdAt = Date{Date::now().secondsSinceReferenceDate - 3600}; // no appear animation
        state.content().setNodes({node});
        testing::WindowTestServices services;
        services.toasts = &toasts;
        CanvasWindowLayout layout;
        WindowRootView root(state, layout, theme, services.window());
        root.resize(640, 400);
        root.show();
        state.metalRuntime().setViewport(1, {20, 10});
        testing::drainEvents();
        (void)root.canvasView().host().layerStack().grabFramebuffer();
        const QImage image = root.grab().toImage();
        image.save(QDir::temp().filePath(scheme == ColorScheme::light
                                             ? QStringLiteral("vorn-window-layers-light.png")
                                             : QStringLiteral("vorn-window-layers-dark.png")));
        std::set<QRgb> colours;
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                colours.insert(image.pixel(x, y));
        EXPECT_GE(colours.size(), 3u) << "the window is blank";
        // The card is centred on the node's position moved by the pan.
        const QPoint surfaceOrigin = root.canvasView().host().layerStack().mapTo(&root, QPoint(0, 0));
        const QPoint centre =
            QPoint(static_cast<int>(node.position.x) + 20, static_cast<int>(node.position.y) + 10) +
            surfaceOrigin;
        const auto isTitle = [&](QColor c) {
            return testing::layers::isClose(c, palette.nodeTitleTextColor, 40);
        };
        const auto isCard = [&](QColor c) { return testing::layers::isClose(c, palette.nodeBgColor, 6); };
        EXPECT_GT(pixelsIn(image, QRect(centre.x() - 40, centre.y() - 14, 80, 28), isTitle), 30)
            << "the node's title is not drawn at the node's place";
        EXPECT_GT(pixelsIn(image, QRect(centre.x() - 60, centre.y() - 24, 120, 8), isCard), 300)
            << "the node's card is not drawn at the node's place";
        EXPECT_EQ(pixelsIn(image, QRect(centre.x() + 160, centre.y() + 80, 120, 80), isTitle), 0);
    }
    registeredCanvasLayers() = before;
}

TEST(WindowRootViewTests, TheStandardLayersDrawInEveryPainterSlotTheyFill) {
    // The registration is process-wide: keep the table other tests see.
    const CanvasLayerFactories before = registeredCanvasLayers();
    registerStandardCanvasLayers();
    const CanvasLayerFactories standard = registeredCanvasLayers();
    registeredCanvasLayers() = before;

    ThemeManager theme;
    ToastManager toasts;
    CanvasState state{vorn::testing::canvasStateServices()};
    openSomeCanvas(state);
    testing::WindowTestServices services;
    services.toasts = &toasts;
    CanvasWindowLayout layout;
    WindowRootView root(state, layout, theme, services.window());
    const std::vector<CanvasLayer> drawn =
        installCanvasLayers(root.canvasView().host().layerStack(),
                            CanvasLayerEnvironment{state, theme, root.toolState(), root.canvasView().host(),
                                                   testing::testVaultManager(), toasts},
                            standard);
    const std::vector<CanvasLayer> painterSlots{
        CanvasLayer::activeShapeOverlay,
        CanvasLayer::drawnCircle,
        CanvasLayer::poofEffect,
        CanvasLayer::diagramPrimitives,
        CanvasLayer::links,
        CanvasLayer::dropGhost,
        CanvasLayer::nodes,
        CanvasLayer::marks,
        CanvasLayer::inkSelectionOverlay,
        CanvasLayer::liveLasso,
        CanvasLayer::eraserPreview,
        CanvasLayer::inputOverlay,
        CanvasLayer::nodeHoverPreview,
    };
    EXPECT_EQ(drawn, painterSlots);
    EXPECT_TRUE(standard.contains(CanvasLayer::linkLabelEditor)); // a child widget only
}

TEST(WindowRootViewTests, WithoutACanvasTheEmptyStateShowsCentredInTheFreeArea) {
    ThemeManager theme;
    ToastManager toasts;
    CanvasState state{vorn::testing::canvasStateServices()};
    testing::WindowTestServices services;
    services.toasts = &toasts;
    CanvasWindowLayout layout;
    WindowRootView root(state, layout, theme, services.window());
    root.resize(1000, 600);
    root.emptyState()->setGeometry(root.rect());
    root.emptyState()->setLeadingInset(0);
    testing::drainEvents();
    ASSERT_TRUE(root.emptyState()->isVisibleTo(&root));
    EXPECT_EQ(root.emptyState()->titleLabel()->text(), QStringLiteral("No Canvas open"));
    // The buttons' symbols are drawn icons, not the unknown-symbol circle.
    for (const QString& symbol : {QStringLiteral("plus"), QStringLiteral("sidebar.left")})
        EXPECT_TRUE(QFile::exists(symbolIconPath(symbol))) << symbol.toStdString();
    const QRect centred = root.emptyState()->messageFrame();
    root.setVaultBrowserVisible(true);
    EXPECT_DOUBLE_EQ(layout.vaultSidebarWidth, 320);
    EXPECT_EQ(root.emptyState()->messageFrame().center().x(), centred.center().x() + 160);
    root.setVaultBrowserVisible(false);
    EXPECT_DOUBLE_EQ(layout.vaultSidebarWidth, 0);
    EXPECT_FALSE(root.canCreateFromToolbar());
}

TEST(WindowRootViewTests, TheRenameDialogKeepsRenameDisabledForABlankName) {
    ThemeManager theme;
    ToastManager toasts;
    CanvasState state{vorn::testing::canvasStateServices()};
    openSomeCanvas(state);
    NoteNode node = testing::makeNode(QStringLiteral("Plan"));
    state.content().setNodes({node});
    testing::WindowTestServices services;
    services.toasts = &toasts;
    CanvasWindowLayout layout;
    WindowRootView root(state, layout, theme, services.window());
    root.resize(800, 600);
    EXPECT_TRUE(root.canCreateFromToolbar());
    root.interfaceState().nodeToRename = node;
    root.interfaceState().renameText = QStringLiteral("Plan");
    root.interfaceState().showRenameAlert = true;
    root.interfaceState().notifyChanged();
    testing::drainEvents();
    VornDialog* dialog = root.presentedDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("Rename node"));
    EXPECT_FALSE(root.canCreateFromToolbar()); // no creation while the dialog is up
    ASSERT_EQ(dialog->buttons().size(), 2u);
    EXPECT_TRUE(dialog->buttons()[1]->isEnabled());
    QTest::keyClick(dialog->inputField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(dialog->inputField(), Qt::Key_Backspace);
    QTest::keyClicks(dialog->inputField(), QStringLiteral("   "));
    EXPECT_EQ(root.interfaceState().renameText, QStringLiteral("   "));
    EXPECT_FALSE(dialog->buttons()[1]->isEnabled());
    dialog->trigger(0); // Cancel
    testing::drainEvents();
    EXPECT_FALSE(root.interfaceState().showRenameAlert);
    EXPECT_FALSE(root.interfaceState().nodeToRename);
}

TEST(WindowRootViewTests, TheHoverPreviewFadesInsideTheFreeCanvasAreaAndGoesWithItsNode) {
    ThemeManager theme;
    ToastManager toasts;
    CanvasState state{vorn::testing::canvasStateServices()};
    openSomeCanvas(state);
    NoteNode node = testing::makeNode(QStringLiteral("Plan"), Rect(100, 80, 200, 80));
    node.markdownContent = QStringLiteral("The plan for the quarter.");
    state.content().setNodes({node});
    testing::WindowTestServices services;
    services.toasts = &toasts;
    CanvasWindowLayout layout;
    WindowRootView root(state, layout, theme, services.window());
    root.resize(1000, 700);
    layout.topBarHeight = 40;
    root.setVaultBrowserVisible(true);
    root.interfaceState().reservedDockedWidth = 200;

    state.selection().setHoveredNodeID(node.id);
    state.selection().setHoveredNodeScreenLocation(Point{500, 300});
    testing::drainEvents();
    CanvasHoverPreview shown = root.hoverPreview();
    EXPECT_EQ(shown.nodeID, node.id);
    EXPECT_EQ(shown.screenLocation, std::optional(Point{500, 300}));
    EXPECT_TRUE(shown.isVisible);
    // Below the top bar, right of the sidebar, left of the docked editor.
    EXPECT_EQ(shown.bounds, Rect(320, 40, 1000 - 320 - 200, 700 - 40));
    EXPECT_TRUE(QTest::qWaitFor([&] { return root.hoverPreview().opacity == 1; }, 2000)) << "no fade in";

    // Opening the context menu fades it out, then drops its content.
    state.requests().setIsContextMenuOpen(true);
    testing::drainEvents();
    EXPECT_FALSE(root.hoverPreview().isVisible);
    EXPECT_EQ(root.hoverPreview().nodeID, node.id) << "the content stays while it fades";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !root.hoverPreview().nodeID; }, 2000));
    EXPECT_EQ(root.hoverPreview().opacity, 0);
    // A window narrower than sidebar and editor leaves no room, not a negative one.
    root.resize(400, 300);
    EXPECT_EQ(root.hoverPreview().bounds.width(), 0);
}

TEST(WindowRootViewTests, TheHoverLayerDrawsTheCardOnlyWhileTheCanvasHasTheNode) {
    const CanvasLayerFactories before = registeredCanvasLayers();
    registerStandardCanvasLayers();
    const CanvasLayerFactory factory = registeredCanvasLayers().at(CanvasLayer::nodeHoverPreview);
    registeredCanvasLayers() = before;

    ThemeManager theme;
    ToastManager toasts;
    CanvasState state{vorn::testing::canvasStateServices()};
    NoteNode node = testing::makeNode(QStringLiteral("Plan"), Rect(100, 80, 200, 80));
    node.markdownContent = QStringLiteral("The plan for the quarter.");
    state.content().setNodes({node});
    DrawingToolState tools(QColor(Qt::black), true, ColorScheme::light, std::nullopt, true);
    QWidget host;
    host.resize(800, 500);
    auto* surface = new MetalCanvasLayerStack(&host);
    surface->resize(800, 500);
    CanvasLayerEnvironment environment{state, theme, tools, host, testing::testVaultManager(), toasts};
    environment.hoverPreview = [&] {
        return CanvasHoverPreview{node.id, Point{200, 300}, true, 1, Rect(0, 0, 800, 500)};
    };
    const auto layer = factory(environment);
    ASSERT_TRUE(layer);
    const auto render = [&] {
        QImage image(800, 500, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        (*layer)(painter);
        return image;
    };
    const auto opaquePixels = [](const QImage& image) {
        return pixelsIn(image, image.rect().adjusted(0, 0, -1, -1), [](QColor c) { return c.alpha() > 200; });
    };
    // The card opens 18 points right of the pointer, its bottom above it.
    const QImage shown = render();
    EXPECT_GT(opaquePixels(shown), 100 * 40);
    EXPECT_GT(pixelsIn(shown, QRect(230, 200, 40, 60), [](QColor c) { return c.alpha() > 200; }), 0);
    EXPECT_EQ(pixelsIn(shown, QRect(0, 0, 200, 500), [](QColor c) { return c.alpha() > 0; }), 0);

    // The node is deleted under the pointer: the card goes at once.
    state.content().setNodes({});
    EXPECT_EQ(opaquePixels(render()), 0);
}

// Counts the tutorial restores and pen checks the window asks for.
class TutorialRecorder final : public OnboardingManager {
public:
    void checkPenAlreadySelected() override { ++penChecks; }
    QCoro::Task<void> restoreSavedTutorial(CanvasState& state, CanvasStateManager&) override {
        restoredOn.push_back(state.currentCanvasPath());
        co_return;
    }
    int penChecks = 0;
    std::vector<std::optional<QUrl>> restoredOn;
};

TEST(WindowRootViewTests, TheTutorialIsRestoredOnlyOnAnInstalledCanvasAndItsProvidersHoldTheWindowWeakly) {
    ThemeManager theme;
    CanvasState state{vorn::testing::canvasStateServices()};
    openSomeCanvas(state);
    TutorialRecorder tutorial;
    ToastManager toasts;
    testing::WindowTestServices services;
    services.onboarding = &tutorial;
    services.toasts = &toasts;
    CanvasWindowLayout layout;
    auto root = std::make_unique<WindowRootView>(state, layout, theme, services.window());
    testing::drainEvents();
    EXPECT_EQ(tutorial.penChecks, 1);
    EXPECT_TRUE(tutorial.restoredOn.empty()) << "no canvas path: nothing to restore";

    // Installing a canvas: not yet; once it is installed: restored on it.
    const QUrl canvas = QUrl::fromLocalFile(QStringLiteral("/tmp/vorn-tutorial-test/Tutorial.json"));
    state.setIsInstallingLoadedCanvas(true);
    state.setCurrentCanvasPath(canvas);
    testing::drainEvents();
    EXPECT_TRUE(tutorial.restoredOn.empty()) << "restored while a canvas is being installed";
    state.setIsInstallingLoadedCanvas(false);
    testing::drainEvents();
    ASSERT_FALSE(tutorial.restoredOn.empty());
    EXPECT_EQ(tutorial.restoredOn.back(), std::optional(canvas));

    // The providers drive and read this window's tools and canvas.
    ASSERT_TRUE(tutorial.selectToolHandler && tutorial.currentToolProvider &&
                tutorial.currentCanvasPathProvider);
    tutorial.selectToolHandler(DrawingTool::highlighter);
    EXPECT_EQ(root->toolState().currentTool(), DrawingTool::highlighter);
    EXPECT_EQ(tutorial.currentToolProvider(), std::optional(DrawingTool::highlighter));
    EXPECT_EQ(tutorial.currentCanvasPathProvider(), std::optional(canvas));
    root.reset();
    EXPECT_EQ(tutorial.currentToolProvider(), std::nullopt) << "a gone window has no tool";
    tutorial.selectToolHandler(DrawingTool::pen); // does nothing
}

TEST(WindowRootViewTests, TheZoomDisplayAndTheModifierFrameKeepClearOfTheSidebarEditorAndTopBar) {
    ThemeManager theme;
    ToastManager toasts;
    CanvasState state{vorn::testing::canvasStateServices()};
    testing::WindowTestServices services;
    services.toasts = &toasts;
    CanvasWindowLayout layout;
    WindowRootView root(state, layout, theme, services.window());
    root.resize(1400, 900);
    testing::drainEvents();
    // Without a canvas the zoom display is not shown.
    EXPECT_FALSE(root.zoomHUD()->isVisibleTo(&root));
    openSomeCanvas(state);
    layout.topBarHeight = 44;
    root.setVaultSidebarWidth(280);
    root.interfaceState().reservedDockedWidth = 420;
    root.interfaceState().notifyChanged();
    testing::drainEvents();
    EXPECT_TRUE(root.zoomHUD()->isVisibleTo(&root));
    EXPECT_EQ(root.zoomHUD()->geometry(), QRect(280, 0, 1400 - 280 - 420, 900));
    EXPECT_EQ(root.modifierOverlay()->geometry(), QRect(280, 44, 1400 - 280 - 420, 900 - 44));
    // The label sits 20 points from the free area's bottom-left corner.
    const QRectF label = ZoomHUDView::labelRect(QStringLiteral("1.0x"), QSizeF(root.zoomHUD()->size()));
    EXPECT_DOUBLE_EQ(root.zoomHUD()->mapTo(&root, label.topLeft().toPoint()).x(), 280 + 20);
    EXPECT_NEAR(label.bottom(), 900 - 20, 1);
    // Both take no input: a press there reaches the canvas.
    EXPECT_TRUE(root.zoomHUD()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(root.modifierOverlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(WindowRootViewTests, LayersStackInTheirZOrder) {
    WindowLayerStack stack;
    QWidget parent;
    auto* canvas = new QWidget(&parent);
    auto* menus = new QWidget(&parent);
    auto* topBar = new QWidget(&parent);
    auto* sidebar = new QWidget(&parent);
    auto* editor = new QWidget(&parent);
    stack.add(canvas, WindowZ::canvasStack);
    stack.add(menus, WindowZ::contextMenus);
    stack.add(topBar, WindowZ::topBar);
    stack.add(sidebar, WindowZ::vaultSidebar);
    stack.add(editor, WindowZ::editorPanel);
    EXPECT_EQ(stack.orderedLayers(), (std::vector<QWidget*>{canvas, editor, sidebar, topBar, menus}));
    stack.restack();
    EXPECT_EQ(parent.children().last(), menus);
}

} // namespace
} // namespace vorn
