#include "Vorn/Window/CanvasContextMenuLayer.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Inspectors/CanvasContextMenuView.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Theme/VornAnimation.h"
#include "Vorn/Window/CanvasContextMenuActions.h"
#include "VornCore/Canvas/Presentation/DiagramPrimitiveGeometry.h"
#include "VornCore/Document/NodeAppearance.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <cmath>
#include <sstream>

namespace vorn {

namespace {
constexpr double contextMenuGap = 16;
constexpr double contextMenuTopMargin = 60;

QString contextMenuIdentity(CanvasContextMenuLayer::Member member, const QUuid& target,
                            const CanvasContextMenu& menu) {
    std::ostringstream text;
    text << static_cast<int>(member) << ' ' << target.toString().toStdString() << '\n' << menu;
    return QString::fromStdString(text.str());
}
} // namespace

CanvasContextMenuLayer::Placement CanvasContextMenuLayer::place(double anchorX, double anchorY,
                                                                double heightEstimate) {
    return placeNode(anchorX, anchorY, anchorY, heightEstimate);
}

CanvasContextMenuLayer::Placement CanvasContextMenuLayer::placeNode(double x, double top, double bottom,
                                                                    double h) {
    if (top > h + contextMenuGap + contextMenuTopMargin)
        return {QPointF(x, top - h / 2 - contextMenuGap), true};
    return {QPointF(x, bottom + h / 2 + contextMenuGap), false};
}

double CanvasContextMenuLayer::nodeMenuHeight(const NoteNode& node) {
    if (node.kind == CanvasNodeKind::portal)
        return 186;
    const auto appearance = fromRawValue<NodeAppearance>(node.appearanceRawValue.toStdString());
    return !appearance || *appearance == NodeAppearance::card ? 230 : 186;
}

CanvasContextMenuLayer::CanvasContextMenuLayer(CanvasState& canvasState, ThemeManager& theme,
                                               CanvasContextMenuActions& actions, QWidget* parent)
    : QWidget(parent), canvasState_(canvasState), theme_(theme), actions_(actions) {
    setObjectName(QStringLiteral("CanvasContextMenuLayer"));
    setAttribute(Qt::WA_TranslucentBackground);
    syncTimer_.setSingleShot(true);
    syncTimer_.setInterval(0);
    connect(&syncTimer_, &QTimer::timeout, this, &CanvasContextMenuLayer::sync);
    connect(&canvasState_, &CanvasState::objectWillChange, &syncTimer_, qOverload<>(&QTimer::start));
    hide();
}

std::vector<CanvasContextMenuLayer::Shown> CanvasContextMenuLayer::shownMenus() const {
    const CanvasState& state = canvasState_;
    const double zoom = state.viewport().getZoomScale();
    const Size pan = state.viewport().getPanOffset();
    const std::optional<Point> anchor = state.requests().contextMenuAnchorScreenLocation();
    std::vector<Shown> shown;

    // 1. Node.
    if (state.requests().isContextMenuOpen() && state.selection().selectedNodeID())
        if (const auto node = state.content().node(*state.selection().selectedNodeID());
            node && !node->isBrokenRef) {
            const double h = nodeMenuHeight(*node);
            const double x = node->position.x * zoom + pan.width;
            const double centreY = node->position.y * zoom + pan.height;
            const double half = node->getScaledHeight(zoom) / 2;
            shown.push_back({Member::node, node->id, h, placeNode(x, centreY - half, centreY + half, h),
                             actions_.nodeMenu(*node).menu(), [this] {
                                 withAnimation(VornAnimation::contextMenu(), [this] {
                                     canvasState_.requests().setIsContextMenuOpen(false);
                                     canvasState_.selection().setSelectedNodeID(std::nullopt);
                                 });
                             }});
        }
    // 2. Group.
    if (state.requests().isDiagramPrimitiveContextMenuOpen() &&
        state.selection().selectedDiagramPrimitiveID())
        if (const auto primitive =
                state.content().diagramPrimitive(*state.selection().selectedDiagramPrimitiveID())) {
            Point at;
            if (anchor) {
                at = *anchor;
            } else {
                const Point title = DiagramPrimitiveGeometry::titleAnchorWorld(*primitive);
                at = {title.x * zoom + pan.width, title.y * zoom + pan.height};
            }
            shown.push_back({Member::group, primitive->id, 88, place(at.x, at.y, 88),
                             actions_.groupMenu(*primitive).menu(), [this] {
                                 withAnimation(VornAnimation::contextMenu(), [this] {
                                     canvasState_.requests().setIsDiagramPrimitiveContextMenuOpen(false);
                                     canvasState_.selection().setSelectedDiagramPrimitiveID(std::nullopt);
                                 });
                             }});
        }
    // 3. Link.
    if (state.requests().linkContextMenuID() && anchor) {
        const std::vector<Link>& links = state.content().links();
        const auto link = std::find_if(links.begin(), links.end(), [&](const Link& l) {
            return l.id == *state.requests().linkContextMenuID();
        });
        if (link != links.end()) {
            // Mentions are looked for only in a relation between two notes.
            const bool canRemove = link->type == LinkType::interfile && !state.linkMentions(*link).empty();
            const double h = canRemove ? 88 : 44;
            shown.push_back({Member::link, link->id, h, place(anchor->x, anchor->y, h),
                             actions_.linkMenu(link->id, canRemove).menu(),
                             [this] { actions_.closeLinkMenu(); }});
        }
    }
    // 4. Mark.
    if (state.requests().isMarkContextMenuOpen() && state.selection().selectedMarkID() && anchor)
        if (const auto mark = state.content().mark(*state.selection().selectedMarkID())) {
            std::vector<NoteNode> notes = MarkContextMenu::candidateNotes(state.content().nodes());
            const double h = notes.empty() ? 88 : 132;
            shown.push_back(
                {Member::mark, mark->id, h, place(anchor->x, anchor->y, h),
                 actions_.markMenu(mark->id, mark->kind == MarkKind::strokes, std::move(notes)).menu(),
                 [this] { actions_.closeMarkMenu(); }});
        }
    // 5. Excerpt.
    if (state.requests().excerptContextMenuID() && anchor) {
        const std::vector<Excerpt>& excerpts = state.content().annotationAnchorList();
        const auto excerpt = std::find_if(excerpts.begin(), excerpts.end(), [&](const Excerpt& e) {
            return e.id == *state.requests().excerptContextMenuID();
        });
        if (excerpt != excerpts.end()) {
            const double h = excerpt->sourceRemoved ? 44 : 132;
            shown.push_back({Member::excerpt, excerpt->id, h, place(anchor->x, anchor->y, h),
                             actions_.excerptMenu(excerpt->id, excerpt->sourceRemoved),
                             [this] { actions_.closeExcerptMenu(); }});
        }
    }
    return shown;
}

std::vector<CanvasContextMenuView*> CanvasContextMenuLayer::menuViews() const {
    std::vector<CanvasContextMenuView*> views;
    for (const Live& live : live_)
        if (live.view)
            views.push_back(live.view);
    return views;
}

CanvasContextMenuView* CanvasContextMenuLayer::menuView(Member member) const {
    for (const Live& live : live_)
        if (live.member == member)
            return live.view;
    return nullptr;
}

void CanvasContextMenuLayer::sync() {
    syncTimer_.stop();
    std::vector<Shown> shown = shownMenus();
    std::vector<Live> next;
    for (Shown& menu : shown) {
        const QString identity = contextMenuIdentity(menu.member, menu.target, menu.menu);
        auto existing = std::find_if(live_.begin(), live_.end(), [&](const Live& l) {
            return l.member == menu.member && l.identity == identity && l.view;
        });
        CanvasContextMenuView* view = nullptr;
        if (existing != live_.end()) {
            view = existing->view;
            existing->view = nullptr;
        } else {
            view = new CanvasContextMenuView(std::move(menu.menu), theme_, this);
            view->installEventFilter(this);
            fade(view, 0, 1, false);
        }
        const QPointF topLeft = menu.placement.center - QPointF(view->width() / 2.0, view->height() / 2.0);
        view->move(static_cast<int>(std::lround(topLeft.x())), static_cast<int>(std::lround(topLeft.y())));
        view->show();
        view->raise();
        next.push_back({menu.member, identity, view, std::move(menu.close)});
    }
    // Menus no longer open fade out without taking presses.
    for (Live& gone : live_)
        if (gone.view) {
            gone.view->removeEventFilter(this);
            gone.view->setAttribute(Qt::WA_TransparentForMouseEvents);
            fade(gone.view, 1, 0, true);
        }
    live_ = std::move(next);
    setVisible(!live_.empty());
}

void CanvasContextMenuLayer::fade(CanvasContextMenuView* view, double from, double to, bool deleteAfter) {
    auto* effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(from);
    view->setGraphicsEffect(effect);
    const QPointer<CanvasContextMenuView> weak(view);
    VornAnimation::contextMenu().animate(
        view, QStringLiteral("fade"), [weak, from, to, deleteAfter](double p) {
            if (!weak)
                return;
            if (auto* opacity = qobject_cast<QGraphicsOpacityEffect*>(weak->graphicsEffect()))
                opacity->setOpacity(from + (to - from) * p);
            if (p >= 1) {
                if (deleteAfter)
                    weak->deleteLater();
                else
                    weak->setGraphicsEffect(nullptr);
            }
        });
}

void CanvasContextMenuLayer::tapCatcher() {
    if (live_.empty())
        return;
    const std::function<void()> close = live_.back().close;
    if (close)
        close();
    sync();
}

void CanvasContextMenuLayer::mousePressEvent(QMouseEvent* event) {
    event->accept();
    tapCatcher();
}

bool CanvasContextMenuLayer::eventFilter(QObject* watched, QEvent* event) {
    // A menu under another menu's catcher does not take presses: the
    // catcher on top does.
    if (event->type() == QEvent::MouseButtonPress && !live_.empty() && watched != live_.back().view.data()) {
        tapCatcher();
        return true;
    }
    // Presses on a menu's shadow margin are outside the menu.
    if (event->type() == QEvent::MouseButtonPress)
        if (auto* view = qobject_cast<CanvasContextMenuView*>(watched);
            view && !view->panelRect().contains(static_cast<QMouseEvent*>(event)->position())) {
            tapCatcher();
            return true;
        }
    return QWidget::eventFilter(watched, event);
}

} // namespace vorn
