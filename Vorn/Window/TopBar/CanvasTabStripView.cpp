#include "Vorn/Window/TopBar/CanvasTabStripView.h"

#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Window/TopBar/CanvasTabDropDelegate.h"
#include "Vorn/Window/TopBar/CanvasTabItem.h"
#include "Vorn/Window/TopBar/CanvasTabRename.h"
#include "Vorn/editor/EditorLayoutPreferences.h"

#include <QCursor>
#include <QDrag>
#include <QMimeData>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace vorn {

namespace {
// Points scrolled per wheel notch.
constexpr double tabStripWheelStep = 40;
} // namespace

CanvasTabStripView::CanvasTabStripView(CanvasTabsController& tabs, ThemeManager& theme,
                                       CanvasTabRenameSession& rename,
                                       EditorLayoutPreferences& editorPreferences,
                                       Binding<std::optional<QUuid>> draggedTabID, QWidget* parent)
    : QWidget(parent), tabs_(tabs), theme_(theme), rename_(rename), editorPreferences_(&editorPreferences),
      draggedTabID_(std::move(draggedTabID)) {
    runDrag = [](QDrag& drag) { drag.exec(Qt::MoveAction); };
    refreshSoon_.setSingleShot(true);
    refreshSoon_.setInterval(0);
    connect(&refreshSoon_, &QTimer::timeout, this, &CanvasTabStripView::refresh);
    // Announced before a change: look again once it is made.
    connect(&tabs_, &CanvasTabsController::objectWillChange, &refreshSoon_, qOverload<>(&QTimer::start));
    connect(&tabs_, &CanvasTabsController::stripChanged, this, &CanvasTabStripView::refresh);
    connect(&tabs_, &CanvasTabsController::pendingTitlesChanged, this, &CanvasTabStripView::refresh);
    connect(&tabs_, &CanvasTabsController::renamingTabIDChanged, this, &CanvasTabStripView::refresh);
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, &CanvasTabStripView::refresh);
    connect(&rename_, &CanvasTabRenameSession::focusRequested, this, [this] {
        const std::optional<QUuid> renaming = tabs_.renamingTabID();
        CanvasTabItem* tab = renaming ? item(*renaming) : nullptr;
        if (!tab || !tab->nameField())
            return;
        const auto [start, length] = rename_.draftSelection();
        tab->nameField()->setFocus(Qt::OtherFocusReason);
        tab->nameField()->setSelection(start, length);
    });
    refresh();
}

double CanvasTabStripView::maximumTabWidth(double stripWidth, std::size_t tabCount) {
    if (tabCount == 0)
        return maximumTabWidthLimit;
    return std::clamp(stripWidth / static_cast<double>(tabCount), minimumTabWidth, maximumTabWidthLimit);
}

bool CanvasTabStripView::isScrollEnabled() const {
    return static_cast<double>(items_.size()) * minimumTabWidth > width();
}

CanvasTabItem* CanvasTabStripView::item(const QUuid& tabID) const {
    const auto found = std::find_if(items_.begin(), items_.end(),
                                    [&](const CanvasTabItem* i) { return i->tabID() == tabID; });
    return found == items_.end() ? nullptr : *found;
}

void CanvasTabStripView::refresh() {
    refreshSoon_.stop();
    const CanvasTabStrip& strip = tabs_.strip();
    std::vector<CanvasTabItem*> next;
    next.reserve(strip.tabs.size());
    for (const CanvasTab& tab : strip.tabs) {
        CanvasTabItem* existing = item(tab.id);
        if (!existing) {
            existing = new CanvasTabItem(tab.id, this);
            wireItem(*existing);
            existing->show();
        }
        next.push_back(existing);
    }
    for (CanvasTabItem* old : items_) {
        if (std::find(next.begin(), next.end(), old) == next.end()) {
            old->hide();
            old->deleteLater();
        }
    }
    items_ = std::move(next);

    const ThemeProtocol& palette = theme_.selectedTheme();
    const std::optional<QUuid> dragged = draggedTabID_.get();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        CanvasTabItem& tab = *items_[i];
        const CanvasTab& model = strip.tabs[i];
        const bool renaming = tabs_.renamingTabID() == model.id;
        const bool hadField = tab.nameField() != nullptr;
        tab.present(tabs_.title(model.canvasID()), strip.selectedTabID == model.id, renaming,
                    dragged == model.id, palette);
        if (renaming && !hadField && tab.nameField()) {
            const auto [start, length] = rename_.draftSelection();
            tab.nameField()->setText(rename_.draftName());
            tab.nameField()->setSelection(start, length);
        }
    }
    layoutItems();
    if (strip.selectedTabID != shownSelection_) {
        shownSelection_ = strip.selectedTabID;
        keepSelectedInView();
    }
}

void CanvasTabStripView::wireItem(CanvasTabItem& tab) {
    const QUuid id = tab.tabID();
    tab.onSelect = [this, id] { selectTab(id); };
    tab.onRename = [this, id] { tabs_.setRenamingTabID(id); };
    tab.onClose = [this, id] {
        [](QPointer<CanvasTabsController> tabs, QUuid tabID) -> QCoro::Task<void> {
            if (tabs)
                (void)co_await tabs->closeTab(tabID);
        }(&tabs_, id);
    };
    tab.onBeginDrag = [this, id] { beginTabDrag(id); };
    tab.acceptsDrag = [this, id](const QMimeData& data) {
        return CanvasTabDropDelegate{id, tabs_, draggedTabID_}.validateDrop(data);
    };
    tab.onDragEntered = [this, id] { CanvasTabDropDelegate{id, tabs_, draggedTabID_}.dropEntered(); };
    tab.onDrop = [this, id] {
        (void)CanvasTabDropDelegate{id, tabs_, draggedTabID_}.performDrop();
        refresh();
    };
    tab.onDraftEdited = [this](const QString& text) { rename_.setDraftName(text); };
    tab.onCommitRename = [this] { rename_.commitRename(); };
    tab.onCancelRename = [this] { rename_.cancelRename(); };
}

void CanvasTabStripView::selectTab(const QUuid& tabID) {
    const EditorPresentation presentation =
        editorPreferences_ ? editorPreferences_->preferredPresentation() : EditorPresentation::floating;
    [](QPointer<CanvasTabsController> tabs, QPointer<EditorLayoutPreferences> preferences, QUuid id,
       EditorPresentation before) -> QCoro::Task<void> {
        if (!tabs)
            co_return;
        CanvasTabsController::StripChange change = [id](CanvasTabStrip& strip) { strip.select(id); };
        const bool shown = co_await tabs->navigate(std::move(change));
        // The note editor no longer covers the canvas just shown.
        if (shown && before == EditorPresentation::fullScreen && preferences)
            preferences->setPreferredPresentation(EditorPresentation::docked);
    }(&tabs_, editorPreferences_, tabID, presentation);
}

void CanvasTabStripView::beginTabDrag(const QUuid& tabID) {
    CanvasTabItem* source = item(tabID);
    if (!source)
        return;
    draggedTabID_.set(tabID);
    refresh();
    auto* drag = new QDrag(source);
    drag->setMimeData(makeCanvasTabDragData(tabID));
    drag->setPixmap(source->grab());
    drag->setHotSpot(source->mapFromGlobal(QCursor::pos()));
    QPointer<CanvasTabStripView> self(this);
    runDrag(*drag);
    // However the drag ended, on a tab or anywhere else, it is over.
    if (!self)
        return;
    draggedTabID_.set(std::nullopt);
    refresh();
}

void CanvasTabStripView::layoutItems() {
    const double limit = maximumTabWidth(width(), items_.size());
    double total = 0;
    std::vector<double> widths;
    widths.reserve(items_.size());
    for (CanvasTabItem* tab : items_) {
        widths.push_back(std::clamp(tab->naturalWidth(), minimumTabWidth, limit));
        total += widths.back();
    }
    contentWidth_ = total;
    scrollOffset_ = isScrollEnabled() ? std::clamp(scrollOffset_, 0.0, std::max(0.0, total - width())) : 0.0;
    double x = -scrollOffset_;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const int left = static_cast<int>(std::lround(x));
        const int right = static_cast<int>(std::lround(x + widths[i]));
        items_[i]->setGeometry(left, 0, right - left, height());
        x += widths[i];
    }
}

void CanvasTabStripView::keepSelectedInView() {
    const std::optional<QUuid> selected = tabs_.strip().selectedTabID;
    CanvasTabItem* tab = selected ? item(*selected) : nullptr;
    if (!tab || !isScrollEnabled())
        return;
    const double left = tab->x() + scrollOffset_;
    const double right = left + tab->width();
    if (left < scrollOffset_)
        scrollOffset_ = left;
    else if (right > scrollOffset_ + width())
        scrollOffset_ = right - width();
    layoutItems();
}

void CanvasTabStripView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutItems();
}

void CanvasTabStripView::wheelEvent(QWheelEvent* event) {
    if (!isScrollEnabled()) {
        event->ignore();
        return;
    }
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    double delta = 0;
    if (!pixels.isNull())
        delta = std::abs(pixels.x()) > std::abs(pixels.y()) ? pixels.x() : pixels.y();
    else
        delta =
            (std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y()) / 120.0 * tabStripWheelStep;
    scrollOffset_ -= delta;
    layoutItems();
    event->accept();
}

} // namespace vorn
