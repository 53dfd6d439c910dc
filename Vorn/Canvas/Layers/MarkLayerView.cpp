#include "Vorn/Canvas/Layers/MarkLayerView.h"

#include "Vorn/Canvas/Layers/CanvasLayerPainting.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Theme/ThemeManager.h"
#include "VornCore/Canvas/Presentation/CoordinateConversion.h"
#include "VornCore/Canvas/Presentation/MarkDragPresentationState.h"
#include "VornCore/Canvas/Presentation/MarkRichText.h"
#include "VornCore/Canvas/Presentation/MarkTextLayout.h"
#include "VornCore/Canvas/Presentation/ViewportState.h"
#include "VornCore/Canvas/Presentation/WritingPresentation.h"
#include "VornCore/Canvas/Presentation/WritingResizePresentationState.h"
#include "VornCore/Document/NodeTitleFont.h"
#include "VornCore/Text/TextAttributeKeys.h"

#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <limits>

namespace vorn {

namespace {

constexpr double visibleMarginView = 80;

// The styled runs of a mark's text as formats of a text layout. The runs
// carry the presentation keys the text measurement reads too.
QList<QTextLayout::FormatRange> markFormats(const StyledText& text) {
    namespace Keys = TextAttributeKeys;
    QList<QTextLayout::FormatRange> formats;
    for (const StyledText::Run& run : text.runs()) {
        QTextCharFormat format;
        const auto& a = run.attributes;
        if (const auto font = a.find(Keys::font); font != a.end())
            format.setFont(font->value<QFont>(), QTextCharFormat::FontPropertiesAll);
        if (const auto color = a.find(Keys::foregroundColor); color != a.end())
            format.setForeground(color->value<QColor>());
        if (const auto highlight = a.find(Keys::backgroundColor); highlight != a.end())
            format.setBackground(highlight->value<QColor>());
        if (const auto strike = a.find(Keys::strikethroughStyle); strike != a.end() && strike->toInt() != 0)
            format.setFontStrikeOut(true);
        formats.append({static_cast<int>(run.range.location), static_cast<int>(run.range.length), format});
    }
    return formats;
}

} // namespace

MarkLayerView::MarkLayerView(CanvasState& canvasState, ThemeManager& themeManager, QObject* parent)
    : QObject(parent), canvasState_(canvasState), themeManager_(themeManager) {
    ViewportState& viewport = canvasState.viewport();
    connect(&viewport, &ViewportState::zoomScaleChanged, this, &MarkLayerView::needsDisplay);
    connect(&viewport, &ViewportState::panOffsetChanged, this, &MarkLayerView::needsDisplay);
    connect(&viewport, &ViewportState::layoutZoomScaleChanged, this, &MarkLayerView::needsDisplay);
    connect(&canvasState.writingPresentation(), &WritingPresentation::revisionChanged, this,
            &MarkLayerView::needsDisplay);
    connect(&canvasState.editSession(), &CanvasEditSession::editingMarkIDChanged, this,
            &MarkLayerView::needsDisplay);
    connect(&canvasState.editSession(), &CanvasEditSession::editingExcerptIDChanged, this,
            &MarkLayerView::needsDisplay);
    connect(&canvasState.selection(), &CanvasSelection::modifierGestureStateChanged, this,
            &MarkLayerView::needsDisplay);
    connect(&canvasState.markDrag(), &MarkDragPresentationState::objectWillChange, this,
            &MarkLayerView::needsDisplay);
    connect(&canvasState.writingResize(), &WritingResizePresentationState::objectWillChange, this,
            &MarkLayerView::needsDisplay);
    connect(&themeManager, &ThemeManager::selectedThemeChanged, this, &MarkLayerView::needsDisplay);
}

MarkLayerView::~MarkLayerView() = default;

const MarkLayerView::LaidOut& MarkLayerView::layOut(const WritingRenderItem& item, double layoutZoom) {
    const ThemeProtocol& palette = themeManager_.selectedTheme();
    auto found = cache_.find(item.id);
    if (found != cache_.end() && found->item == item && found->layoutZoom == layoutZoom &&
        found->textColor == palette.nodeTitleTextColor.rgba())
        return *found;
    const Mark& mark = *item.mark;
    const StyledText text =
        MarkRichText::attributedText(mark, MarkTextLayout::uiFont(layoutZoom, mark.fontSize),
                                     palette.nodeTitleTextColor, withOpacity(palette.actionAccent, 0.25));
    QString shown = text.string();
    shown.replace(u'\n', QChar::LineSeparator);
    shown.replace(u'\r', QChar::LineSeparator);
    // Laid out on the 72-dpi measurement device, where one font point is one
    // view point, as the mark's world bounds were measured.
    auto layout =
        std::make_shared<QTextLayout>(shown, MarkTextLayout::uiFont(layoutZoom, mark.fontSize),
                                      const_cast<QPaintDevice*>(NodeTitleFont::measurementDevice()));
    layout->setFormats(markFormats(text));
    QTextOption option(MarkRichText::nativeAlignment(mark.textAlignment));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    const double width = std::max(item.boundsWorld.width() * layoutZoom, 1.0);
    layout->beginLayout();
    double y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height() + std::max(0.0, line.leading());
    }
    layout->endLayout();
    return *cache_.insert(item.id,
                          LaidOut{item, layoutZoom, palette.nodeTitleTextColor.rgba(), std::move(layout)});
}

void MarkLayerView::paint(QPainter& painter, const QSizeF& viewSize) {
    lastDrawn_.clear();
    const CanvasState& state = canvasState_;
    const ViewportState& viewport = state.viewport();
    const double zoom = viewport.getZoomScale();
    const Size pan = viewport.getPanOffset();
    const double layoutZoom = std::max(viewport.layoutZoomScale(), 0.0001);

    QSet<QUuid> pinned = state.selection().modifierGestureState().selectedWritingIDs;
    if (const auto selected = state.selection().selectedWritingID())
        pinned.insert(*selected);
    if (state.editSession().editingMarkID())
        pinned.insert(*state.editSession().editingMarkID());
    if (state.editSession().editingExcerptID())
        pinned.insert(*state.editSession().editingExcerptID());
    const Size size{viewSize.width(), viewSize.height()};
    const Rect visible =
        zoom <= 0 || size.width < 1 || size.height < 1
            ? Rect(-std::numeric_limits<double>::max() / 4, -std::numeric_limits<double>::max() / 4,
                   std::numeric_limits<double>::max() / 2, std::numeric_limits<double>::max() / 2)
            : visibleWorldRect(zoom, pan, size, visibleMarginView);

    QSet<QUuid> kept;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const WritingRenderItem& presented : state.writingPresentation().items(visible, pinned)) {
        if (!presented.mark || presented.id == state.editSession().editingMarkID() ||
            presented.id == state.editSession().editingExcerptID())
            continue;
        const WritingRenderItem item = state.displayedWritingItem(presented);
        const LaidOut& laidOut = layOut(item, layoutZoom);
        kept.insert(item.id);
        // Laid out at the layout zoom; the live zoom scales it about the
        // item's corner.
        const double scale = zoom / layoutZoom;
        painter.save();
        painter.translate(item.boundsWorld.minX() * zoom + pan.width,
                          item.boundsWorld.minY() * zoom + pan.height);
        painter.scale(scale, scale);
        laidOut.layout->draw(&painter, QPointF(0, 0));
        painter.restore();
        lastDrawn_.push_back(item.id);
    }
    painter.restore();
    // Forget the layouts of items that left the view.
    for (auto it = cache_.begin(); it != cache_.end();)
        it = kept.contains(it.key()) ? std::next(it) : cache_.erase(it);
}

} // namespace vorn
