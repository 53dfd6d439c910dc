#include "Vorn/Canvas/Tools/DrawingToolState.h"

#include "Vorn/Platform/AppSupportRoot.h"
#include "Vorn/onboarding/OnboardingManager.h"

#include <QCoreApplication>
#include <QVariantList>
#include <QVariantMap>
#include <algorithm>
#include <array>
#include <cmath>

namespace vorn {

namespace {

constexpr std::array<DrawingTool, 4> inkTools{DrawingTool::pen, DrawingTool::marker, DrawingTool::pencil,
                                              DrawingTool::highlighter};

double clampedWidth(double width) {
    return std::clamp(width, DrawingToolState::minimumWidth, DrawingToolState::maximumWidth);
}

// A stored number: any numeric variant holding a finite value.
std::optional<double> finiteNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: {
        const double d = value.toDouble();
        if (std::isfinite(d))
            return d;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// [r, g, b, a]: exactly four finite numbers.
std::optional<QColor> colorFromComponents(const QVariant& value) {
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    const QVariantList list = value.toList();
    if (list.size() != 4)
        return std::nullopt;
    std::array<double, 4> c{};
    for (int i = 0; i < 4; ++i) {
        const auto n = finiteNumber(list[i]);
        if (!n)
            return std::nullopt;
        c[static_cast<std::size_t>(i)] = std::clamp(*n, 0.0, 1.0);
    }
    return QColor::fromRgbF(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                            static_cast<float>(c[3]));
}

// Colours are static on this platform: the light appearance is the colour itself.
QVariantList componentsOf(const QColor& color) {
    const QColor rgb = color.toRgb();
    return {static_cast<double>(rgb.redF()), static_cast<double>(rgb.greenF()),
            static_cast<double>(rgb.blueF()), static_cast<double>(rgb.alphaF())};
}

QVariantMap storedMap(const QSettings& settings, const char* key) {
    const QVariant value = settings.value(QLatin1String(key));
    if (value.typeId() != QMetaType::QVariantMap)
        return {};
    return value.toMap();
}

} // namespace

DrawingToolState::DrawingToolState(QColor penColor, bool penFollowsDefault, ColorScheme colorScheme,
                                   std::optional<DrawingTool> initialTool, bool isMacCatalyst,
                                   QObject* parent)
    : DrawingToolState(std::move(penColor), penFollowsDefault, colorScheme, initialTool, isMacCatalyst,
                       AppSupportRoot::defaults(), parent) {}

DrawingToolState::DrawingToolState(QColor penColor, bool penFollowsDefault, ColorScheme colorScheme,
                                   std::optional<DrawingTool> initialTool, bool isMacCatalyst,
                                   QSettings& settings, QObject* parent)
    : QObject(parent), settings_(settings), isMacCatalyst_(isMacCatalyst), slotColors_(defaultSlotColors()) {
    autoMinimizeTimer_.setSingleShot(true);
    // Queued: the collapse runs from the event loop, after whatever armed it.
    connect(&autoMinimizeTimer_, &QTimer::timeout, this, &DrawingToolState::autoMinimizeToolbar,
            Qt::QueuedConnection);

    ColorMap colors;
    std::set<DrawingTool> following;
    for (DrawingTool tool : inkTools) {
        colors[tool] = defaultColor(tool, colorScheme);
        following.insert(tool);
    }
    colors[DrawingTool::pen] = penColor;
    if (!penFollowsDefault)
        following.erase(DrawingTool::pen);
    for (const auto& [tool, color] : loadStoredToolColors()) {
        if (!isInkTool(tool))
            continue;
        colors[tool] = color;
        following.erase(tool);
    }
    toolColors_ = std::move(colors);
    toolsFollowingDefault_ = std::move(following);

    WidthMap widths;
    for (DrawingTool tool : inkTools)
        widths[tool] = defaultWidth(tool);
    for (const auto& [tool, width] : loadStoredToolWidths())
        if (isInkTool(tool))
            widths[tool] = clampedWidth(width);
    toolWidths_ = std::move(widths);

    if (auto stored = loadStoredSlotColors(); stored && stored->size() == defaultSlotColors().size())
        slotColors_ = std::move(*stored);

    activeColorScheme_ = colorScheme;
    currentTool_ = initialTool ? *initialTool : (isMacCatalyst ? DrawingTool::cursor : DrawingTool::pen);
}

bool DrawingToolState::isInkTool(DrawingTool tool) {
    return std::ranges::find(inkTools, tool) != inkTools.end();
}

QColor DrawingToolState::defaultColor(DrawingTool tool, ColorScheme scheme) {
    if (tool == DrawingTool::highlighter)
        return QColor::fromRgbF(1.0f, 0.85f, 0.25f, 1.0f);
    return scheme == ColorScheme::dark ? QColor::fromRgbF(1, 1, 1, 1) : QColor::fromRgbF(0, 0, 0, 1);
}

double DrawingToolState::defaultWidth(DrawingTool tool) {
    return std::max(minimumWidth, vorn::defaultWidth(tool));
}

std::vector<QColor> DrawingToolState::defaultSlotColors() {
    return {QColor::fromRgbF(217.0f / 255, 56.0f / 255, 30.0f / 255, 1),
            QColor::fromRgbF(237.0f / 255, 135.0f / 255, 98.0f / 255, 1),
            QColor::fromRgbF(95.0f / 255, 113.0f / 255, 97.0f / 255, 1),
            QColor::fromRgbF(0.3f, 0.45f, 0.65f, 1)};
}

// MARK: - Published fields

#define VORN_SETTER(Name, field, Type, signalName)                                                           \
    void DrawingToolState::Name(Type value) {                                                                \
        if (field == value)                                                                                  \
            return;                                                                                          \
        field = std::move(value);                                                                            \
        emit signalName();                                                                                   \
    }

VORN_SETTER(setArmedCreationTool, armedCreationTool_, std::optional<DrawingTool>, armedCreationToolChanged)
VORN_SETTER(setCurrentTool, currentTool_, DrawingTool, currentToolChanged)
VORN_SETTER(setLastTool, lastTool_, std::optional<DrawingTool>, lastToolChanged)
VORN_SETTER(setToolHistory, toolHistory_, std::vector<DrawingTool>, toolHistoryChanged)
VORN_SETTER(setToolColors, toolColors_, ColorMap, toolColorsChanged)
VORN_SETTER(setToolsFollowingDefault, toolsFollowingDefault_, std::set<DrawingTool>,
            toolsFollowingDefaultChanged)
VORN_SETTER(setSlotColors, slotColors_, std::vector<QColor>, slotColorsChanged)
VORN_SETTER(setColorPickerPresented, isColorPickerPresented_, bool, isColorPickerPresentedChanged)
VORN_SETTER(setEraserSizePickerPresented, isEraserSizePickerPresented_, bool,
            isEraserSizePickerPresentedChanged)
VORN_SETTER(setInkPickerPresented, isInkPickerPresented_, bool, isInkPickerPresentedChanged)
VORN_SETTER(setEraserSize, eraserSize_, EraserSize, eraserSizeChanged)
VORN_SETTER(setToolbarExpanded, isToolbarExpanded_, bool, isToolbarExpandedChanged)
VORN_SETTER(setToolbarPinned, isToolbarPinned_, bool, isToolbarPinnedChanged)
VORN_SETTER(setShowToolbarShortcutHints, showToolbarShortcutHints_, bool, showToolbarShortcutHintsChanged)
VORN_SETTER(setLineCreateArmed, isLineCreateArmed_, bool, isLineCreateArmedChanged)
VORN_SETTER(setGroupCreateArmed, isGroupCreateArmed_, bool, isGroupCreateArmedChanged)
VORN_SETTER(setCanUndo, canUndo_, bool, canUndoChanged)
VORN_SETTER(setCanRedo, canRedo_, bool, canRedoChanged)

#undef VORN_SETTER

QColor DrawingToolState::currentColor() const {
    if (const auto it = toolColors_.find(currentTool_); it != toolColors_.end())
        return it->second;
    return defaultColor(currentTool_, activeColorScheme_);
}

// MARK: - Tools

void DrawingToolState::selectTool(DrawingTool tool) {
    if (!isInkTool(tool))
        setInkPickerPresented(false);
    if (tool != DrawingTool::eraser)
        setEraserSizePickerPresented(false);

    if (isMacCatalyst_) {
        // The desktop creation tools are actions, not modes: they leave the
        // current tool, the history, the timer and the tutorial alone.
        if (tool == DrawingTool::createGroup) {
            emit creationRequested(MarqueeKeyAction::createGroup);
            return;
        }
        if (tool == DrawingTool::createNode) {
            emit creationRequested(MarqueeKeyAction::createNode);
            return;
        }
        if (armedCreationTool_)
            emit creationCancellationRequested();
    }

    if (tool != currentTool_) {
        setLastTool(currentTool_);
        auto history = toolHistory_;
        history.push_back(currentTool_);
        if (history.size() > toolHistoryLimit)
            history.erase(history.begin());
        setToolHistory(std::move(history));
        setCurrentTool(tool);
    }
    restartAutoMinimizeTimer();

    // Told from the event loop, also when the tool was already current.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [tool] {
            OnboardingManager::shared().handle(OnboardingEvent{OnboardingEvent::DrawingToolSelected{tool}},
                                               std::nullopt);
        },
        Qt::QueuedConnection);
}

void DrawingToolState::selectPreviousTool() {
    if (toolHistory_.empty())
        return;
    auto history = toolHistory_;
    const DrawingTool previous = history.back();
    history.pop_back();
    history.push_back(currentTool_);
    setToolHistory(std::move(history));
    setCurrentTool(previous);
    setLastTool(previous);
    restartAutoMinimizeTimer();
}

void DrawingToolState::toggleEraser() {
    if (currentTool_ != DrawingTool::eraser) {
        selectTool(DrawingTool::eraser);
        return;
    }
    std::optional<DrawingTool> target;
    for (auto it = toolHistory_.rbegin(); it != toolHistory_.rend(); ++it) {
        if (*it != DrawingTool::eraser) {
            target = *it;
            break;
        }
    }
    if (!target && lastTool_ && *lastTool_ != DrawingTool::eraser)
        target = lastTool_;
    if (!target && lastToolBeforeModifier_ && *lastToolBeforeModifier_ != DrawingTool::eraser)
        target = lastToolBeforeModifier_;
    selectTool(target.value_or(DrawingTool::pen));
}

void DrawingToolState::toggleEraserSizePicker() {
    if (currentTool_ == DrawingTool::eraser) {
        setEraserSizePickerPresented(!isEraserSizePickerPresented_);
    } else {
        selectTool(DrawingTool::eraser);
        setEraserSizePickerPresented(true);
    }
    restartAutoMinimizeTimer();
}

void DrawingToolState::toggleInkPicker(DrawingTool tool) {
    if (!isInkTool(tool)) {
        selectTool(tool);
        return;
    }
    if (tool == currentTool_) {
        setInkPickerPresented(!isInkPickerPresented_);
    } else {
        selectTool(tool);
        setInkPickerPresented(true);
    }
    restartAutoMinimizeTimer();
}

// MARK: - Widths and colours

double DrawingToolState::toolWidth(DrawingTool tool) const {
    if (const auto it = toolWidths_.find(tool); it != toolWidths_.end())
        return it->second;
    return defaultWidth(tool);
}

void DrawingToolState::setToolWidth(double width, DrawingTool tool) {
    if (!std::isfinite(width))
        return;
    const double w = clampedWidth(width);
    if (const auto it = toolWidths_.find(tool); it != toolWidths_.end() && it->second == w)
        return;
    auto widths = toolWidths_;
    widths[tool] = w;
    toolWidths_ = std::move(widths);
    emit toolWidthsChanged();
    storeToolWidth(w, tool);
    restartAutoMinimizeTimer();
}

void DrawingToolState::setCurrentToolColor(const QColor& color) {
    auto colors = toolColors_;
    colors[currentTool_] = color;
    setToolColors(std::move(colors));
    auto following = toolsFollowingDefault_;
    following.erase(currentTool_);
    setToolsFollowingDefault(std::move(following));
    storeToolColor(color, currentTool_);
    restartAutoMinimizeTimer();
}

void DrawingToolState::setToolColor(const QColor& color, ColorScheme scheme) {
    activeColorScheme_ = scheme;
    const QColor fallback = defaultColor(currentTool_, scheme);
    auto colors = toolColors_;
    auto following = toolsFollowingDefault_;
    if (color == fallback) {
        colors[currentTool_] = fallback;
        following.insert(currentTool_);
        setToolColors(std::move(colors));
        setToolsFollowingDefault(std::move(following));
        removeStoredToolColor(currentTool_);
    } else {
        colors[currentTool_] = color;
        following.erase(currentTool_);
        setToolColors(std::move(colors));
        setToolsFollowingDefault(std::move(following));
        storeToolColor(color, currentTool_);
    }
    restartAutoMinimizeTimer();
}

void DrawingToolState::applyColorScheme(ColorScheme scheme) {
    activeColorScheme_ = scheme;
    auto colors = toolColors_;
    for (DrawingTool tool : toolsFollowingDefault_) {
        if (tool == DrawingTool::highlighter)
            continue;
        colors[tool] = defaultColor(tool, scheme);
    }
    setToolColors(std::move(colors));
}

bool DrawingToolState::isColorSelected(const QColor& color, ColorScheme scheme) const {
    if (toolsFollowingDefault_.contains(currentTool_) && color == defaultColor(currentTool_, scheme))
        return true;
    return currentColor() == color;
}

std::vector<QColor> DrawingToolState::paletteColors(ColorScheme scheme) const {
    std::vector<QColor> colors{defaultColor(currentTool_, scheme)};
    colors.insert(colors.end(), slotColors_.begin(), slotColors_.end());
    return colors;
}

void DrawingToolState::setPaletteColor(const QColor& color, int index) {
    if (index < 1 || static_cast<std::size_t>(index - 1) >= slotColors_.size())
        return;
    auto colors = slotColors_;
    colors[static_cast<std::size_t>(index - 1)] = color;
    setSlotColors(colors);
    storeSlotColors(colors);
    setCurrentToolColor(color);
}

// MARK: - Toolbar

void DrawingToolState::restartAutoMinimizeTimer() {
    autoMinimizeTimer_.stop();
    if (isToolbarPinned_)
        return;
    autoMinimizeTimer_.start(autoMinimizeDelay_);
}

void DrawingToolState::autoMinimizeToolbar() {
    if (!isToolbarPinned_ && isToolbarExpanded_)
        setToolbarExpanded(false);
}

// MARK: - Stored values

DrawingToolState::ColorMap DrawingToolState::loadStoredToolColors() const {
    ColorMap result;
    const QVariantMap stored = storedMap(settings_, toolColorsKey);
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        const auto tool = drawingTool(it.key().toStdString());
        const auto color = colorFromComponents(it.value());
        if (tool && color)
            result[*tool] = *color;
    }
    return result;
}

void DrawingToolState::storeToolColor(const QColor& color, DrawingTool tool) {
    QVariantMap stored = storedMap(settings_, toolColorsKey);
    stored.insert(id(tool), componentsOf(color));
    settings_.setValue(QLatin1String(toolColorsKey), stored);
}

void DrawingToolState::removeStoredToolColor(DrawingTool tool) {
    QVariantMap stored = storedMap(settings_, toolColorsKey);
    stored.remove(id(tool));
    settings_.setValue(QLatin1String(toolColorsKey), stored);
}

DrawingToolState::WidthMap DrawingToolState::loadStoredToolWidths() const {
    WidthMap result;
    const QVariantMap stored = storedMap(settings_, toolWidthsKey);
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        const auto tool = drawingTool(it.key().toStdString());
        const auto width = finiteNumber(it.value());
        if (tool && width)
            result[*tool] = *width;
    }
    return result;
}

void DrawingToolState::storeToolWidth(double width, DrawingTool tool) {
    QVariantMap stored = storedMap(settings_, toolWidthsKey);
    stored.insert(id(tool), width);
    settings_.setValue(QLatin1String(toolWidthsKey), stored);
}

std::optional<std::vector<QColor>> DrawingToolState::loadStoredSlotColors() const {
    const QVariant value = settings_.value(QLatin1String(slotColorsKey));
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    std::vector<QColor> colors;
    for (const QVariant& element : value.toList()) {
        const auto color = colorFromComponents(element);
        if (!color)
            return std::nullopt;
        colors.push_back(*color);
    }
    return colors;
}

void DrawingToolState::storeSlotColors(const std::vector<QColor>& colors) {
    QVariantList list;
    for (const QColor& color : colors)
        list.push_back(componentsOf(color));
    settings_.setValue(QLatin1String(slotColorsKey), list);
}

} // namespace vorn
