#include "Vorn/Canvas/Layers/NodeHoverPreview.h"

#include "Vorn/Canvas/Layers/NodePreviewPopover.h"
#include "Vorn/Theme/ThemeManager.h"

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

NodeHoverPreview::~NodeHoverPreview() = default;

void NodeHoverPreview::show(const NoteNode& node, QPointF pointer, QRectF bounds) {
    const double w = cardWidth(bounds);
    const double h = std::max(bounds.height() - 36, 0.0);
    // Lay the card out again only when what it shows or its width changed.
    if (!node_ || !(*node_ == node) || cardWidth(bounds_) != w || std::max(bounds_.height() - 36, 0.0) != h)
        card_ = w > 0 && h > 0 ? std::make_unique<NodePreviewPopover>(node, w, h) : nullptr;
    node_ = node;
    pointer_ = pointer;
    bounds_ = bounds;
    emit needsDisplay();
}

void NodeHoverPreview::hide() {
    if (!node_)
        return;
    node_.reset();
    card_.reset();
    emit needsDisplay();
}

void NodeHoverPreview::setOpacity(double opacity) {
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity == opacity_)
        return;
    opacity_ = opacity;
    if (node_)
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
    if (!node_ || !card_)
        return std::nullopt;
    return cardFrame(pointer_, card_->size(), bounds_);
}

void NodeHoverPreview::paint(QPainter& painter, const QSizeF&) const {
    if (!node_ || !card_ || opacity_ <= 0)
        return;
    const QRectF frame = cardFrame(pointer_, card_->size(), bounds_);
    painter.save();
    painter.setOpacity(painter.opacity() * opacity_);
    card_->paint(painter, frame.topLeft(), themeManager_.canvasTheme());
    painter.restore();
}

} // namespace vorn
