// The note editor panel: its geometry rules, the header row, the pop and
// the ticketed close, moving, resizing and the divider, pointer pass-through
// to the canvas, and the panel drawn in light and dark at device pixel ratio 2.
// The editor inside the window's panel: wiki-link taps and relation colours
// against a real canvas state, the passage leaving the editor (drag data and
// "Show on canvas") and the table's context menu.

#include "CanvasStateServicesTestSupport.h"
#include "Vorn/Canvas/Presentation/NoteExcerptTransferable.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Window/FloatingEditorContainer.h"
#include "Vorn/editor/EditorHeaderControls.h"
#include "Vorn/editor/EditorLayoutPreferences.h"
#include "Vorn/editor/EditorModeManager.h"
#include "Vorn/editor/EditorPanelDragHandle.h"
#include "Vorn/editor/EditorPanelLayout.h"
#include "Vorn/editor/MarkdownTableGridView.h"
#include "Vorn/editor/MarkdownTableGridViewDelegate.h"
#include "Vorn/editor/MarkdownTextView.h"
#include "Vorn/editor/NoteTitleRenamer.h"
#include "Vorn/editor/VornEditorCoordinator.h"
#include "Vorn/editor/VornEditorView.h"
#include "Vorn/views/VornSegmentedControl.h"
#include "VornCore/Markdown/MarkdownStyler.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace vorn;
namespace Rules = EditorPanelGeometryRules;

namespace {

bool panelTestWait(const std::function<bool()>& condition, int ms = 3000) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (condition())
            return true;
        QTest::qWait(10);
    }
    return condition();
}

NoteNode panelTestNote(const QString& title, const QString& markdown) {
    NoteNode n = NoteNode::make(QUuid::createUuid(), title, Rect(100, 120, 200, 100));
    n.markdownContent = markdown;
    n.ref = u"Projects/2024/"_qs + title + u".md"_qs;
    n.noteId = QUuid::createUuid();
    return n;
}

// A window with a "canvas" below the panel that records the presses it gets.
struct PanelCanvasStandIn : QWidget {
    QList<QPoint> presses;
    using QWidget::QWidget;
    void mousePressEvent(QMouseEvent* e) override { presses << e->position().toPoint(); }
};

// The note a harness opens unless it is given others.
std::vector<NoteNode> panelTestNotes() {
    return {panelTestNote(u"Alpha"_qs, u"# Alpha\n\nSome text.\n"_qs)};
}

struct PanelHarness {
    ThemeManager theme;
    ToastManager toasts;
    QTemporaryDir dir;
    QSettings settings{dir.filePath(u"s.ini"_qs), QSettings::IniFormat};
    EditorModeManager modes{settings};
    EditorLayoutPreferences preferences{settings, u"mac"_qs, false};
    CanvasState state{vorn::testing::canvasStateServices()};
    QWidget window;
    PanelCanvasStandIn* canvas = nullptr;
    // What the panel's callbacks record is declared first: it outlives the
    // panel, which reports a reserved width of 0 as it goes.
    QList<double> reserved;
    int closes = 0;
    std::optional<NoteExcerptSelection> shown;
    std::unique_ptr<FloatingEditorContainer> panel;

    explicit PanelHarness(EditorPresentation presentation = EditorPresentation::floating,
                          std::vector<NoteNode> nodes = panelTestNotes(),
                          ColorScheme scheme = ColorScheme::light) {
        theme.setColorScheme(scheme);
        preferences.setPreferredPresentation(presentation);
        state.content().setNodes(std::move(nodes));
        window.resize(1200, 800);
        canvas = new PanelCanvasStandIn(&window);
        canvas->setGeometry(window.rect());
        window.show();
        open(state.content().nodes().front());
    }

    void open(const NoteNode& node) {
        state.editSession().setEditingNode(node);
        state.editSession().setIsMarkdownEditorOpen(true);
        NoteEditorInputs in;
        in.captured = node;
        in.readNode = [this, id = node.id] {
            for (const NoteNode& n : state.content().nodes())
                if (n.id == id)
                    return n;
            return state.content().nodes().front();
        };
        in.writeNode = [this](const NoteNode& n) { state.updateNode(n, false); };
        in.onClose = [this] {
            ++closes;
            state.editSession().setIsMarkdownEditorOpen(false);
            state.editSession().setEditingNode(std::nullopt);
        };
        in.onReservedWidthChange = [this](double w) { reserved << w; };
        in.onShowSelection = [this](const NoteExcerptSelection& s) { shown = s; };
        in.topReservedInset = 40;
        in.canvasState = &state;
        panel = std::make_unique<FloatingEditorContainer>(in, modes, preferences, theme, toasts, &window);
        panel->setGeometry(window.rect());
        panel->show();
    }
    bool waitOpen() {
        return panelTestWait([&] { return panel->panel().isVisible() && panel->appearOpacity() == 1; });
    }
    QImage render() {
        QImage image(window.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        window.render(&image);
        return image;
    }
};

// A drag on a handle in window points, from its centre by the given steps (the handle may move meanwhile).
void panelTestDrag(QWidget& handle, const QList<QPoint>& steps) {
    const QPointF start = handle.mapToGlobal(QPointF(handle.rect().center()));
    const auto send = [&](QEvent::Type type, QPointF global, Qt::MouseButton button,
                          Qt::MouseButtons buttons) {
        QMouseEvent e(type, handle.mapFromGlobal(global), global, button, buttons, {});
        QApplication::sendEvent(&handle, &e);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    for (const QPoint& step : steps)
        send(QEvent::MouseMove, start + step, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + steps.last(), Qt::LeftButton, Qt::NoButton);
}

double panelTestLuma(const QColor& c) {
    return 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF();
}

} // namespace

// MARK: - Geometry

TEST(EditorPanelGeometryTests, DockedWidthsFollowTheDividerRules) {
    struct Row {
        double container, stored, drag, expected;
    };
    const Row rows[] = {
        {1200, 500, -95, 600},  // 595 snaps to 600
        {1200, 500, -300, 640}, // the upper bound
        {1200, 500, 200, 440},  // the lower bound
        {900, 600, -300, 440},  // no room: always 440
        {2000, 600, -595, 1195}, {2000, 600, 170, 440}, {2000, 600, 12, 600},
        {2000, 600, -12, 600},   {2000, 600, 13, 587},
    };
    for (const Row& r : rows) {
        EditorPanelGeometry g;
        g.container = {r.container, 800};
        g.dockedWidth = r.stored;
        EXPECT_EQ(Rules::dockedWidth(g, r.drag), r.expected)
            << r.container << " " << r.stored << " " << r.drag;
    }
    EXPECT_EQ(Rules::resetDockedWidth(900), 440);
    EXPECT_EQ(Rules::resetDockedWidth(2000), 600);
    EXPECT_EQ(Rules::resetDockedWidth(1200), 600);
    // A container narrower than 440 still gets 440 points, reaching past the leading edge.
    EditorPanelGeometry narrow;
    narrow.container = {300, 600};
    const EditorPanelLayout docked = Rules::panelLayout(EditorPresentation::docked, narrow);
    EXPECT_EQ(docked.size.width(), 440);
    EXPECT_EQ(docked.center.x(), 300 - 220);
    EXPECT_TRUE(docked.showsDivider);
    EXPECT_FALSE(docked.showsResizeHandle);
}

TEST(EditorPanelGeometryTests, FloatingFramesStayInsideTheirArea) {
    EditorPanelGeometry g;
    g.container = {1000, 800};
    // Stored 600 × 750 at zero offset: x 384 is lowered to 380, y 25 stays.
    EXPECT_EQ(Rules::floatingFrame(g, QSizeF(0, 0)), QRectF(380, 25, 600, 750));
    // A stored size below the minimum shows as 360 × 420.
    g.floatingSize = {200, 200};
    EXPECT_EQ(Rules::floatingFrame(g, QSizeF(0, 0)).size(), QSizeF(360, 420));
    // A move far past the edge stops at the 20-point margin and stores that place.
    g.floatingSize = {600, 700};
    const QSizeF stored = Rules::committedMoveOffset(g, {-5000, 5000});
    g.offset = stored;
    EXPECT_EQ(Rules::floatingFrame(g, g.offset).topLeft(), QPointF(20, 800 - 20 - 700));
    EXPECT_EQ(Rules::committedMoveOffset(g, QSizeF(0, 0)), stored);
    // A corner drag keeps the top-left corner; the stored offset reproduces it.
    g.offset = QSizeF(0, 0);
    const QRectF before = Rules::floatingFrame(g, QSizeF(0, 0));
    const QRectF resized = Rules::committedResizeFrame(g, {-1000, -1000});
    EXPECT_EQ(resized, QRectF(before.topLeft(), QSizeF(360, 420)));
    g.floatingSize = resized.size();
    g.offset = Rules::offsetForFrame(resized, Rules::floatingArea(g));
    EXPECT_EQ(Rules::floatingFrame(g, g.offset).topLeft(), before.topLeft());
    // Growing stops 20 points inside the area.
    g.offset = QSizeF(0, 0);
    g.floatingSize = {600, 700};
    const QRectF grown = Rules::committedResizeFrame(g, {5000, 5000});
    EXPECT_EQ(grown.right(), 1000 - 20);
    // An area narrower than 40 points gives a panel of width 0 at the lower margin.
    EditorPanelGeometry tiny;
    tiny.container = {30, 800};
    EXPECT_EQ(Rules::floatingFrame(tiny, QSizeF(0, 0)).width(), 0);
    EXPECT_EQ(Rules::floatingFrame(tiny, QSizeF(0, 0)).x(), 20);
    // Full screen leaves the sidebar and the top bar free and has no shadow.
    EditorPanelGeometry full;
    full.container = {1200, 800};
    full.leadingReservedInset = 260;
    full.topReservedInset = 40;
    const EditorPanelLayout f = Rules::panelLayout(EditorPresentation::fullScreen, full);
    EXPECT_EQ(f.frame(), QRectF(260, 40, 940, 760));
    EXPECT_EQ(f.shadow(), EditorPanelShadow{});
    // The pop: a tenth of the size, centred on the node.
    EXPECT_DOUBLE_EQ(Rules::popScale(0), 0.1);
    EXPECT_EQ(Rules::popTranslation(0, {100, 100}, {600, 400}), QSizeF(-500, -300));
    EXPECT_EQ(Rules::popTranslation(1, {100, 100}, {600, 400}), QSizeF(0, 0));
}

// MARK: - Header

TEST(EditorHeaderControlsTests, ButtonsFollowThePresentation) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath(u"s.ini"_qs), QSettings::IniFormat);
    EditorModeManager modes(settings);
    ThemeManager theme;
    EditorHeaderControls header(modes, theme);
    header.resize(600, 44);
    QList<EditorPresentation> asked;
    int closes = 0;
    header.setPresentation = [&](EditorPresentation p) { asked << p; };
    header.close = [&] { ++closes; };
    const auto symbols = [&] {
        QStringList out;
        for (EditorHeaderButton* b : header.visibleButtons())
            out << b->symbol();
        return out;
    };
    struct Row {
        EditorPresentation presentation;
        bool controls;
        QStringList expected;
    };
    const Row rows[] = {
        {EditorPresentation::floating, true, {u"arrow.up.left.and.arrow.down.right"_qs, u"xmark"_qs}},
        {EditorPresentation::docked,
         true,
         {u"macwindow"_qs, u"arrow.up.left.and.arrow.down.right"_qs, u"xmark"_qs}},
        {EditorPresentation::fullScreen,
         true,
         {u"macwindow"_qs, u"arrow.down.right.and.arrow.up.left"_qs, u"xmark"_qs}},
        {EditorPresentation::docked, false, {u"xmark"_qs}},
    };
    for (const Row& r : rows) {
        header.setValues({r.presentation, r.controls, QUuid(), u"T"_qs, QString()});
        EXPECT_EQ(symbols(), r.expected);
        for (EditorHeaderButton* b : header.visibleButtons()) {
            EXPECT_TRUE(b->isVisibleTo(&header));
            EXPECT_EQ(b->size(), QSize(30, 30));
        }
    }
    // Expand docks a floating panel and fills the screen from docked.
    header.setValues({EditorPresentation::floating, true, QUuid(), u"T"_qs, QString()});
    header.visibleButtons().front()->click();
    header.setValues({EditorPresentation::docked, true, QUuid(), u"T"_qs, QString()});
    header.visibleButtons()[1]->click();
    header.visibleButtons()[0]->click();
    header.visibleButtons().back()->click();
    EXPECT_EQ(asked, (QList<EditorPresentation>{EditorPresentation::docked, EditorPresentation::fullScreen,
                                                EditorPresentation::floating}));
    EXPECT_EQ(closes, 1);
    // The picker switches the shared mode.
    header.modePicker().activate(1);
    EXPECT_EQ(modes.currentMode(), EditorMode::source);
    EXPECT_EQ(header.visibleButtons().back()->accessibleName(), u"Close editor"_qs);
}

TEST(EditorHeaderControlsTests, TheTitleCommitsTrimmedChangesOnly) {
    // The host outlives the header, which it takes as a child further down.
    QWidget host;
    EditorTitleHeader header;
    header.resize(300, 40);
    QStringList renamed;
    header.onRename = [&](const QString& t) { renamed << t; };
    const QUuid note = QUuid::createUuid();
    header.setNote(note, u"Ideas"_qs, u"Projects//2024/"_qs);
    EXPECT_EQ(header.field().text(), u"Ideas"_qs);
    EXPECT_EQ(EditorTitleHeader::displayedPath(u"Projects//2024/"_qs), u"Projects / 2024"_qs);
    EXPECT_EQ(header.pathLabel().toolTip(), u"Projects//2024/"_qs);
    EXPECT_EQ(EditorTitleHeader::displayedPath(QString()), QString());
    header.field().setText(u"  Better ideas \n"_qs);
    header.commit();
    header.field().setText(u"   "_qs);
    header.commit();
    EXPECT_EQ(header.field().text(), u"Ideas"_qs); // an empty field takes the title back
    header.field().setText(u"Ideas"_qs);
    header.commit();
    EXPECT_EQ(renamed, QStringList{u"Better ideas"_qs});
    // A refused rename leaves what was typed while the field has focus; another note starts afresh.
    header.setParent(&host);
    host.show();
    header.field().setFocus();
    QApplication::processEvents();
    header.field().setText(u"Typed"_qs);
    header.setNote(note, u"Ideas"_qs, QString());
    EXPECT_EQ(header.field().text(), u"Typed"_qs);
    header.setNote(QUuid::createUuid(), u"Other"_qs, QString());
    EXPECT_EQ(header.field().text(), u"Other"_qs);
}

// MARK: - Lifecycle

TEST(FloatingEditorContainerTests, PopsOutOfTheNodeAndClosesWithATicket) {
    PanelHarness h;
    // Nothing shows before the editor has laid out; then the pop runs from the node.
    EXPECT_FALSE(h.panel->panel().isVisible());
    EXPECT_EQ(h.panel->appearOpacity(), 0);
    ASSERT_TRUE(panelTestWait([&] { return h.panel->popProgress() > 0 && h.panel->popProgress() < 1; }));
    ASSERT_TRUE(h.waitOpen());
    EXPECT_EQ(h.panel->popOrigin(), QPointF(200, 170));
    // Close, then reopen within the delay: the close never finishes.
    h.panel->requestClose();
    EXPECT_FALSE(h.state.editSession().isMarkdownEditorOpen());
    EXPECT_TRUE(h.panel->closeSequence().isClosing());
    EXPECT_FALSE(h.panel->panel().isVisible());
    h.panel->requestClose(); // a second request while closing is ignored
    const qint64 firstTicket = h.panel->closeSequence().lastTicket;
    EXPECT_EQ(firstTicket, 1);
    QTest::qWait(120);
    h.state.editSession().setIsMarkdownEditorOpen(true);
    EXPECT_FALSE(h.panel->closeSequence().isClosing());
    EXPECT_EQ(h.panel->popProgress(), 0); // the pop plays again
    QTest::qWait(FloatingEditorContainer::floatingCloseDelayMs + 100);
    EXPECT_EQ(h.closes, 0);
    ASSERT_TRUE(h.waitOpen());
    // A close whose node is no longer the edited one clears the close but leaves the editing node.
    h.panel->requestClose();
    const NoteNode other = panelTestNote(u"Other"_qs, u"x"_qs);
    h.state.editSession().setEditingNode(other);
    QTest::qWait(FloatingEditorContainer::floatingCloseDelayMs + 100);
    EXPECT_EQ(h.closes, 0);
    EXPECT_FALSE(h.panel->closeSequence().isClosing());
    // A close that runs its course removes the editor after 0.35 s.
    h.state.editSession().setEditingNode(h.state.content().nodes().front());
    h.state.editSession().setIsMarkdownEditorOpen(true);
    ASSERT_TRUE(h.waitOpen());
    QElapsedTimer clock;
    clock.start();
    h.panel->requestClose();
    ASSERT_TRUE(panelTestWait([&] { return h.closes == 1; }, 2000));
    EXPECT_GE(clock.elapsed(), FloatingEditorContainer::floatingCloseDelayMs - 10);
    EXPECT_FALSE(h.state.editSession().editingNode().has_value());
}

TEST(FloatingEditorContainerTests, DockedPanelsFadeAndReserveTheirLiveWidth) {
    PanelHarness h(EditorPresentation::docked);
    ASSERT_TRUE(h.waitOpen());
    EXPECT_EQ(h.panel->popProgress(), 1); // never scaled
    EXPECT_EQ(h.panel->panelFrame(), QRect(600, 40, 600, 760));
    ASSERT_FALSE(h.reserved.isEmpty());
    EXPECT_EQ(h.reserved.last(), 600);
    // The divider: live widths while dragging, the final one stored.
    EditorPanelDragHandle& divider = h.panel->divider();
    ASSERT_TRUE(divider.isVisible());
    EXPECT_FALSE(h.panel->resizeCorner().isVisible());
    panelTestDrag(divider, {QPoint(-30, 0), QPoint(-80, 0)});
    ASSERT_GE(h.reserved.size(), 3);
    EXPECT_EQ(h.reserved[h.reserved.size() - 2], 630);
    EXPECT_EQ(h.preferences.dockedWidth(), 640); // the upper bound of a 1200-point container
    EXPECT_EQ(h.reserved.last(), 640);
    h.panel->resetDockedWidth();
    EXPECT_EQ(h.preferences.dockedWidth(), 600);
    // Closing fades and removes the panel 0.28 s after it began; the reserved width goes back to 0.
    h.panel->requestClose();
    ASSERT_TRUE(panelTestWait([&] { return h.closes == 1; }, 2000));
    h.panel.reset();
    EXPECT_EQ(h.reserved.last(), 0);
}

TEST(FloatingEditorContainerTests, TheFloatingPanelMovesAndResizesByItsHandles) {
    PanelHarness h;
    ASSERT_TRUE(h.waitOpen());
    const QRect start = h.panel->panelFrame();
    // Move by the header: the stored offset reproduces the clamped place (x 584 is clamped to 580).
    EXPECT_EQ(start, QRect(580, 60, 600, 720));
    h.panel->moveDragChanged({-100, 50});
    EXPECT_EQ(h.panel->panelFrame().topLeft(), QPoint(484, 60));
    h.panel->commitMove({-100, 50});
    EXPECT_EQ(h.panel->panelFrame().topLeft(), QPoint(484, 60));
    // Drag the corner: the size is stored and the top-left corner stays.
    EditorPanelDragHandle& corner = h.panel->resizeCorner();
    ASSERT_TRUE(corner.isVisible());
    panelTestDrag(corner, {QPoint(-30, -20), QPoint(-60, -40)});
    EXPECT_EQ(h.preferences.floatingSize(), QSizeF(540, 680));
    EXPECT_EQ(h.panel->panelFrame(), QRect(484, 60, 540, 680));
    h.panel->resetFloatingSize();
    EXPECT_EQ(h.preferences.floatingSize(), QSizeF(600, 750));
    // Presentation changes animate the frame; full screen keeps its column until the spring ends.
    h.panel->setPresentation(EditorPresentation::fullScreen);
    ASSERT_TRUE(panelTestWait([&] { return !h.panel->isAnimatingPresentation(); }));
    EXPECT_EQ(h.panel->panelFrame(), QRect(0, 40, 1200, 760));
    h.panel->setPresentation(EditorPresentation::docked);
    EXPECT_TRUE(h.panel->holdsFullScreenColumn());
    EXPECT_TRUE(h.panel->editorView().textView().usesFullScreenColumn);
    ASSERT_TRUE(panelTestWait([&] { return !h.panel->isAnimatingPresentation(); }));
    EXPECT_FALSE(h.panel->holdsFullScreenColumn());
    EXPECT_FALSE(h.panel->editorView().textView().usesFullScreenColumn);
    // Becoming floating again starts from the default place.
    h.panel->setPresentation(EditorPresentation::floating);
    EXPECT_EQ(h.panel->userOffset(), QSizeF(0, 0));
}

TEST(FloatingEditorContainerTests, PointerEventsOnTheShadowReachTheCanvas) {
    PanelHarness h;
    ASSERT_TRUE(h.waitOpen());
    const QRect frame = h.panel->panelFrame();
    // Just below the panel lies its shadow: the container's mask covers it, the canvas gets the press.
    const QPoint shadow(frame.center().x(), frame.bottom() + 6);
    ASSERT_TRUE(h.panel->mask().contains(shadow));
    QWidget* hit = h.window.childAt(shadow);
    ASSERT_EQ(hit, h.panel.get());
    QTest::mouseClick(h.panel.get(), Qt::LeftButton, {}, shadow);
    ASSERT_EQ(h.canvas->presses.size(), 1);
    EXPECT_EQ(h.canvas->presses.front(), shadow);
    // Far away the container is not hit at all; on the panel the panel takes it.
    EXPECT_EQ(h.window.childAt(QPoint(5, 400)), h.canvas);
    EXPECT_TRUE(h.panel->isAncestorOf(h.window.childAt(frame.center())));
}

TEST(FloatingEditorContainerTests, ThePanelIsDrawnFinishedInLightAndDark) {
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        for (const EditorPresentation presentation :
             {EditorPresentation::floating, EditorPresentation::docked}) {
            PanelHarness h(presentation, panelTestNotes(), scheme);
            QPalette p = h.canvas->palette();
            const QColor canvasColor =
                scheme == ColorScheme::dark ? QColor(40, 40, 44) : QColor(235, 235, 235);
            p.setColor(QPalette::Window, canvasColor);
            h.canvas->setPalette(p);
            h.canvas->setAutoFillBackground(true);
            ASSERT_TRUE(h.waitOpen());
            const QImage image = h.render();
            image.save(u"/tmp/vorn-editor-panel-%1-%2.png"_qs.arg(int(scheme)).arg(int(presentation)));
            const ThemeProtocol& theme = h.theme.selectedTheme();
            const QRect f = h.panel->panelFrame();
            const auto px = [&](double x, double y) { return image.pixelColor(int(x * 2), int(y * 2)); };
            // The card in the editor colour, the canvas around it.
            EXPECT_EQ(px(f.center().x(), f.bottom() - 10).rgb(), theme.markdownEditorColor.rgb());
            EXPECT_EQ(px(f.left() - 80, f.center().y()).rgb(), canvasColor.rgb());
            if (presentation == EditorPresentation::floating) {
                // A shadow below the card, darker than the canvas, fading out: lighter
                // further down (the window ends 20 points below the card), and gone
                // past its 25-point reach beside the card.
                ASSERT_LT((f.bottom() + 18) * 2, image.height());
                const double nearShadow = panelTestLuma(px(f.center().x(), f.bottom() + 8));
                EXPECT_LT(nearShadow, panelTestLuma(canvasColor) - 0.02);
                EXPECT_GT(panelTestLuma(px(f.center().x(), f.bottom() + 18)), nearShadow);
                EXPECT_LT(panelTestLuma(px(f.left() - 8, f.center().y())), panelTestLuma(canvasColor));
                EXPECT_EQ(px(f.left() - 40, f.center().y()).rgb(), canvasColor.rgb());
                // The grabber capsule at the top centre.
                EXPECT_NE(px(f.center().x(), f.top() + 10.5).rgb(), theme.markdownEditorColor.rgb());
                // The resize corner's glyph.
                bool glyph = false;
                for (int dx = -8; dx <= 8 && !glyph; ++dx)
                    for (int dy = -8; dy <= 8 && !glyph; ++dy)
                        glyph = px(f.right() - 22 + dx * 0.5, f.bottom() - 22 + dy * 0.5).rgb() !=
                                theme.markdownEditorColor.rgb();
                EXPECT_TRUE(glyph);
                // Rounded corners: the very corner pixel is the canvas (or its shadow), not the card.
                EXPECT_NE(px(f.left() + 1, f.top() + 1).rgb(), theme.markdownEditorColor.rgb());
            } else {
                // The divider's capsule on the leading edge, in the middle.
                EXPECT_NE(px(f.left() + 7, f.center().y()).rgb(), theme.markdownEditorColor.rgb());
                EXPECT_EQ(px(f.left() + 7, f.top() + 60).rgb(), theme.markdownEditorColor.rgb());
            }
            // The close button's glyph is drawn in the text colour, sharp at ratio 2.
            EditorHeaderButton* close = h.panel->header().visibleButtons().back();
            const QPoint c = close->mapTo(&h.window, close->rect().center());
            int ink = 0;
            for (int dx = -10; dx <= 10; ++dx)
                for (int dy = -10; dy <= 10; ++dy)
                    if (image.pixelColor(c.x() * 2 + dx, c.y() * 2 + dy).rgb() !=
                        theme.markdownEditorColor.rgb())
                        ++ink;
            EXPECT_GT(ink, 20);
        }
    }
}

// MARK: - The editor inside the window's panel

TEST(FloatingEditorContainerTests, RelationMentionsTakeTheRelationColour) {
    NoteNode alpha = panelTestNote(u"Alpha"_qs, u"See [[Beta]] and [[Beta]] again.\n"_qs);
    NoteNode beta = panelTestNote(u"Beta"_qs, u"b"_qs);
    PanelHarness h(EditorPresentation::docked, {alpha, beta});
    const Link link = Link::nodeToNode(QUuid::createUuid(), alpha.id, beta.id, {}, LinkColor{1, 0, 0, 1},
                                       LinkStrokeColorRole::fixed);
    h.state.content().setLinks({link});
    VornEditorCoordinator& coordinator = h.panel->editorView().coordinator();
    coordinator.refreshBoundRelationHighlights();
    MarkdownTextView& text = h.panel->editorView().textView();
    const QString visible = text.textStorage().string();
    const qsizetype first = visible.indexOf(u"Beta"_qs);
    const qsizetype second = visible.indexOf(u"Beta"_qs, first + 1);
    ASSERT_GE(second, 0) << visible.toStdString();
    const auto colourAt = [&](qsizetype i) {
        return text.textStorage()
            .styledText()
            .attributes(i)
            .value(PlatformKey::foregroundColor)
            .value<QColor>();
    };
    EXPECT_EQ(colourAt(first), QColor(255, 0, 0));
    EXPECT_EQ(colourAt(second + 3), QColor(255, 0, 0));
    EXPECT_NE(colourAt(0), QColor(255, 0, 0));
    // Without the relation the mention takes the plain link colour again.
    h.state.content().setLinks({});
    coordinator.refreshBoundRelationHighlights();
    EXPECT_EQ(colourAt(first), MarkdownStyler::shared().linkColor());
}

TEST(FloatingEditorContainerTests, AWikiLinkTapReopensTheEditorOnTheLinkedNode) {
    NoteNode alpha = panelTestNote(u"Alpha"_qs, u"Go to [[Beta]].\n"_qs);
    NoteNode beta = panelTestNote(u"Beta"_qs, u"b"_qs);
    PanelHarness h(EditorPresentation::docked, {alpha, beta});
    ASSERT_TRUE(h.waitOpen());
    VornEditorCoordinator& coordinator = h.panel->editorView().coordinator();
    EXPECT_TRUE(coordinator.handleURLInteractionImpl(QUrl(u"https://example.com"_qs)));
    EXPECT_TRUE(coordinator.handleURLInteractionImpl(QUrl(u"vorn://other/Beta"_qs)));
    EXPECT_FALSE(coordinator.handleURLInteractionImpl(QUrl(u"vorn://wikilink/Beta"_qs)));
    EXPECT_FALSE(h.state.editSession().isMarkdownEditorOpen());
    // The panel closes (and is removed) before the canvas pans and reopens on the target.
    ASSERT_TRUE(panelTestWait([&] { return h.closes == 1; }, 2000));
    h.panel.reset();
    ASSERT_TRUE(panelTestWait(
        [&] {
            return h.state.editSession().isMarkdownEditorOpen() && h.state.editSession().editingNode() &&
                   h.state.editSession().editingNode()->id == beta.id;
        },
        3000));
}

TEST(FloatingEditorContainerTests, APassageLeavesTheEditorAsAnExcerptOfTheStoredNote) {
    const QString front = u"---\nvorn-id: 1234\n---\n"_qs;
    NoteNode alpha = panelTestNote(u"Alpha"_qs, front + u"Some **bold** words.\n"_qs);
    for (const EditorMode mode : {EditorMode::source, EditorMode::writer}) {
        PanelHarness h(EditorPresentation::docked, {alpha});
        h.modes.setCurrentMode(mode);
        ASSERT_TRUE(h.waitOpen());
        VornEditorCoordinator& coordinator = h.panel->editorView().coordinator();
        MarkdownTextView& text = h.panel->editorView().textView();
        ASSERT_TRUE(panelTestWait([&] { return coordinator.effectiveMode() == mode; }));
        // Typed text first reaches the node, so the range fits the stored text.
        text.setFocus();
        text.setSelectedRange({0, 0});
        QTest::keyClicks(&text, u"X"_qs);
        const QString shown = text.textStorage().string();
        const qsizetype at = shown.indexOf(u"bold"_qs);
        const TextRange range{at, 4};
        const auto selection = coordinator.noteExcerptSelection(range);
        ASSERT_TRUE(selection.has_value());
        const QString stored = h.state.content().nodes().front().markdownContent;
        EXPECT_TRUE(stored.startsWith(front + u"XSome"_qs)) << stored.toStdString();
        EXPECT_EQ(selection->noteID, *alpha.noteId);
        EXPECT_EQ(stored.mid(selection->rawRange.location, selection->rawRange.length),
                  selection->capturedMarkdown);
        EXPECT_GE(selection->rawRange.location, front.size());
        if (mode == EditorMode::source) {
            EXPECT_EQ(selection->capturedMarkdown, u"bold"_qs);
            EXPECT_EQ(selection->selectedMarkdown, selection->capturedMarkdown);
        } else {
            EXPECT_EQ(selection->selectedMarkdown, u"**bold**"_qs);
        }
        // The drag carries the excerpt and its plain text.
        std::unique_ptr<QMimeData> data(coordinator.dragMimeData(range));
        ASSERT_TRUE(data);
        EXPECT_TRUE(data->hasFormat(QString::fromLatin1(NoteExcerptTransferable::typeIdentifier)));
        EXPECT_EQ(data->text(), selection->selectedMarkdown);
        const auto decoded = NoteExcerptTransferable::fromJSON(
            data->data(QString::fromLatin1(NoteExcerptTransferable::typeIdentifier)));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->selection, *selection);
        // "Show on canvas" leads the edit menu and hands the passage to the panel.
        QMenu suggested;
        suggested.addAction(u"Copy"_qs);
        QMenu* menu = coordinator.editMenu(range, &suggested);
        ASSERT_EQ(menu, &suggested);
        ASSERT_GE(menu->actions().size(), 2);
        EXPECT_EQ(menu->actions().front()->text(), u"Show on canvas"_qs);
        EXPECT_FALSE(menu->actions().front()->icon().isNull());
        menu->actions().front()->trigger();
        ASSERT_TRUE(h.shown.has_value());
        EXPECT_EQ(*h.shown, *selection);
        // No passage: empty or out of range.
        EXPECT_FALSE(coordinator.noteExcerptSelection({at, 0}));
        EXPECT_FALSE(coordinator.noteExcerptSelection({shown.size() - 1, 5}));
        QMenu plain;
        EXPECT_TRUE(coordinator.editMenu({at, 0}, &plain)->actions().isEmpty());
    }
    // A note without a note identity gives no excerpt and no "Show on canvas".
    NoteNode loose = alpha;
    loose.noteId.reset();
    PanelHarness h(EditorPresentation::docked, {loose});
    ASSERT_TRUE(h.waitOpen());
    VornEditorCoordinator& coordinator = h.panel->editorView().coordinator();
    EXPECT_FALSE(coordinator.noteExcerptSelection({0, 3}));
    EXPECT_EQ(coordinator.dragMimeData({0, 3}), nullptr);
    QMenu suggested;
    EXPECT_TRUE(coordinator.editMenu({0, 3}, &suggested)->actions().isEmpty());
}

namespace {

struct PanelTestTableDelegate : MarkdownTableGridViewDelegate {
    QList<std::pair<BlockEdit, std::optional<BlockAddress>>> edits;
    void tableGridDidFocusCell(MarkdownTableGridView&, qsizetype, qsizetype) override {}
    void tableGridDidEditCell(MarkdownTableGridView&, qsizetype, qsizetype, const QString&) override {}
    void tableGridDidEndEditing(MarkdownTableGridView&) override {}
    void exitTableGrid(MarkdownTableGridView&, bool, bool) override {}
    bool performStructuralEdit(const BlockEdit& edit, const std::optional<BlockAddress>& address) override {
        edits.append({edit, address});
        return true;
    }
    bool undoCommand() override { return false; }
    bool redoCommand() override { return false; }
};

QStringList panelTestMenuTitles(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            out << a->text();
    return out;
}

} // namespace

TEST(MarkdownTableGridMenuTests, TheContextMenuOffersTheCellsTableEdits) {
    const auto table = MarkdownTable::parse(u"| A | B |\n|:-:|---|\n| 1 | 2 |"_qs);
    ASSERT_TRUE(table.has_value());
    QWidget host;
    MarkdownTableGridView grid(*table, &host);
    grid.ordinal = 2;
    PanelTestTableDelegate delegate;
    grid.delegate = &delegate;
    // The header cell: no row above it and no row deletion.
    std::unique_ptr<QMenu> header(grid.tableMenu(0, 0, nullptr));
    EXPECT_EQ(header->title(), u"Table"_qs);
    EXPECT_EQ(panelTestMenuTitles(header.get()),
              (QStringList{u"Insert Row Below"_qs, u"Insert Column Left"_qs, u"Insert Column Right"_qs,
                           u"Align Column"_qs, u"Delete Column"_qs}));
    // A body cell in a centred column: "Center" is checked.
    std::unique_ptr<QMenu> body(grid.tableMenu(1, 0, nullptr));
    EXPECT_TRUE(panelTestMenuTitles(body.get()).contains(u"Delete Row"_qs));
    for (QAction* a : body->actions()) {
        if (!a->menu())
            continue;
        for (QAction* item : a->menu()->actions()) {
            EXPECT_EQ(item->isChecked(), item->text() == u"Center"_qs) << item->text().toStdString();
        }
    }
    // Choosing an item sends one table edit for that cell, addressed by the table's ordinal.
    for (QAction* a : body->actions())
        if (a->text() == u"Insert Column Right"_qs)
            a->trigger();
    ASSERT_EQ(delegate.edits.size(), 1);
    EXPECT_EQ(delegate.edits.front().first,
              BlockEdit::editTable(TableEditAction::insertColumnRight(), {1, 0}));
    EXPECT_EQ(delegate.edits.front().second, BlockAddress::table(2));
    // The cell editor's menu ends with the active cell's Table menu.
    grid.resize(400, 120);
    grid.beginEditing(1, 1);
    QMenu suggested;
    suggested.addAction(u"Copy"_qs);
    QMenu* menu = grid.cellEditMenu(&suggested);
    EXPECT_EQ(panelTestMenuTitles(menu).last(), u"Table"_qs);
    // A menu chosen after the grid went does nothing.
    std::unique_ptr<QMenu> orphan;
    {
        MarkdownTableGridView gone(*table, &host);
        gone.delegate = &delegate;
        orphan.reset(gone.tableMenu(1, 1, nullptr));
    }
    for (QAction* a : orphan->actions())
        if (a->text() == u"Insert Row Below"_qs)
            a->trigger();
    EXPECT_EQ(delegate.edits.size(), 1);
}
