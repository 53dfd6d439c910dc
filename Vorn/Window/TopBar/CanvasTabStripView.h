#pragma once

// The middle of the window top bar: one tab per tab of the window's
// CanvasTabsController, in the strip's order, each as wide as its title
// needs between 110 points and the strip's width ÷ number of tabs (clamped
// to 110 … 240; 240 without tabs). While the tabs fit at 110 points each the
// strip does not scroll; beyond that the wheel scrolls it sideways and the
// selected tab is kept in view.
//
// A click on a tab navigates to it (and docks a full-screen note editor once
// the navigation succeeded); its close button closes it; a double click on
// its title starts the inline rename (CanvasTabRenameSession); dragging a tab
// reorders the strip live (CanvasTabDropDelegate) and clears the bar's
// `draggedTabID` when the drag ends, wherever it ends. Presses on the empty
// part of the strip go on to the bar (window drag, double click, menu).
//
// Every collaborator outlives the view. GUI thread only.

#include "Vorn/views/Binding.h"

#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QDrag;

namespace vorn {

class CanvasTabItem;
class CanvasTabRenameSession;
class CanvasTabsController;
class EditorLayoutPreferences;
class ThemeManager;

class CanvasTabStripView final : public QWidget {
    Q_OBJECT

public:
    static constexpr double minimumTabWidth = 110;
    static constexpr double maximumTabWidthLimit = 240;

    CanvasTabStripView(CanvasTabsController& tabs, ThemeManager& theme, CanvasTabRenameSession& rename,
                       EditorLayoutPreferences& editorPreferences, Binding<std::optional<QUuid>> draggedTabID,
                       QWidget* parent = nullptr);

    // The widest a tab may be in a strip of this width with this many tabs.
    static double maximumTabWidth(double stripWidth, std::size_t tabCount);
    bool isScrollEnabled() const;
    double scrollOffset() const { return scrollOffset_; }
    const std::vector<CanvasTabItem*>& items() const { return items_; }
    CanvasTabItem* item(const QUuid& tabID) const;

    // Builds the tabs again from the controller.
    void refresh();
    // What a click on a tab's title does.
    void selectTab(const QUuid& tabID);
    // Starts dragging a tab: sets draggedTabID, runs the drag and clears
    // draggedTabID when it returns.
    void beginTabDrag(const QUuid& tabID);
    // Runs a prepared drag to its end; QDrag::exec unless replaced (tests).
    std::function<void(QDrag&)> runDrag;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void layoutItems();
    void wireItem(CanvasTabItem& item);
    void keepSelectedInView();

    CanvasTabsController& tabs_;
    ThemeManager& theme_;
    CanvasTabRenameSession& rename_;
    QPointer<EditorLayoutPreferences> editorPreferences_;
    Binding<std::optional<QUuid>> draggedTabID_;
    std::vector<CanvasTabItem*> items_;
    double scrollOffset_ = 0;
    double contentWidth_ = 0;
    std::optional<QUuid> shownSelection_;
    QTimer refreshSoon_;
};

} // namespace vorn
