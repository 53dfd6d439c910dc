// The inspector panels, pickers and menus drawn into images (light and
// dark, device-pixel ratio 2), with the pixels that carry the behaviour
// checked, and a few presses through the widgets. Set VORN_INSPECTOR_PNG_DIR
// to keep the images.

#include "Vorn/Inspectors/CanvasContextMenuView.h"
#include "Vorn/Inspectors/DiagramPrimitiveInspectorView.h"
#include "Vorn/Inspectors/InspectorControls.h"
#include "Vorn/Inspectors/NodeAppearancePickerView.h"
#include "Vorn/Inspectors/StyleEditorView.h"
#include "Vorn/Inspectors/SubcanvasPickerView.h"

#include "Vorn/views/ErrorCallout.h"
#include "Vorn/views/SymbolImage.h"
#include "Vorn/views/SystemColors.h"
#include "Vorn/views/VornPresentationButton.h"
#include "Vorn/views/VornSegmentedControl.h"

#include "KitTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <set>

namespace vorn {
namespace inspector_views_rendering_tests {

using testing::near;
using testing::over;
using testing::pixelAt;
using testing::renderWidget;

void keep(const QImage& image, const QString& name) {
    const QString dir = qEnvironmentVariable("VORN_INSPECTOR_PNG_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    image.save(dir + "/" + name + ".png");
}

struct Scheme {
    ColorScheme scheme;
    const char* name;
};
const std::vector<Scheme> schemes{{ColorScheme::light, "light"}, {ColorScheme::dark, "dark"}};

QImage draw(QWidget& widget, const ThemeManager& theme, const QString& name) {
    widget.resize(widget.sizeHint());
    if (QLayout* l = widget.layout())
        l->activate();
    widget.resize(widget.sizeHint());
    const QColor backdrop = theme.selectedTheme().canvasColor;
    QImage image = renderWidget(widget, 2.0, backdrop);
    keep(image, name);
    return image;
}

DiagramPrimitive sampleGroup() {
    DiagramPrimitive g = DiagramPrimitive::group(QStringLiteral("Backend"), 0, 0, 300, 200, std::nullopt,
                                                 LineStyle::dashed, 2, 0.12);
    return g;
}

class InspectorViewsRenderingTests : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QSettings settings{dir.filePath("prefs.ini"), QSettings::IniFormat};
    ThemeManager theme;
};

TEST_F(InspectorViewsRenderingTests, ContextMenusDrawTheirRowsAndRunThePressedOne) {
    for (const Scheme& s : schemes) {
        theme.setColorScheme(s.scheme);
        int deleted = 0;
        int renamed = 0;
        NodeContextMenu node;
        node.onRename = [&] { ++renamed; };
        node.onDelete = [&] { ++deleted; };
        node.onToggleLock = [] {};
        CanvasContextMenuView view(node.menu(), theme);
        const QImage image = draw(view, theme, QString("node-menu-") + s.name);
        const QRectF last = view.entryRect(view.menu().entries.size() - 1);
        // The red row's symbol is drawn in the platform red.
        const QColor red = CanvasContextMenuView::systemRed(s.scheme);
        EXPECT_GT(testing::countNear(image, QRectF(last.left() + 16, last.top() + 10, 24, 24), red, 40), 20);
        // The first row's title is in the primary colour, not red.
        const QRectF first = view.entryRect(0);
        EXPECT_GT(testing::countNear(image, QRectF(first.left() + 52, first.top() + 10, 80, 24),
                                     theme.selectedTheme().nodeTitleTextColor, 60),
                  10);
        EXPECT_EQ(testing::countNear(image, QRectF(first.left() + 52, first.top() + 10, 80, 24), red, 30), 0);

        // A press right of the title still counts; a press on a separator does nothing.
        const QPointF farRight(first.right() - 4, first.center().y());
        QMouseEvent press(QEvent::MouseButtonPress, farRight, view.mapToGlobal(farRight), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, farRight, view.mapToGlobal(farRight), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &release);
        EXPECT_EQ(renamed, 1);
        EXPECT_EQ(view.entryAt(view.entryRect(1).center()), -1);
        view.press(view.menu().entries.size() - 1);
        EXPECT_EQ(deleted, 1);

        LinkContextMenu link{true, [] {}, [] {}};
        CanvasContextMenuView linkView(link.menu(), theme);
        const QImage linkImage = draw(linkView, theme, QString("link-menu-") + s.name);
        EXPECT_EQ(linkView.panelRect().height(), 88.5);
        // The link menu sits on the plain panel surface.
        EXPECT_TRUE(near(pixelAt(linkImage, linkView.panelRect().topLeft() + QPointF(235, 30)),
                         theme.selectedTheme().uiSurface, 30));

        NoteNode a = NoteNode::make(QUuid::createUuid(), "Roadmap", Rect{0, 0, 1, 1});
        MarkContextMenu mark{true, [] {}, [] {}, {a}, [](const QUuid&) {}};
        CanvasContextMenuView markView(mark.menu(), theme);
        draw(markView, theme, QString("mark-menu-") + s.name);
        markView.press(2);
        ASSERT_TRUE(markView.notesMenu());
        ASSERT_EQ(markView.notesMenu()->actions().size(), 1);
        EXPECT_EQ(markView.notesMenu()->actions()[0]->text(), "Roadmap");
        markView.notesMenu()->close();

        GroupContextMenu group{DiagramPrimitiveKind::group, [] {}, [] {}};
        CanvasContextMenuView groupView(group.menu(), theme);
        draw(groupView, theme, QString("group-menu-") + s.name);
    }
}

TEST_F(InspectorViewsRenderingTests, DiagramPrimitiveInspector) {
    for (const Scheme& s : schemes) {
        theme.setColorScheme(s.scheme);
        DiagramPrimitive model = sampleGroup();
        std::vector<std::pair<DiagramPrimitive, DiagramPrimitive>> steps;
        int changes = 0;
        std::unique_ptr<DiagramPrimitiveInspectorView> view;
        DiagramPrimitiveInspectorCallbacks callbacks;
        callbacks.onChange = [&](const DiagramPrimitive& p) {
            ++changes;
            model = p;
            view->setPrimitive(p);
        };
        callbacks.onCommitChange = [&](const DiagramPrimitive& b, const DiagramPrimitive& a) {
            steps.push_back({b, a});
        };
        view = std::make_unique<DiagramPrimitiveInspectorView>(model, callbacks, settings, theme);
        view->show();
        view->state().toggleColorStrip();
        view->refresh();
        const QImage image = draw(*view, theme, QString("diagram-inspector-") + s.name);
        const QRect panel = view->panelRect();
        EXPECT_EQ(panel.width(), 168);
        // The panel surface, and the strip floating 10 points left of it.
        EXPECT_TRUE(near(pixelAt(image, QPointF(panel.right() - 3, panel.center().y())),
                         theme.selectedTheme().uiSurface, 20));
        EXPECT_TRUE(view->colorStrip()->isVisible());
        EXPECT_LE(view->colorStrip()->geometry().right(), panel.left() - 9);

        // A thickness drag through the slider: live changes, one undo step.
        view->thicknessSlider()->beginDrag();
        for (double w : {2.5, 3.0, 3.5})
            view->thicknessSlider()->dragTo(w);
        view->thicknessSlider()->endDrag();
        EXPECT_EQ(changes, 3);
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].first.strokeWidth, 2);
        EXPECT_EQ(steps[0].second.strokeWidth, 3.5);

        // Typing in the title field and Return: one step.
        view->titleField()->setFocus();
        view->titleField()->selectAll();
        QTest::keyClicks(view->titleField(), "API");
        QTest::keyClick(view->titleField(), Qt::Key_Return);
        ASSERT_EQ(steps.size(), 2u);
        EXPECT_EQ(steps[1].second.title, "API");
        EXPECT_EQ(steps[1].first.title, "Backend");
    }
}

TEST_F(InspectorViewsRenderingTests, StyleEditorForALinkAndALine) {
    for (const Scheme& s : schemes) {
        theme.setColorScheme(s.scheme);
        Link link = Link::nodeToNode(QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid());
        link.label = "depends on";
        link.style.targetArrow = true;
        link.style.arrowheadStyle = ArrowheadStyle::arrow;
        StyleEditorInputs in(StyleEditorSubject::link(link), "Checkout service", "Payments");
        in.sourceTitle = "Checkout service";
        in.targetTitle = "Payments";
        in.mentions = {"Checkout depends on [[Payments]] for every order.", "See [[Payments]]."};
        StyleEditorView view(in, {}, theme);
        view.show();
        const QImage image = draw(view, theme, QString("style-editor-link-") + s.name);
        EXPECT_EQ(view.panelRect().width(), 320);
        // Both segmented pickers span the column (320 less 16 on either side),
        // their segments sharing it out to the far end of the track.
        for (VornSegmentedControlView* picker : {view.arrowheadPicker(), view.lineStylePicker()}) {
            EXPECT_NEAR(picker->width(), 288, 1);
            EXPECT_NEAR(picker->segmentRect(static_cast<int>(picker->faces().size()) - 1).right(),
                        picker->width() - 2, 0.5);
        }
        EXPECT_NEAR(view.lineStylePicker()->segmentRect(0).width(),
                    view.lineStylePicker()->segmentRect(2).width(), 0.5)
            << "segments that fit in equal shares get equal shares";
        EXPECT_TRUE(view.resetLabelButton()->isVisible());
        EXPECT_TRUE(view.useLinkLabelButton()->isEnabled());
        EXPECT_FALSE(view.inkButton()->isVisible()) << "no colour of its own";
        EXPECT_TRUE(view.removeFromNoteButton());
        EXPECT_TRUE(view.rightChip()->isChecked());
        EXPECT_FALSE(view.leftChip()->isChecked());
        // The swatch shows the theme's link ink.
        EXPECT_EQ(view.state().linkUIColor(), theme.selectedTheme().canvasLinkColor);

        DiagramPrimitive line = DiagramPrimitive::line(
            QUuid::createUuid(), 0, 0, 200, 40, QString("calls"), QString("#FF9500"), LineStyle::dotted, 3,
            ArrowheadStyle::hollowDiamond, false, true, std::nullopt);
        StyleEditorInputs lineIn(StyleEditorSubject::line(line), "Left", "Right");
        lineIn.sourceIsLeft = true;
        StyleEditorView lineView(lineIn, {}, theme);
        lineView.show();
        draw(lineView, theme, QString("style-editor-line-") + s.name);
        EXPECT_TRUE(lineView.inkButton()->isVisible()) << "the line has its own colour";
        EXPECT_FALSE(lineView.fontSlider());
        EXPECT_FALSE(lineView.removeFromNoteButton());
        EXPECT_EQ(lineView.state().linkUIColor().name(), "#ff9500");
        lineView.hide();
        view.hide();
    }
}

TEST_F(InspectorViewsRenderingTests, NodeAppearancePicker) {
    for (const Scheme& s : schemes) {
        theme.setColorScheme(s.scheme);
        settings.setValue(NodeAppearanceRecents::key, "database,user");
        NoteNode node = NoteNode::make(QUuid::createUuid(), "Orders", Rect{0, 0, 100, 50});
        node.appearanceRawValue = "database";
        std::optional<NodeAppearance> applied;
        int closed = 0;
        NodeAppearancePickerView view(
            node, [&](NodeAppearance a) { applied = a; }, settings, [&] { ++closed; }, theme);
        view.resize(480, NodeAppearancePickerView::panelHeight);
        view.show();
        QApplication::processEvents();
        QImage image = renderWidget(view, 2.0, theme.selectedTheme().canvasColor);
        keep(image, QString("appearance-picker-") + s.name);
        // The node's appearance is marked in Recents and in its group.
        const QRect selected = view.tileRect(0, NodeAppearance::database);
        ASSERT_FALSE(selected.isEmpty());
        const QColor fill =
            over(withOpacity(theme.selectedTheme().brandAccent, 0.16), theme.selectedTheme().uiSurface);
        EXPECT_TRUE(near(pixelAt(image, selected.topLeft() + QPointF(10, 42)), fill, 16));
        const QRect other = view.tileRect(0, NodeAppearance::user);
        EXPECT_FALSE(near(pixelAt(image, other.topLeft() + QPointF(10, 42)), fill, 4));

        view.tap(NodeAppearance::cloud);
        QTest::keyClick(&view, Qt::Key_Return);
        EXPECT_EQ(applied, NodeAppearance::cloud);
        EXPECT_EQ(closed, 1);
        EXPECT_EQ(settings.value(NodeAppearanceRecents::key).toString(), "cloud,database,user");
        settings.remove(NodeAppearanceRecents::key);
    }
}

TEST_F(InspectorViewsRenderingTests, SubcanvasPicker) {
    const QString canvases = dir.filePath("Vault/.vorn/Canvases");
    QDir().mkpath(canvases + "/Archive");
    for (const char* name : {"Roadmap.json", "Archive/Q1 plan.json", "Team.vorncanvas"}) {
        QFile f(canvases + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    for (const Scheme& s : schemes) {
        theme.setColorScheme(s.scheme);
        std::vector<QUrl> chosen;
        SubcanvasPickerView view(
            QUrl::fromLocalFile(dir.filePath("Vault")), QUrl::fromLocalFile(canvases + "/"),
            [&](const QUrl& url) { chosen.push_back(url); },
            [](QString) -> QCoro::Task<bool> { co_return false; }, [] {}, theme);
        view.resize(520, view.sizeHint().height());
        view.show();
        QElapsedTimer timer;
        timer.start();
        while (view.state().isLoading() && timer.elapsed() < 10'000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::processEvents();
        ASSERT_EQ(view.rows().size(), 3u);
        EXPECT_FALSE(view.createButton()->isEnabled()) << "no name yet";
        QTest::keyClicks(view.nameField(), "Launch");
        EXPECT_TRUE(view.createButton()->isEnabled());
        view.state().createNewCanvas();
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_TRUE(view.errorCallout()->isVisibleTo(&view));
        view.resize(520, view.sizeHint().height());
        QImage image = renderWidget(view, 2.0, theme.selectedTheme().canvasColor);
        keep(image, QString("subcanvas-picker-") + s.name);
        EXPECT_TRUE(near(pixelAt(image, QPointF(4, 4)), theme.selectedTheme().uiSurface, 8));
        // The one-line message sits in the middle of its callout.
        EXPECT_NEAR(view.errorCallout()->textRect().center().y(), view.errorCallout()->height() / 2.0, 2);
        static_cast<QAbstractButton*>(view.rows()[0])->click();
        ASSERT_EQ(chosen.size(), 1u);
        EXPECT_TRUE(chosen[0].toLocalFile().endsWith("Archive/Q1 plan.json"));
    }
}

// Every symbol the menus, panels and appearance tiles draw goes through the
// one symbol lookup and has an icon there, so none falls back to the circle.
TEST_F(InspectorViewsRenderingTests, EverySymbolThePanelsDrawHasAnIcon) {
    std::set<QString> symbols{"xmark.circle.fill",
                              "arrow.uturn.backward",
                              "checkmark",
                              "trash",
                              "arrowtriangle.up.circle.fill",
                              "circle",
                              "arrow.right",
                              "xmark",
                              "text.badge.minus",
                              "exclamationmark.triangle.fill",
                              "square.on.square"};
    const auto collect = [&](const CanvasContextMenu& menu) {
        for (const CanvasContextMenuEntry& entry : menu.entries)
            if (entry.kind != CanvasContextMenuEntry::Kind::separator)
                symbols.insert(entry.systemImage);
    };
    for (bool portal : {false, true})
        for (bool canOpen : {false, true})
            for (bool locked : {false, true}) {
                NodeContextMenu node;
                node.isPortal = portal;
                node.canOpenSubcanvas = canOpen;
                node.isResizeLocked = locked;
                node.onOpenSubcanvasInNewTab = [] {};
                collect(node.menu());
            }
    collect(LinkContextMenu{true, {}, {}}.menu());
    NoteNode note = NoteNode::make(QUuid::createUuid(), "n", Rect{0, 0, 1, 1});
    for (bool ink : {false, true})
        collect(MarkContextMenu{ink, {}, {}, {note}, {}}.menu());
    for (DiagramPrimitiveKind kind : {DiagramPrimitiveKind::group, DiagramPrimitiveKind::line})
        collect(GroupContextMenu{kind, {}, {}}.menu());
    for (int i = 0; i <= static_cast<int>(NodeAppearance::terminal); ++i)
        symbols.insert(nodeAppearanceGlyph(static_cast<NodeAppearance>(i)));
    for (const QString& symbol : symbols)
        EXPECT_TRUE(hasSymbolIcon(symbol)) << symbol.toStdString();
    EXPECT_FALSE(hasSymbolIcon("no.such.symbol"));
}

// The platform colours the Parts name come from our own table, not from
// Qt's SVG colour names; colour texts read through the documents' table.
TEST_F(InspectorViewsRenderingTests, NamedColoursAreOursNotQts) {
    EXPECT_EQ(systemColor(SystemColor::red), QColor(0xFF, 0x3B, 0x30));
    EXPECT_NE(systemColor(SystemColor::red), QColor("red"));
    EXPECT_EQ(systemColor(SystemColor::blue), QColor(0x00, 0x7A, 0xFF));
    EXPECT_EQ(CanvasContextMenuView::systemRed(ColorScheme::dark),
              systemColor(SystemColor::red, ColorScheme::dark));
    EXPECT_EQ(DiagramPrimitiveInspectorState::swatchColor("not a colour"), systemColor(SystemColor::blue));
    const QColor accent(1, 2, 3);
    const std::vector<std::pair<QString, QColor>> named{
        {"green", QColor(52, 199, 89)}, {"Purple", QColor(175, 82, 222)}, {" teal ", QColor(48, 176, 199)}};
    for (const auto& [text, expected] : named) {
        const QColor dot = DiagramPrimitiveInspectorState::dotColor(text, accent);
        EXPECT_EQ(dot.name(), expected.name()) << text.toStdString();
        EXPECT_NE(dot.name(), QColor(text.trimmed().toLower()).name()) << "not Qt's " << text.toStdString();
    }
    EXPECT_EQ(DiagramPrimitiveInspectorState::dotColor(QString("rebeccapurple"), accent), accent)
        << "an SVG-only name is no colour here";

    // The line style editor shows a line coloured by name in our colour.
    DiagramPrimitive line =
        DiagramPrimitive::line(QUuid::createUuid(), 0, 0, 200, 0, std::nullopt, QString("orange"),
                               LineStyle::solid, 2, ArrowheadStyle::none, false, false, std::nullopt);
    StyleEditorState editor(lineStyleEditorInputs(line, std::nullopt), {}, theme);
    editor.appear();
    EXPECT_EQ(editor.linkUIColor().name(), QColor(255, 149, 0).name());
}

} // namespace inspector_views_rendering_tests
} // namespace vorn
