#pragma once

// The tool palette's model: the current drawing tool and the tools before it,
// the colour and stroke width of each ink tool, the user's four colour slots,
// the palette's picker toggles and whether the toolbar is expanded or pinned.
//
// Colours and widths the user picked survive launches in the settings:
//   "vorn.drawingTools.toolColors.v1"  map tool raw value -> [r, g, b, a]
//   "vorn.drawingTools.toolWidths.v1"  map tool raw value -> width (points)
//   "vorn.drawingTools.slotColors.v1"  list of [r, g, b, a], one per slot
// Components are numbers in 0...1. Malformed stored values are ignored as
// the loaders describe; nothing is reported.
//
// Ink tools are pen, marker, pencil and highlighter. A tool in
// `toolsFollowingDefault` takes the colour scheme's default colour (black on
// light, white on dark; the highlighter keeps its yellow) and follows scheme
// changes. Widths are kept within 2...24 points.
//
// The toolbar collapses 3 seconds after the last palette interaction
// (`restartAutoMinimizeTimer`) unless it is pinned.
//
// GUI thread only. The settings object is borrowed and must outlive the state.

#include "Vorn/Platform/ColorScheme.h"
#include "VornCore/Canvas/Input/CanvasInputEvent.h"
#include "VornCore/Canvas/Presentation/DrawingTool.h"
#include "VornCore/Canvas/Presentation/EraserSize.h"

#include <QColor>
#include <QObject>
#include <QSettings>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace vorn {

class DrawingToolState final : public QObject {
    Q_OBJECT

public:
    using ColorMap = std::map<DrawingTool, QColor>;
    using WidthMap = std::map<DrawingTool, double>;

    static constexpr const char* toolColorsKey = "vorn.drawingTools.toolColors.v1";
    static constexpr const char* toolWidthsKey = "vorn.drawingTools.toolWidths.v1";
    static constexpr const char* slotColorsKey = "vorn.drawingTools.slotColors.v1";
    static constexpr double minimumWidth = 2;
    static constexpr double maximumWidth = 24;
    static constexpr std::size_t toolHistoryLimit = 10;
    static constexpr std::chrono::milliseconds autoMinimizeDelay{3000};

    // The main window passes black, true, light, no tool and true. The
    // settings default to the application's own.
    DrawingToolState(QColor penColor, bool penFollowsDefault, ColorScheme colorScheme,
                     std::optional<DrawingTool> initialTool, bool isMacCatalyst, QSettings& settings,
                     QObject* parent = nullptr);
    DrawingToolState(QColor penColor, bool penFollowsDefault, ColorScheme colorScheme,
                     std::optional<DrawingTool> initialTool, bool isMacCatalyst, QObject* parent = nullptr);

    static bool isInkTool(DrawingTool tool);
    static QColor defaultColor(DrawingTool tool, ColorScheme scheme);
    // The table width raised to at least 2 points.
    static double defaultWidth(DrawingTool tool);
    static std::vector<QColor> defaultSlotColors();

    bool isMacCatalyst() const { return isMacCatalyst_; }

    std::optional<DrawingTool> armedCreationTool() const { return armedCreationTool_; }
    void setArmedCreationTool(std::optional<DrawingTool> tool);
    DrawingTool currentTool() const { return currentTool_; }
    const ColorMap& toolColors() const { return toolColors_; }
    const std::set<DrawingTool>& toolsFollowingDefault() const { return toolsFollowingDefault_; }
    const WidthMap& toolWidths() const { return toolWidths_; }
    std::optional<DrawingTool> lastTool() const { return lastTool_; }
    // Oldest first.
    const std::vector<DrawingTool>& toolHistory() const { return toolHistory_; }
    std::optional<DrawingTool> lastToolBeforeModifier() const { return lastToolBeforeModifier_; }
    void setLastToolBeforeModifier(std::optional<DrawingTool> tool) { lastToolBeforeModifier_ = tool; }

    bool isColorPickerPresented() const { return isColorPickerPresented_; }
    void setColorPickerPresented(bool value);
    bool isEraserSizePickerPresented() const { return isEraserSizePickerPresented_; }
    void setEraserSizePickerPresented(bool value);
    bool isInkPickerPresented() const { return isInkPickerPresented_; }
    void setInkPickerPresented(bool value);
    EraserSize eraserSize() const { return eraserSize_; }
    void setEraserSize(EraserSize value);
    bool isToolbarExpanded() const { return isToolbarExpanded_; }
    void setToolbarExpanded(bool value);
    bool isToolbarPinned() const { return isToolbarPinned_; }
    void setToolbarPinned(bool value);
    bool showToolbarShortcutHints() const { return showToolbarShortcutHints_; }
    void setShowToolbarShortcutHints(bool value);
    bool isLineCreateArmed() const { return isLineCreateArmed_; }
    void setLineCreateArmed(bool value);
    bool isGroupCreateArmed() const { return isGroupCreateArmed_; }
    void setGroupCreateArmed(bool value);
    bool canUndo() const { return canUndo_; }
    void setCanUndo(bool value);
    bool canRedo() const { return canRedo_; }
    void setCanRedo(bool value);

    // Installed by the window; absent until then.
    std::function<void()> performUndo;
    std::function<void()> performRedo;

    ColorScheme activeColorScheme() const { return activeColorScheme_; }
    const std::vector<QColor>& slotColors() const { return slotColors_; }
    // Whether the automatic collapse is pending.
    bool isAutoMinimizeScheduled() const { return autoMinimizeTimer_.isActive(); }
    // Tests shorten the 3-second collapse delay.
    void setAutoMinimizeDelayForTesting(std::chrono::milliseconds delay) { autoMinimizeDelay_ = delay; }

    // The current tool's colour, else its default under the active scheme.
    QColor currentColor() const;

    void selectTool(DrawingTool tool);
    void selectPreviousTool();
    void toggleEraser();
    void toggleEraserSizePicker();
    void toggleInkPicker(DrawingTool tool);
    double toolWidth(DrawingTool tool) const;
    void setToolWidth(double width, DrawingTool tool);
    void setCurrentToolColor(const QColor& color);
    void setToolColor(const QColor& color, ColorScheme scheme);
    void applyColorScheme(ColorScheme scheme);
    bool isColorSelected(const QColor& color, ColorScheme scheme) const;
    // The current tool's default colour, then the slots.
    std::vector<QColor> paletteColors(ColorScheme scheme) const;
    // Index 0 (the default colour) cannot change.
    void setPaletteColor(const QColor& color, int index);
    void restartAutoMinimizeTimer();
    void autoMinimizeToolbar();

    ColorMap loadStoredToolColors() const;
    void storeToolColor(const QColor& color, DrawingTool tool);
    void removeStoredToolColor(DrawingTool tool);
    WidthMap loadStoredToolWidths() const;
    void storeToolWidth(double width, DrawingTool tool);
    std::optional<std::vector<QColor>> loadStoredSlotColors() const;
    void storeSlotColors(const std::vector<QColor>& colors);

signals:
    // On the desktop, a request to start creating a node or a group.
    void creationRequested(vorn::MarqueeKeyAction action);
    // On the desktop, a request to abandon an armed creation.
    void creationCancellationRequested();

    void armedCreationToolChanged();
    void currentToolChanged();
    void toolColorsChanged();
    void toolsFollowingDefaultChanged();
    void toolWidthsChanged();
    void lastToolChanged();
    void toolHistoryChanged();
    void isColorPickerPresentedChanged();
    void isEraserSizePickerPresentedChanged();
    void isInkPickerPresentedChanged();
    void eraserSizeChanged();
    void isToolbarExpandedChanged();
    void isToolbarPinnedChanged();
    void showToolbarShortcutHintsChanged();
    void isLineCreateArmedChanged();
    void isGroupCreateArmedChanged();
    void canUndoChanged();
    void canRedoChanged();
    void slotColorsChanged();

private:
    void setCurrentTool(DrawingTool tool);
    void setLastTool(std::optional<DrawingTool> tool);
    void setToolHistory(std::vector<DrawingTool> history);
    void setToolColors(ColorMap colors);
    void setToolsFollowingDefault(std::set<DrawingTool> tools);
    void setSlotColors(std::vector<QColor> colors);

    QSettings& settings_;
    const bool isMacCatalyst_;
    std::optional<DrawingTool> armedCreationTool_;
    DrawingTool currentTool_ = DrawingTool::pen;
    ColorMap toolColors_;
    std::set<DrawingTool> toolsFollowingDefault_;
    WidthMap toolWidths_;
    std::optional<DrawingTool> lastTool_ = DrawingTool::eraser;
    std::vector<DrawingTool> toolHistory_;
    std::optional<DrawingTool> lastToolBeforeModifier_;
    bool isColorPickerPresented_ = false;
    bool isEraserSizePickerPresented_ = false;
    bool isInkPickerPresented_ = false;
    EraserSize eraserSize_ = EraserSize::regular;
    bool isToolbarExpanded_ = true;
    bool isToolbarPinned_ = false;
    bool showToolbarShortcutHints_ = false;
    bool isLineCreateArmed_ = false;
    bool isGroupCreateArmed_ = false;
    bool canUndo_ = false;
    bool canRedo_ = false;
    ColorScheme activeColorScheme_ = ColorScheme::light;
    QTimer autoMinimizeTimer_;
    std::chrono::milliseconds autoMinimizeDelay_ = autoMinimizeDelay;
    std::vector<QColor> slotColors_;
};

} // namespace vorn
