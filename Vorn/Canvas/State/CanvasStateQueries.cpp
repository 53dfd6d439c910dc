// Node queries, titles, excerpts and viewport requests of the canvas state.

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/State/CanvasWindowLayout.h"

#include "VornCore/Base/Log.h"
#include "VornCore/Canvas/Input/CanvasInputRuntimeOutput.h"
#include "VornCore/Canvas/Presentation/CanvasPlacement.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

constexpr Point contentFocusEmptyFallback{25000.0, 25000.0};
constexpr double contentFocusClusterRadius = 2500.0;

// A coordinate as the platform describes it: "25000.0", "12.5".
QString describeCoordinate(double value) {
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e15)
        return QString::number(value, 'f', 1);
    return QString::number(value, 'g', 17);
}

QString describePoint(Point p) {
    return QStringLiteral("(") + describeCoordinate(p.x) + QStringLiteral(", ") + describeCoordinate(p.y) +
           QStringLiteral(")");
}

// Negative or undefined lengths count as empty.
double nonNegative(double length) {
    return std::isfinite(length) && length > 0 ? length : 0;
}

} // namespace

void CanvasState::addExcerpt(const Excerpt& excerpt) {
    auto anchors = content_->annotationAnchorList();
    anchors.push_back(excerpt);
    content_->setAnnotationAnchors(std::move(anchors));
    emitCRDTOperation(CanvasCRDTOperation::excerptUpsert(excerpt));
}

void CanvasState::removeExcerpt(const QUuid& excerptID) {
    auto anchors = content_->annotationAnchorList();
    std::erase_if(anchors, [&](const Excerpt& e) { return e.id == excerptID; });
    content_->setAnnotationAnchors(std::move(anchors));
    emitCRDTOperation(CanvasCRDTOperation::excerptDelete(excerptID));
}

void CanvasState::updateExcerpt(const Excerpt& excerpt) {
    const auto it = std::ranges::find(content_->annotationAnchorList(), excerpt.id, &Excerpt::id);
    if (it == content_->annotationAnchorList().end())
        return;
    auto anchors = content_->annotationAnchorList();
    anchors[static_cast<std::size_t>(it - content_->annotationAnchorList().begin())] = excerpt;
    content_->setAnnotationAnchors(std::move(anchors));
    emitCRDTOperation(CanvasCRDTOperation::excerptUpsert(excerpt));
}

void CanvasState::snapToMainContentArea() {
    const Point target = CanvasContentFocus::primaryContentFocusPoint(
        content_->nodes(), metalRuntime().inkStore().inkStrokes(), contentFocusEmptyFallback,
        contentFocusClusterRadius);
    // The flag first, so an observer of the target sees it set.
    requests_->setPendingScrollTargetAnimated(true);
    requests_->setPendingScrollTarget(target);
    Log::print(("✅ CanvasState: Requested snap to main content area at world center " + describePoint(target))
                   .toStdString());
}

void CanvasState::zoomToScale(double scale, const CanvasWindowLayout& layout) {
    const Size canvas = viewport().canvasViewportSize();
    // The part of the view between the side panels and below the top bar.
    const double width = nonNegative(canvas.width - layout.vaultSidebarWidth - layout.dockedEditorWidth);
    const double height = nonNegative(canvas.height - layout.topBarHeight);
    if (width > 0 && height > 0) {
        const Point anchor{layout.vaultSidebarWidth + width / 2, layout.topBarHeight + height / 2};
        CanvasInputPresentationEvent event;
        event.value = CanvasInputPresentationEvent::ViewportZoom{scale, anchor};
        metalRuntime().handle(CanvasInputRuntimeOutput::presentation(event));
        return;
    }
    metalRuntime().setViewport(scale, metalRuntime().panOffset());
}

} // namespace vorn
