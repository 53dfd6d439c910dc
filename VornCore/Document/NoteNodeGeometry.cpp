// Sizes and rectangles derived from a node: display frames, glyph and title
// rectangles, link attachment, resizing and the sizing of nodes drawn as
// circles. All lengths are world points.
//
// Titles are measured in one of two forms, both through TitleSizeCache:
//  - card: an estimate from character counts (no glyph layout);
//  - symbolTitle: a real layout in the bold serif title font, centred and
//    wrapped at word boundaries (keys always carry minimum width 0).

#include "VornCore/Document/NodeTitleFont.h"
#include "VornCore/Document/NoteNode.h"
#include "VornCore/Document/TitleSizeCache.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace vorn {

using Layout = NoteNode::AppearanceLayout;
using TitleSizeCache::Form;
using TitleSizeCache::Key;

namespace {

// User-perceived characters.
double characterCount(const QString& s) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    double n = 0;
    while (finder.toNextBoundary() > 0)
        ++n;
    return n;
}

QStringList words(const QString& s) {
    QStringList out;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= s.size(); ++i) {
        bool space = i == s.size() || s[i].isSpace();
        if (space && start >= 0) {
            out.push_back(s.mid(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return out;
}

Size measureCardTitle(const Key& key) {
    const QString t = key.title().isEmpty() ? QStringLiteral("Untitled") : key.title();
    const double f = key.fontSize(), m = key.minimumWidth(), p = key.preferredWidth();
    const double c = f / 17 * 9.5, l = 1.3 * f, q = 2 * (f * 16 / 17);
    const double count = characterCount(t);
    double longest = 0;
    const QStringList ws = words(t);
    for (const auto& w : ws)
        longest = std::max(longest, characterCount(w));
    if (ws.isEmpty())
        longest = count;
    double w = std::max(m, std::min(count * c + q, p));
    w = std::ceil(std::max(w, longest * c + q));
    double k = std::max(std::floor(std::max(w - q, 1.0) / c), 1.0);
    double n = std::max(std::ceil(count / k), 1.0);
    return {w, std::ceil(n * l + q)};
}

// Beyond this QTextLayout's fixed-point widths overflow; titles never get near it.
constexpr double maximumLayoutWidth = 1e6;

// Without a GUI application there is no font database to lay text out with;
// the title is then estimated like a card title (9.5 points a character at 17
// points, lines 1.3 font sizes high) instead of crashing the caller.
Size estimateSymbolTitle(const Key& key) {
    const double f = key.fontSize();
    const double c = f / 17 * 9.5;
    double widest = 0;
    for (const auto& w : words(key.title()))
        widest = std::max(widest, std::ceil(characterCount(w) * c));
    const double p = key.preferredWidth();
    const double limit = p >= 1 ? std::max(p, widest) : std::max(widest, 1.0);
    const double natural = characterCount(key.title()) * c;
    const double lines = std::max(std::ceil(natural / std::max(limit, 1.0)), 1.0);
    return {std::max(1.0, std::min(std::ceil(natural), limit)), std::ceil(lines * 1.3 * f)};
}

Size measureSymbolTitle(const Key& key) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return estimateSymbolTitle(key);
    const double f = std::min(key.fontSize(), 4096.0);
    const double p = key.preferredWidth();
    const QFont font = NodeTitleFont::font(f, f);
    const QPaintDevice* device = NodeTitleFont::measurementDevice();
    QFontMetricsF metrics(font, device);

    // Forced line breaks are line separators to the layout engine.
    QString text = key.title();
    text.replace(u'\n', QChar::LineSeparator);

    double widest = 0;
    const QStringList ws = words(key.title());
    for (const auto& w : ws)
        widest = std::max(widest, std::ceil(metrics.horizontalAdvance(w)));
    double limit;
    if (ws.isEmpty())
        limit = p >= 1 ? p : 1;
    else
        limit = p >= 1 ? std::max(p, widest) : (widest >= 1 ? widest : 1);

    QTextLayout layout(text, font, device);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    double height = 0, width = 0;
    const double lineWidth = std::min(limit, maximumLayoutWidth);
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, height));
        height += line.height();
        width = std::max(width, line.naturalTextWidth());
    }
    layout.endLayout();

    double w = std::ceil(width);
    if (w < 1)
        w = 1;
    w = std::min(w, limit);
    return {w, std::ceil(std::max(metrics.lineSpacing(), height))};
}

Size cardSize(const QString& title, double fs, double minimumWidth, double preferredWidth) {
    return TitleSizeCache::size(Key(title, fs, minimumWidth, preferredWidth, Form::card), measureCardTitle);
}

Size symbolTitleSize(const QString& title, double fs, double preferredWidth) {
    return TitleSizeCache::size(Key(title, fs, 0, preferredWidth, Form::symbolTitle), measureSymbolTitle);
}

double circleSide(const Rect& circle) {
    return std::max(circle.width(), circle.height());
}

Rect placed(const Rect& frame, Size size, double x, bool keepBottom, bool keepTop) {
    double y = keepBottom ? frame.maxY() - size.height
               : keepTop  ? frame.minY()
                          : frame.midY() - size.height / 2;
    return Rect(x, y, size.width, size.height);
}

} // namespace

double NoteNode::resolvedGlyphSize() const {
    double g = glyphSize.value_or(Layout::glyphToFontRatio * fontSize);
    return std::clamp(g, Layout::minimumSide, Layout::maximumSide);
}

Size NoteNode::displaySizeFittingTitle() const {
    if (family(appearance()) != NodeAppearanceFamily::card)
        return appearanceSizeWorld(bounds.width());
    const double bw = bounds.width(), bh = bounds.height();
    Size fit = cardSize(displayTitle(), fontSize, std::max(bw, 80.0), bw);
    const bool portal = kind == CanvasNodeKind::portal;
    double w = portal ? std::max({140.0, bw, fit.width}) : std::max(bw, fit.width);
    if (!portal && !(w > 0))
        w = 0;
    double extra = portal ? 1.45 * fontSize : 0;
    return {w, std::max(bh, fit.height + extra)};
}

Rect NoteNode::displayBoundsFittingTitle() const {
    return Rect::centered(position, displaySizeFittingTitle());
}

NoteNode NoteNode::fittingTitleBounds() const {
    return withBounds(displayBoundsFittingTitle());
}

Size NoteNode::appearanceSizeWorld(double width) const {
    const NodeAppearance a = appearance();
    const double fs = fontSize;
    if (family(a) == NodeAppearanceFamily::shape) {
        Size t = symbolTitleSize(displayTitle(), fs, Layout::shapeWrapWidthInFontSizes * fs);
        double cw = std::max(Layout::shapeMinimumTitleWidthInFontSizes * fs, t.width) + fs;
        double ch = t.height + fs;
        if (a == NodeAppearance::decision) {
            double w = cw + 2 * ch;
            return {w, w / 2};
        }
        return {cw + ch, ch};
    }
    const double s = resolvedGlyphSize();
    const double w = std::max(s, width);
    const double th = symbolTitleSize(displayTitle(), fs, w).height;
    return {w, s + titleGap + th};
}

double NoteNode::appearanceTitleHeightWorld(double width) const {
    return symbolTitleSize(displayTitle(), fontSize, width).height;
}

Rect NoteNode::appearanceVisualBoundsWorld() const {
    const NodeAppearanceFamily f = family(appearance());
    if (f == NodeAppearanceFamily::card)
        return bounds;
    Rect frame = displayBoundsFittingTitle();
    if (f == NodeAppearanceFamily::shape)
        return frame;
    const double s = resolvedGlyphSize();
    return Rect(frame.midX() - s / 2, frame.minY(), s, s);
}

Rect NoteNode::appearanceTitleBoundsWorld() const {
    const NodeAppearanceFamily f = family(appearance());
    Rect frame = displayBoundsFittingTitle();
    if (f == NodeAppearanceFamily::shape) {
        Size t = symbolTitleSize(displayTitle(), fontSize, Layout::shapeWrapWidthInFontSizes * fontSize);
        double w = std::max(Layout::shapeMinimumTitleWidthInFontSizes * fontSize, t.width);
        return Rect::centered(frame.center(), {w, t.height});
    }
    Size t = symbolTitleSize(displayTitle(), fontSize, frame.width());
    double tw = f == NodeAppearanceFamily::card ? frame.width() : t.width;
    return Rect(frame.midX() - tw / 2, frame.minY() + resolvedGlyphSize() + titleGap, tw, t.height);
}

double NoteNode::appearanceSymbolPointSizeWorld() const {
    Rect v = appearanceVisualBoundsWorld();
    return std::min(v.width(), v.height());
}

Rect NoteNode::selectionBoundsWorld(NodeResizePart part) const {
    if (family(appearance()) == NodeAppearanceFamily::symbol) {
        switch (part) {
        case NodeResizePart::block:
            return displayBoundsFittingTitle();
        case NodeResizePart::icon:
            return appearanceVisualBoundsWorld();
        case NodeResizePart::title:
            return appearanceTitleBoundsWorld();
        }
    }
    return displayBoundsFittingTitle();
}

Rect NoteNode::linkAttachmentBoundsWorld() const {
    return appearance() != NodeAppearance::card ? appearanceVisualBoundsWorld() : bounds;
}

std::optional<Rect> NoteNode::linkKeepOutBoundsWorld() const {
    if (family(appearance()) == NodeAppearanceFamily::symbol)
        return appearanceTitleBoundsWorld();
    return std::nullopt;
}

void NoteNode::fitAppearanceBounds() {
    if (appearance() == NodeAppearance::card)
        return;
    double fw = symbolTitleSize(displayTitle(), fontSize, Layout::maximumWidth).width;
    bounds = Rect::centered(position, appearanceSizeWorld(fw));
}

void NoteNode::adoptAppearance(NodeAppearance a) {
    double oldDefault = appearance() != NodeAppearance::card ? 14 : 17;
    if (fontSize == oldDefault)
        fontSize = defaultFontSize(a);
    setAppearance(a);
    fitAppearanceBounds();
}

namespace {
// The drag with its positive direction pointing outwards from the node.
Point outwards(CanvasInputResizeHandle h, Point d) {
    return {isLeftSide(h) ? -d.x : d.x, isTopSide(h) ? -d.y : d.y};
}
} // namespace

void NoteNode::resizeProportionally(CanvasInputResizeHandle handle, Point delta) {
    const Rect frame = displayBoundsFittingTitle();
    const double w = frame.width(), h = frame.height();
    const Point d = outwards(handle, delta);
    double s;
    if (isCorner(handle))
        s = 1 + (w * d.x + h * d.y) / std::max(w * w + h * h, 1.0);
    else if (handle == CanvasInputResizeHandle::left || handle == CanvasInputResizeHandle::right)
        s = 1 + d.x / std::max(w, 1.0);
    else
        s = 1 + d.y / std::max(h, 1.0);

    const double fs = fontSize;
    const NodeAppearanceFamily f = family(appearance());
    double lower, upper;
    if (f == NodeAppearanceFamily::card) {
        lower = std::max({8 / fs, 80 / w, 44 / h});
        upper = 96 / fs;
    } else if (f == NodeAppearanceFamily::shape) {
        lower = 8 / fs;
        upper = 96 / fs;
    } else {
        const double g = glyphSize.value_or(Layout::glyphToFontRatio * fs);
        if (g < 24) {
            lower = std::max(1.0, 8 / fs);
            upper = std::min(96 / fs, 160.0 / 24);
        } else if (g < 160) {
            lower = std::max(8 / fs, 24 / g);
            upper = std::min(96 / fs, 160 / g);
        } else {
            lower = std::max(0.15, 8 / fs);
            upper = std::min(96 / fs, 1.0);
        }
    }
    const double scale = std::min(upper, std::max(s, lower));

    if (f == NodeAppearanceFamily::symbol) {
        glyphSize = resolvedGlyphSize() * scale;
        titleGap *= scale;
    }
    fontSize = fs * scale;
    const Size size =
        f == NodeAppearanceFamily::card ? Size{w * scale, h * scale} : appearanceSizeWorld(w * scale);

    double x = isLeftSide(handle)    ? frame.maxX() - size.width
               : isRightSide(handle) ? frame.minX()
                                     : frame.midX() - size.width / 2;
    bounds = placed(frame, size, x, isTopSide(handle), isBottomSide(handle));
    position = bounds.center();
}

void NoteNode::resizeAppearance(CanvasInputResizeHandle handle, Point delta, NodeResizePart part) {
    if (isResizeLocked || family(appearance()) == NodeAppearanceFamily::shape) {
        resizeProportionally(handle, delta);
        return;
    }
    const Rect frame = displayBoundsFittingTitle();
    const Rect p = selectionBoundsWorld(part);
    const Rect titleRect = appearanceTitleBoundsWorld();
    const double pw = p.width(), ph = p.height();
    const Point d = outwards(handle, delta);
    const double u = std::max(0.01, 1 + (pw * d.x + ph * d.y) / std::max(pw * pw + ph * ph, 1.0));

    const double s = resolvedGlyphSize();
    const double fs = fontSize;
    glyphSize = s;
    double width = bounds.width();
    const bool corner = isCorner(handle);
    if (part == NodeResizePart::block && corner) {
        const double lower = std::max(24 / s, 8 / fs), upper = std::min(96 / fs, 160 / s);
        const double scale = std::min(upper, std::max(u, lower));
        glyphSize = s * scale;
        fontSize = fs * scale;
        width = frame.width() * scale;
    } else if (part == NodeResizePart::icon) {
        glyphSize = std::clamp(u * s, Layout::minimumSide, Layout::maximumSide);
    } else if (part == NodeResizePart::title && corner) {
        fontSize = std::clamp(u * fs, Layout::minimumFontSize, Layout::maximumFontSize);
    } else {
        // An edge of the block or the title: the raw drag along the handle's axis.
        double change = 0;
        switch (handle) {
        case CanvasInputResizeHandle::left:
            change = -delta.x;
            break;
        case CanvasInputResizeHandle::right:
            change = delta.x;
            break;
        case CanvasInputResizeHandle::top:
            change = part == NodeResizePart::block ? -delta.y : delta.y;
            break;
        case CanvasInputResizeHandle::bottom:
            change = part == NodeResizePart::block ? delta.y : -delta.y;
            break;
        default:
            break;
        }
        width = std::max(width + change, s);
    }

    const Size size = appearanceSizeWorld(width);
    double x;
    if (part == NodeResizePart::block && isLeftSide(handle))
        x = frame.maxX() - size.width;
    else if (part == NodeResizePart::block && isRightSide(handle))
        x = frame.minX();
    else
        x = frame.midX() - size.width / 2;
    double y;
    if (part == NodeResizePart::icon && isTopSide(handle))
        y = titleRect.minY() - titleGap - resolvedGlyphSize();
    else if (isTopSide(handle))
        y = frame.maxY() - size.height;
    else
        y = frame.minY();
    bounds = Rect(x, y, size.width, size.height);
    position = bounds.center();
}

Size NoteNode::titleFittingSize(const QString& title, double fontSize, double minimumWidth,
                                double preferredWidth) {
    return cardSize(title, fontSize, minimumWidth, preferredWidth);
}

Size NoteNode::recommendedSize(const QString& title) {
    return cardSize(title, 17, 120, 320);
}

Size NoteNode::recommendedSize(const QString& title, int lineCount) {
    double n = characterCount(title);
    double height = 54;
    if (lineCount != 1) {
        height = 76;
        n = std::ceil(n * 0.5);
    }
    return {std::max(std::min(n * 9.5 + 32, 260.0), 120.0), height};
}

Rect NoteNode::boundsForOneLineResizeLock(const QString& displayTitle, double f, Point center) {
    const double n = characterCount(displayTitle);
    const double q = 2 * (f * 16 / 17);
    return Rect::centered(center, {std::max(f / 17 * 9.5 * n + q, 80.0), q + 1.3 * f});
}

Rect NoteNode::boundsForCircleCreation(const QString& displayTitle, double f, Point center,
                                       const Rect& circleBounds) {
    const double side = circleSide(circleBounds);
    const double w = std::max(side, cardSize(displayTitle, f, 80, side).width);
    const double h = cardSize(displayTitle, f, w, w).height;
    return Rect::centered(center, {w, h});
}

double NoteNode::fontSizeForCircleCreation(const QString& displayTitle, double base,
                                           const Rect& circleBounds) {
    const double n = characterCount(displayTitle);
    const double oneLine = std::max(base / 17 * 9.5 * n + 2 * (base * 16 / 17), 80.0);
    const double size = circleSide(circleBounds) / std::max(oneLine, 1.0) * base;
    return std::max(std::min(size, 48.0), 10.0);
}

} // namespace vorn
