// The diagram primitive inspector's state machine, driven by tables of
// (action, expected live changes, expected undo steps) rows. A presenter
// double echoes every live change back the way the window does: it stores
// the copy (stamping its modification date) and sends it back as the new
// primitive.

#include "Vorn/Inspectors/DiagramPrimitiveInspectorState.h"
#include "Vorn/Inspectors/StyleEditorSubject.h"

#include <QSettings>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vorn {
namespace diagram_primitive_inspector_state_tests {

DiagramPrimitive sampleGroup() {
    DiagramPrimitive g = DiagramPrimitive::group(QStringLiteral("Team"), 0, 0, 200, 100, std::nullopt,
                                                 LineStyle::solid, 2, 0.1);
    g.id = QUuid::fromString(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
    g.createdAt = Date{1000};
    g.modifiedAt = Date{1000};
    return g;
}

struct Step {
    DiagramPrimitive before;
    DiagramPrimitive after;
};

// The window's side: live changes land in the model and come back; commits
// become undo steps.
struct Presenter {
    DiagramPrimitive model;
    std::vector<DiagramPrimitive> changes;
    std::vector<Step> steps;
    bool echoes = true;
    int closed = 0;
    int deleted = 0;
    std::unique_ptr<DiagramPrimitiveInspectorState> inspector;

    Presenter(DiagramPrimitive primitive, QSettings& settings) : model(std::move(primitive)) {
        DiagramPrimitiveInspectorCallbacks callbacks;
        callbacks.onChange = [this](const DiagramPrimitive& p) {
            changes.push_back(p);
            if (!echoes)
                return;
            model = p;
            model.modifiedAt.secondsSinceReferenceDate += 1;
            inspector->syncFromPrimitive(model);
        };
        callbacks.onCommitChange = [this](const DiagramPrimitive& b, const DiagramPrimitive& a) {
            steps.push_back({b, a});
            model = a;
        };
        callbacks.onClose = [this] { ++closed; };
        callbacks.onDelete = [this] { ++deleted; };
        inspector = std::make_unique<DiagramPrimitiveInspectorState>(model, callbacks, settings);
    }
};

class DiagramPrimitiveInspectorStateTests : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QSettings settings{dir.filePath("prefs.ini"), QSettings::IniFormat};
};

struct Row {
    std::string name;
    std::function<void(DiagramPrimitiveInspectorState&)> actions;
    int expectedChanges;
    // The before and after of each expected undo step, as edits of the original.
    std::vector<std::pair<std::function<void(DiagramPrimitive&)>, std::function<void(DiagramPrimitive&)>>>
        steps;
};

TEST_F(DiagramPrimitiveInspectorStateTests, EachGestureIsOneUndoStep) {
    const auto same = [](DiagramPrimitive&) {};
    const std::vector<Row> rows{
        {"typing a title, then Return",
         [](auto& s) {
             s.setTitleText("T");
             s.setTitleText("Te");
             s.setTitleText("Tea");
             s.submitTitle();
         },
         3,
         {{same, [](DiagramPrimitive& p) { p.title = "Tea"; }}}},
        {"typing, then closing",
         [](auto& s) {
             s.setTitleText("Board");
             s.close();
         },
         1,
         {{same, [](DiagramPrimitive& p) { p.title = "Board"; }}}},
        {"emptying the title reports it absent",
         [](auto& s) {
             s.setTitleText("");
             s.submitTitle();
         },
         1,
         {{same, [](DiagramPrimitive& p) { p.title.reset(); }}}},
        {"a title of spaces is kept as typed",
         [](auto& s) {
             s.setTitleText("  ");
             s.submitTitle();
         },
         1,
         {{same, [](DiagramPrimitive& p) { p.title = "  "; }}}},
        {"a stroke row commits at once, its echo reports nothing more",
         [](auto& s) { s.tapStrokeRow(LineStyle::dashed); },
         1,
         {{same, [](DiagramPrimitive& p) { p.lineStyle = LineStyle::dashed; }}}},
        {"tapping the selected stroke row does nothing",
         [](auto& s) { s.tapStrokeRow(LineStyle::solid); },
         0,
         {}},
        {"a slider drag over five steps",
         [](auto& s) {
             s.sliderEditingChanged(true);
             for (double w : {2.5, 3.0, 3.5, 4.0, 4.5})
                 s.setStrokeWidth(w);
             s.sliderEditingChanged(false);
         },
         5,
         {{same, [](DiagramPrimitive& p) { p.strokeWidth = 4.5; }}}},
        {"a fill drag and a thickness drag are two steps",
         [](auto& s) {
             s.sliderEditingChanged(true);
             s.setFillOpacity(0.2);
             s.setFillOpacity(0.3);
             s.sliderEditingChanged(false);
             s.sliderEditingChanged(true);
             s.setStrokeWidth(6);
             s.sliderEditingChanged(false);
         },
         3,
         {{same, [](DiagramPrimitive& p) { p.fillOpacity = 0.3; }},
          {[](DiagramPrimitive& p) { p.fillOpacity = 0.3; },
           [](DiagramPrimitive& p) {
               p.fillOpacity = 0.3;
               p.strokeWidth = 6;
           }}}},
        {"releasing a slider without moving it",
         [](auto& s) {
             s.sliderEditingChanged(true);
             s.sliderEditingChanged(false);
         },
         0,
         {}},
        {"an unselected swatch applies and commits; the strip stays",
         [](auto& s) {
             s.toggleColorStrip();
             s.tapSwatch(1);
             EXPECT_TRUE(s.colorStripVisible());
         },
         1,
         {{same, [](DiagramPrimitive& p) { p.color = "#34C759"; }}}},
        {"picking colours for a swatch is one step when the picker closes",
         [](auto& s) {
             s.tapSwatch(0);
             s.tapSwatch(0); // selected now: opens the editor
             EXPECT_EQ(s.editingSwatchIndex(), 0);
             s.setPickerColor(QColor(0x10, 0x20, 0x30));
             s.setPickerColor(QColor(0x40, 0x50, 0x60));
             s.finishSwatchEdit();
             EXPECT_FALSE(s.editingSwatchIndex());
             EXPECT_FALSE(s.colorStripVisible());
         },
         3,
         {{same, [](DiagramPrimitive& p) { p.color = "#FF3B30"; }},
          {[](DiagramPrimitive& p) { p.color = "#FF3B30"; },
           [](DiagramPrimitive& p) { p.color = "#405060"; }}}},
        {"dismissing the swatch editor keeps the preview uncommitted until the next commit",
         [](auto& s) {
             s.setColorHex(std::optional<QString>("#FF3B30"));
             s.commitEditIfChanged();
             s.tapSwatch(0);
             s.setPickerColor(QColor(0xAA, 0xBB, 0xCC));
             s.dismissSwatchEditor();
             s.disappear();
         },
         2,
         {{same, [](DiagramPrimitive& p) { p.color = "#FF3B30"; }},
          {[](DiagramPrimitive& p) { p.color = "#FF3B30"; },
           [](DiagramPrimitive& p) { p.color = "#AABBCC"; }}}},
        {"the colour reset clears the colour and hides the strip",
         [](auto& s) {
             s.setColorHex(std::optional<QString>("#00FF00"));
             s.toggleColorStrip();
             s.resetColor();
             EXPECT_FALSE(s.colorStripVisible());
         },
         2,
         {}},
        {"Delete reports no pending edit",
         [](auto& s) {
             s.setTitleText("Pending");
             s.deletePrimitive();
         },
         1,
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        settings.clear();
        Presenter presenter(sampleGroup(), settings);
        row.actions(*presenter.inspector);
        EXPECT_EQ(static_cast<int>(presenter.changes.size()), row.expectedChanges);
        ASSERT_EQ(presenter.steps.size(), row.steps.size());
        for (std::size_t i = 0; i < row.steps.size(); ++i) {
            DiagramPrimitive before = sampleGroup();
            DiagramPrimitive after = sampleGroup();
            row.steps[i].first(before);
            row.steps[i].second(after);
            // Steps carry the content; modification dates are the presenter's.
            EXPECT_TRUE(isSameLineContent(presenter.steps[i].before, before))
                << i << presenter.steps[i].before;
            EXPECT_TRUE(isSameLineContent(presenter.steps[i].after, after)) << i << presenter.steps[i].after;
        }
    }
}

// A change that is not the inspector's own (an undo, a remote edit) becomes
// the baseline, except during a slider drag; an echo never does.
TEST_F(DiagramPrimitiveInspectorStateTests, OnlyForeignChangesMoveTheBaseline) {
    Presenter presenter(sampleGroup(), settings);
    auto& s = *presenter.inspector;
    DiagramPrimitive foreign = sampleGroup();
    foreign.title = "Renamed elsewhere";
    s.syncFromPrimitive(foreign);
    EXPECT_EQ(s.committedPrimitive(), foreign);
    EXPECT_EQ(s.titleText(), "Renamed elsewhere");

    s.setTitleText("Mine");
    EXPECT_EQ(s.committedPrimitive(), foreign) << "the echo of a keystroke is not a new baseline";

    presenter.echoes = false;
    s.sliderEditingChanged(true);
    s.setStrokeWidth(5);
    DiagramPrimitive remote = presenter.model;
    remote.fillOpacity = 0.3;
    s.syncFromPrimitive(remote);
    EXPECT_EQ(s.committedPrimitive(), foreign) << "not during a drag";
    s.sliderEditingChanged(false);
    ASSERT_EQ(presenter.steps.size(), 1u);
    EXPECT_EQ(presenter.steps[0].before, foreign);
    EXPECT_EQ(presenter.steps[0].after.title, "Mine");
    EXPECT_EQ(presenter.steps[0].after.fillOpacity, 0.3);
}

TEST_F(DiagramPrimitiveInspectorStateTests, SwatchesAreStoredSettingsInOneForm) {
    {
        Presenter presenter(sampleGroup(), settings);
        auto& s = *presenter.inspector;
        EXPECT_EQ(s.customSwatchHexes(), (std::array<QString, 3>{"#FF3B30", "#34C759", "#007AFF"}));
        s.setColorHex(std::optional<QString>("#ff3b30"));
        EXPECT_FALSE(s.isSwatchSelected(0)) << "letter case counts";
        s.tapSwatch(2);
        s.tapSwatch(2);
        s.setPickerColor(QColor(0x12, 0xab, 0xef, 0x40));
        s.finishSwatchEdit();
        EXPECT_EQ(s.colorHex(), "#12ABEF") << "stored and applied without transparency";
        EXPECT_EQ(presenter.model.color, "#12ABEF");
    }
    settings.sync();
    QSettings reopened(settings.fileName(), QSettings::IniFormat);
    EXPECT_EQ(reopened.value("primitiveSwatchHex2").toString(), "#12ABEF");
    EXPECT_FALSE(reopened.contains("primitiveSwatchHex0"));
    PrimitiveSwatchStore store(reopened);
    store.store(3, "#000000");
    store.store(-1, "#000000");
    EXPECT_EQ(store.hexes(), (std::array<QString, 3>{"#FF3B30", "#34C759", "#12ABEF"}));
}

TEST_F(DiagramPrimitiveInspectorStateTests, ReadingsAndFallbacks) {
    const std::vector<std::pair<double, QString>> fills{{0.29, "28%"}, {0.14, "14%"},        {0, "0%"},
                                                        {0.4, "40%"},  {std::nan(""), "–%"}, {1e300, "–%"}};
    for (const auto& [value, text] : fills)
        EXPECT_EQ(DiagramPrimitiveInspectorState::fillReading(value), text) << value;
    EXPECT_EQ(DiagramPrimitiveInspectorState::thicknessReading(8), "8.0 pt");
    EXPECT_EQ(DiagramPrimitiveInspectorState::thicknessReading(0.5), "0.5 pt");
    const QColor accent(1, 2, 3);
    EXPECT_EQ(DiagramPrimitiveInspectorState::dotColor(std::nullopt, accent), accent);
    EXPECT_EQ(DiagramPrimitiveInspectorState::dotColor(QString("not a colour"), accent), accent);
    EXPECT_EQ(DiagramPrimitiveInspectorState::dotColor(QString("#00ff00"), accent).name(), "#00ff00");
    EXPECT_EQ(DiagramPrimitiveInspectorState::swatchColor("nope"), QColor(0x00, 0x7A, 0xFF));

    DiagramPrimitive line =
        DiagramPrimitive::line(QUuid::createUuid(), 0, 0, 10, 0, std::nullopt, std::nullopt, LineStyle::solid,
                               2, ArrowheadStyle::none, false, false, std::nullopt);
    DiagramPrimitiveInspectorState forLine(line, {}, settings);
    EXPECT_EQ(forLine.titlePlaceholder(), "Line label");
    DiagramPrimitiveInspectorState forGroup(sampleGroup(), {}, settings);
    EXPECT_EQ(forGroup.titlePlaceholder(), "Group title");
    // Without onCommitChange the baseline still advances.
    forGroup.setLineStyle(LineStyle::dotted);
    forGroup.commitEditIfChanged();
    EXPECT_EQ(forGroup.committedPrimitive().lineStyle, LineStyle::dotted);
}

} // namespace diagram_primitive_inspector_state_tests
} // namespace vorn
