#include "Vorn/Canvas/Tools/DrawingToolState.h"
#include "Vorn/onboarding/OnboardingManager.h"

#include "EventLoopTestSupport.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vorn {
namespace {

using namespace std::chrono_literals;
using testing::SignalCount;

// The creation requests a state sends while alive.
struct Requests {
    explicit Requests(DrawingToolState* state) {
        QObject::connect(state, &DrawingToolState::creationRequested,
                         [this](MarqueeKeyAction a) { actions.push_back(a); });
    }
    int count() const { return static_cast<int>(actions.size()); }
    std::vector<MarqueeKeyAction> actions;
};

class RecordingOnboardingManager final : public OnboardingManager {
public:
    void handle(const OnboardingEvent& event, const std::optional<QUrl>& canvasPath) override {
        events.push_back(event);
        paths.push_back(canvasPath);
    }
    std::vector<OnboardingEvent> events;
    std::vector<std::optional<QUrl>> paths;
};

class DrawingToolStateTests : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        settings = std::make_unique<QSettings>(dir.filePath("defaults.ini"), QSettings::IniFormat);
        OnboardingManager::setShared(&onboarding);
    }
    void TearDown() override {
        QCoreApplication::processEvents();
        OnboardingManager::setShared(nullptr);
    }

    std::unique_ptr<DrawingToolState> make(std::optional<DrawingTool> initial = std::nullopt,
                                           bool desktop = true, ColorScheme scheme = ColorScheme::light,
                                           bool penFollows = true) {
        return std::make_unique<DrawingToolState>(QColor::fromRgbF(0, 0, 0, 1), penFollows, scheme, initial,
                                                  desktop, *settings);
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    RecordingOnboardingManager onboarding;
};

const QColor black = QColor::fromRgbF(0, 0, 0, 1);
const QColor white = QColor::fromRgbF(1, 1, 1, 1);
const QColor red = QColor::fromRgbF(1, 0, 0, 1);

TEST_F(DrawingToolStateTests, InitialValues) {
    auto state = make();
    EXPECT_EQ(state->currentTool(), DrawingTool::cursor);
    EXPECT_EQ(state->lastTool(), DrawingTool::eraser);
    EXPECT_TRUE(state->toolHistory().empty());
    EXPECT_FALSE(state->armedCreationTool());
    EXPECT_TRUE(state->isToolbarExpanded());
    EXPECT_FALSE(state->isToolbarPinned());
    EXPECT_EQ(state->eraserSize(), EraserSize::regular);
    EXPECT_EQ(state->slotColors(), DrawingToolState::defaultSlotColors());
    EXPECT_EQ(state->toolsFollowingDefault(),
              (std::set<DrawingTool>{DrawingTool::pen, DrawingTool::marker, DrawingTool::pencil,
                                     DrawingTool::highlighter}));
    EXPECT_EQ(state->toolColors().at(DrawingTool::pen), black);
    EXPECT_EQ(state->toolColors().at(DrawingTool::highlighter), QColor::fromRgbF(1, 0.85f, 0.25f, 1));
    EXPECT_EQ(state->toolColors().size(), 4u);
    // Effective default widths: the table raised to at least 2.
    struct Row {
        DrawingTool tool;
        double width;
    };
    for (const Row& row :
         {Row{DrawingTool::cursor, 2}, Row{DrawingTool::pen, 2}, Row{DrawingTool::marker, 8},
          Row{DrawingTool::pencil, 2}, Row{DrawingTool::highlighter, 12}, Row{DrawingTool::eraser, 20},
          Row{DrawingTool::lasso, 2}, Row{DrawingTool::text, 2}, Row{DrawingTool::createNode, 2},
          Row{DrawingTool::createGroup, 2}})
        EXPECT_EQ(state->toolWidth(row.tool), row.width) << rawValue(row.tool);

    EXPECT_EQ(make(std::nullopt, false)->currentTool(), DrawingTool::pen);
    EXPECT_EQ(make(DrawingTool::lasso, false)->currentTool(), DrawingTool::lasso);
    auto notFollowing = make(std::nullopt, true, ColorScheme::light, false);
    EXPECT_FALSE(notFollowing->toolsFollowingDefault().contains(DrawingTool::pen));
}

TEST_F(DrawingToolStateTests, SelectToolKeepsBoundedHistoryAndReportsTutorial) {
    auto state = make(DrawingTool::pen);
    SignalCount toolChanges(state.get(), &DrawingToolState::currentToolChanged);
    state->selectTool(DrawingTool::marker);
    EXPECT_EQ(state->currentTool(), DrawingTool::marker);
    EXPECT_EQ(state->lastTool(), DrawingTool::pen);
    EXPECT_EQ(state->toolHistory(), std::vector<DrawingTool>{DrawingTool::pen});
    EXPECT_TRUE(state->isAutoMinimizeScheduled());
    EXPECT_EQ(toolChanges.count(), 1);

    // The tutorial hears of it from the event loop.
    EXPECT_TRUE(onboarding.events.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(onboarding.events.size(), 1u);
    EXPECT_EQ(onboarding.events[0],
              (OnboardingEvent{OnboardingEvent::DrawingToolSelected{DrawingTool::marker}}));
    EXPECT_FALSE(onboarding.paths[0]);

    // Selecting the current tool again: no history, but timer and tutorial.
    state->selectTool(DrawingTool::marker);
    EXPECT_EQ(state->toolHistory().size(), 1u);
    QCoreApplication::processEvents();
    EXPECT_EQ(onboarding.events.size(), 2u);

    const std::vector<DrawingTool> cycle{DrawingTool::pen, DrawingTool::pencil, DrawingTool::eraser,
                                         DrawingTool::lasso};
    for (int i = 0; i < 20; ++i)
        state->selectTool(cycle[static_cast<std::size_t>(i) % cycle.size()]);
    EXPECT_EQ(state->toolHistory().size(), DrawingToolState::toolHistoryLimit);
    // Oldest first: the last ten tools before the current one.
    EXPECT_EQ(state->toolHistory().back(), DrawingTool::eraser);
    EXPECT_EQ(state->currentTool(), DrawingTool::lasso);
}

TEST_F(DrawingToolStateTests, DesktopCreationToolsSendRequestsOnly) {
    auto state = make(DrawingTool::pen);
    state->selectTool(DrawingTool::marker);
    QCoreApplication::processEvents();
    state->setInkPickerPresented(true);
    state->setEraserSizePickerPresented(true);
    Requests requests(state.get());
    SignalCount cancels(state.get(), &DrawingToolState::creationCancellationRequested);
    const auto historyBefore = state->toolHistory();
    state->autoMinimizeToolbar(); // collapse to see that nothing restarts
    state->selectTool(DrawingTool::createNode);
    state->selectTool(DrawingTool::createGroup);
    ASSERT_EQ(requests.count(), 2);
    EXPECT_EQ(requests.actions[0], MarqueeKeyAction::createNode);
    EXPECT_EQ(requests.actions[1], MarqueeKeyAction::createGroup);
    EXPECT_EQ(state->currentTool(), DrawingTool::marker);
    EXPECT_EQ(state->toolHistory(), historyBefore);
    // The pickers still close for tools they don't belong to.
    EXPECT_FALSE(state->isInkPickerPresented());
    EXPECT_FALSE(state->isEraserSizePickerPresented());
    QCoreApplication::processEvents();
    EXPECT_EQ(onboarding.events.size(), 1u);
    EXPECT_EQ(cancels.count(), 0);

    state->setArmedCreationTool(DrawingTool::createNode);
    state->selectTool(DrawingTool::pen);
    EXPECT_EQ(cancels.count(), 1);
    EXPECT_EQ(state->currentTool(), DrawingTool::pen);

    // On the tablet the creation tools are ordinary tools.
    auto tablet = make(DrawingTool::pen, false);
    Requests tabletRequests(tablet.get());
    tablet->setArmedCreationTool(DrawingTool::createNode);
    SignalCount tabletCancels(tablet.get(), &DrawingToolState::creationCancellationRequested);
    tablet->selectTool(DrawingTool::createNode);
    EXPECT_EQ(tabletRequests.count(), 0);
    EXPECT_EQ(tabletCancels.count(), 0);
    EXPECT_EQ(tablet->currentTool(), DrawingTool::createNode);
}

TEST_F(DrawingToolStateTests, SelectPreviousToolSwapsNewestEntry) {
    auto state = make(DrawingTool::pen);
    state->selectPreviousTool(); // empty history: nothing
    EXPECT_EQ(state->currentTool(), DrawingTool::pen);
    state->selectTool(DrawingTool::eraser);
    state->selectTool(DrawingTool::lasso);
    state->selectPreviousTool();
    EXPECT_EQ(state->currentTool(), DrawingTool::eraser);
    EXPECT_EQ(state->lastTool(), DrawingTool::eraser);
    EXPECT_EQ(state->toolHistory(), (std::vector<DrawingTool>{DrawingTool::pen, DrawingTool::lasso}));
}

TEST_F(DrawingToolStateTests, ToggleEraserReturnsToTheRightTool) {
    // A state that starts on the eraser returns to the pen.
    auto fresh = make(DrawingTool::eraser);
    fresh->toggleEraser();
    EXPECT_EQ(fresh->currentTool(), DrawingTool::pen);

    auto state = make(DrawingTool::marker);
    state->toggleEraser();
    EXPECT_EQ(state->currentTool(), DrawingTool::eraser);
    state->toggleEraser();
    EXPECT_EQ(state->currentTool(), DrawingTool::marker);

    // The newest tool in the history that is not the eraser wins.
    auto onlyErasers = make(DrawingTool::eraser);
    onlyErasers->selectTool(DrawingTool::lasso);
    onlyErasers->selectTool(DrawingTool::eraser);
    onlyErasers->selectPreviousTool(); // lasso current, history [eraser, eraser], lastTool lasso
    onlyErasers->selectTool(DrawingTool::eraser);
    // History holds eraser, eraser, lasso: the newest non-eraser is lasso.
    onlyErasers->toggleEraser();
    EXPECT_EQ(onlyErasers->currentTool(), DrawingTool::lasso);

    auto modifierFallback = make(DrawingTool::eraser);
    modifierFallback->setLastToolBeforeModifier(DrawingTool::highlighter);
    modifierFallback->toggleEraser();
    EXPECT_EQ(modifierFallback->currentTool(), DrawingTool::highlighter);
}

TEST_F(DrawingToolStateTests, PickerToggles) {
    auto state = make(DrawingTool::pen);
    state->toggleEraserSizePicker();
    EXPECT_EQ(state->currentTool(), DrawingTool::eraser);
    EXPECT_TRUE(state->isEraserSizePickerPresented());
    state->toggleEraserSizePicker();
    EXPECT_FALSE(state->isEraserSizePickerPresented());

    state->toggleInkPicker(DrawingTool::marker);
    EXPECT_EQ(state->currentTool(), DrawingTool::marker);
    EXPECT_TRUE(state->isInkPickerPresented());
    state->toggleInkPicker(DrawingTool::marker);
    EXPECT_FALSE(state->isInkPickerPresented());
    state->toggleInkPicker(DrawingTool::marker);
    // An ink tool keeps the ink picker's state; a non-ink tool closes it.
    state->selectTool(DrawingTool::pencil);
    EXPECT_TRUE(state->isInkPickerPresented());
    state->toggleInkPicker(DrawingTool::lasso);
    EXPECT_EQ(state->currentTool(), DrawingTool::lasso);
    EXPECT_FALSE(state->isInkPickerPresented());
}

TEST_F(DrawingToolStateTests, WidthsAreLimitedAndStored) {
    {
        auto state = make(DrawingTool::pen);
        SignalCount widths(state.get(), &DrawingToolState::toolWidthsChanged);
        state->setToolWidth(30, DrawingTool::pen);
        EXPECT_EQ(state->toolWidth(DrawingTool::pen), 24);
        state->setToolWidth(24, DrawingTool::pen); // unchanged: nothing
        EXPECT_EQ(widths.count(), 1);
        state->setToolWidth(0.5, DrawingTool::marker);
        EXPECT_EQ(state->toolWidth(DrawingTool::marker), 2);
    }
    auto reloaded = make(DrawingTool::pen);
    EXPECT_EQ(reloaded->toolWidth(DrawingTool::pen), 24);
    EXPECT_EQ(reloaded->toolWidth(DrawingTool::marker), 2);

    // Stored widths out of range are limited on loading; non-ink tools and
    // malformed values are ignored.
    QVariantMap stored{{"pencil", 1.0}, {"highlighter", 30.0}, {"eraser", 10.0},
                       {"pen", "wide"}, {"nonsense", 5.0},     {"marker", qQNaN()}};
    settings->setValue(DrawingToolState::toolWidthsKey, stored);
    auto limited = make(DrawingTool::pen);
    EXPECT_EQ(limited->toolWidth(DrawingTool::pencil), 2);
    EXPECT_EQ(limited->toolWidth(DrawingTool::highlighter), 24);
    EXPECT_EQ(limited->toolWidth(DrawingTool::eraser), 20);
    EXPECT_EQ(limited->toolWidth(DrawingTool::pen), 2);
    EXPECT_EQ(limited->toolWidth(DrawingTool::marker), 8);
}

TEST_F(DrawingToolStateTests, ColoursFollowTheSchemeUntilChosen) {
    {
        auto state = make(DrawingTool::pen);
        state->setToolColor(red, ColorScheme::light);
        EXPECT_EQ(state->currentColor(), red);
        EXPECT_FALSE(state->toolsFollowingDefault().contains(DrawingTool::pen));
        EXPECT_TRUE(state->isColorSelected(red, ColorScheme::light));
        EXPECT_FALSE(state->isColorSelected(black, ColorScheme::light));
    }
    {
        // The stored red comes back and the pen no longer follows.
        auto state = make(DrawingTool::pen);
        EXPECT_EQ(state->currentColor(), red);
        state->applyColorScheme(ColorScheme::dark);
        EXPECT_EQ(state->currentColor(), red);
        // Choosing the default makes the pen follow again and forgets the stored colour.
        state->setToolColor(black, ColorScheme::light);
        EXPECT_TRUE(state->toolsFollowingDefault().contains(DrawingTool::pen));
        EXPECT_TRUE(settings->value(DrawingToolState::toolColorsKey).toMap().isEmpty());
        state->applyColorScheme(ColorScheme::dark);
        EXPECT_EQ(state->currentColor(), white);
        EXPECT_TRUE(state->isColorSelected(white, ColorScheme::dark));
        // The highlighter keeps its yellow while it follows the default.
        EXPECT_EQ(state->toolColors().at(DrawingTool::highlighter), QColor::fromRgbF(1, 0.85f, 0.25f, 1));
    }
    // The given pen colour holds until the scheme is applied.
    auto reloaded = make(DrawingTool::pen, true, ColorScheme::dark);
    EXPECT_EQ(reloaded->currentColor(), black);
    reloaded->applyColorScheme(ColorScheme::dark);
    EXPECT_EQ(reloaded->currentColor(), white);

    reloaded->setCurrentToolColor(black);
    EXPECT_FALSE(reloaded->toolsFollowingDefault().contains(DrawingTool::pen));
    const auto stored = settings->value(DrawingToolState::toolColorsKey).toMap();
    EXPECT_EQ(stored.value("pen").toList(), (QVariantList{0.0, 0.0, 0.0, 1.0}));
    // A tool without its own colour shows its default.
    reloaded->selectTool(DrawingTool::lasso);
    EXPECT_EQ(reloaded->currentColor(), white);
}

TEST_F(DrawingToolStateTests, SlotColoursAndPalette) {
    auto state = make(DrawingTool::marker);
    auto palette = state->paletteColors(ColorScheme::dark);
    ASSERT_EQ(palette.size(), 5u);
    EXPECT_EQ(palette[0], white);
    state->setPaletteColor(red, 0); // the default cannot change
    state->setPaletteColor(red, 5); // out of range
    EXPECT_EQ(state->slotColors(), DrawingToolState::defaultSlotColors());
    state->setPaletteColor(red, 2);
    EXPECT_EQ(state->slotColors()[1], red);
    EXPECT_EQ(state->currentColor(), red);
    EXPECT_EQ(make(DrawingTool::pen)->slotColors()[1], red);

    struct Row {
        const char* what;
        QVariant stored;
        bool usesStored;
    };
    const QVariantList four{0.1, 0.2, 0.3, 1.0};
    const std::vector<Row> rows{
        {"three colours", QVariantList{four, four, four}, false},
        {"five colours", QVariantList{four, four, four, four, four}, false},
        {"one malformed", QVariantList{four, four, QVariantList{0.1, 0.2, 0.3}, four}, false},
        {"a string", QVariantList{four, four, "red", four}, false},
        {"not a list", QVariant("x"), false},
        {"four colours", QVariantList{four, four, four, four}, true},
    };
    for (const Row& row : rows) {
        settings->setValue(DrawingToolState::slotColorsKey, row.stored);
        auto loaded = make(DrawingTool::pen);
        if (row.usesStored)
            EXPECT_EQ(loaded->slotColors()[0], QColor::fromRgbF(0.1f, 0.2f, 0.3f, 1)) << row.what;
        else
            EXPECT_EQ(loaded->slotColors(), DrawingToolState::defaultSlotColors()) << row.what;
    }
    settings->setValue(DrawingToolState::slotColorsKey, QVariantList{});
    EXPECT_EQ(make(DrawingTool::pen)->loadStoredSlotColors(), std::vector<QColor>{});
}

TEST_F(DrawingToolStateTests, MalformedStoredColoursAreSkipped) {
    QVariantMap stored{
        {"pen", QVariantList{1.0, 0.0, 0.0, 1.0}},       {"marker", QVariantList{1.0, 0.0, 0.0}},
        {"pencil", QVariantList{1.0, qInf(), 0.0, 1.0}}, {"lasso", QVariantList{1.0, 0.0, 0.0, 1.0}},
        {"bogus", QVariantList{1.0, 0.0, 0.0, 1.0}},     {"highlighter", "yellow"}};
    settings->setValue(DrawingToolState::toolColorsKey, stored);
    auto state = make(DrawingTool::pen);
    const auto loaded = state->loadStoredToolColors();
    EXPECT_EQ(loaded.size(), 2u); // pen and lasso
    EXPECT_EQ(state->toolColors().at(DrawingTool::pen), red);
    EXPECT_FALSE(state->toolColors().contains(DrawingTool::lasso)); // not an ink tool
    EXPECT_TRUE(state->toolsFollowingDefault().contains(DrawingTool::marker));
    EXPECT_TRUE(state->toolsFollowingDefault().contains(DrawingTool::pencil));
    EXPECT_FALSE(state->toolsFollowingDefault().contains(DrawingTool::pen));
}

TEST_F(DrawingToolStateTests, ToolbarCollapsesAfterTheDelayUnlessPinned) {
    auto state = make(DrawingTool::pen);
    state->setAutoMinimizeDelayForTesting(20ms);
    state->selectTool(DrawingTool::marker);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->isToolbarExpanded(); }, 5000));

    state->setToolbarExpanded(true);
    state->setToolbarPinned(true);
    state->restartAutoMinimizeTimer();
    EXPECT_FALSE(state->isAutoMinimizeScheduled());

    // Pinning does not cancel a pending collapse; the collapse finds the pin.
    state->setToolbarPinned(false);
    state->restartAutoMinimizeTimer();
    state->setToolbarPinned(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->isAutoMinimizeScheduled(); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(state->isToolbarExpanded());
}

} // namespace
} // namespace vorn
