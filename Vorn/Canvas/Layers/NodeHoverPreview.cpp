#include "Vorn/Canvas/Layers/NodeHoverPreview.h"

#include "Vorn/Canvas/Layers/NodePreviewPopover.h"
#include "Vorn/settings/ThemeManager.h"

#include <QPainter>
#include <algorithm>

namespace vorn {

NodeHoverPreview::NodeHoverPreview(ThemeManager& themeManager, QObject* parent)
    : QObject(parent), themeManager_(themeManager) {
    connect(&themeManager, &ThemeManager::selectedThemeChanged, this, [this] {
        if (node_)
            emit needsDisplay();
    });
}

void NodeHoverPreview::show(const NoteNode& node, QPointF pointer, QRectF bounds) {
    node_ = node;
    pointer_ = pointer;
    bounds_ = bounds;
    emit needsDisplay();
}

void NodeHoverPreview::hide() {
    if (!node_)
        return;
    node_.reset();
    emit needsDisplay();
}

double NodeHoverPreview::cardWidth(QRectF bounds) {
    return std::min(std::max(bounds.width() - 36, 0.0), 320.0);
}

QRectF NodeHoverPreview::cardFrame(QPointF p, QSizeF size, QRectF b) {
    const double w = std::min(std::max(b.width() - 36, 0.0), size.width());
    const double h = std::min(std::max(b.height() - 36, 0.0), size.height());
    double cx = b.right() - p.x() > w + 36 ? p.x() + 18 + w / 2 : p.x() - 18 - w / 2;
    cx = std::min(cx, b.right() - 18 - w / 2);
    cx = std::max(cx, b.left() + 18 + w / 2);
    double cy = p.y() - 10 - h / 2;
    cy = std::min(cy, b.bottom() - 18 - h / 2);
    cy = std::max(cy, b.top() + 18 + h / 2);
    return {cx - w / 2, cy - h / 2, w, h};
}

std::optional<QRectF> NodeHoverPreview::cardRect() const {
    if (!node_)
        return std::nullopt;
    const double w = cardWidth(bounds_);
    const double h = std::max(bounds_.height() - 36, 0.0);
    if (w <= 0 || h <= 0)
        return std::nullopt;
    const NodePreviewPopover card(*node_, w, h);
    return cardFrame(pointer_, card.size(), bounds_);
}

void NodeHoverPreview::paint(QPainter& painter, const QSizeF&) const {
    if (!node_)
        return;
    const double w = cardWidth(bounds_);
    const double h = std::max(bounds_.height() - 36, 0.0);
    if (w <= 0 || h <= 0)
        return;
    const NodePreviewPopover card(*node_, w, h);
    const QRectF frame = cardFrame(pointer_, card.size(), bounds_);
    card.paint(painter, frame.topLeft(), themeManager_.canvasTheme());
}

} // namespace vorn
