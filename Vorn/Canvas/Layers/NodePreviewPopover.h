#pragma once

// The preview card of a node's note: the displayed title (15 semibold, at
// most 2 lines) with a red warning symbol for a broken reference, the file
// reference (11 medium, one line, elided in the middle), an excerpt of the
// note (its Markdown styled, 13 points, at most 7 lines, or "Empty note"),
// and chips for the first three tags and the number of links. Padded 14
// left and right and 12 top and bottom, on a rounded rectangle (radius 12)
// of nodeBgColor at 0.96 with a nodeBorderColor outline at 0.55 and a soft
// black shadow; content past `maxHeight` is clipped.
//
// A value: build it for a node, a width and an optional greatest height,
// then read size() and paint it. Text measurement needs a QGuiApplication.
// GUI thread only.

#include "VornCore/Document/NoteNode.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

class QPainter;

namespace vorn {

struct ThemeProtocol;

class NodePreviewPopover {
public:
    static constexpr int excerptCharacterLimit = 520;
    static constexpr int bodyLineLimit = 7;

    NodePreviewPopover(const NoteNode& node, double width, std::optional<double> maxHeight);

    // The excerpt of the note text: blank lines and a heading that repeats
    // the title dropped, tabs turned into spaces, cut to 520 characters
    // (then trimmed and followed by "...").
    static QString excerptText(const NoteNode& node);
    // The tag chip's text: the first three tags joined with ", "; empty without tags.
    static QString tagChipText(const NoteNode& node);

    QSizeF size() const { return size_; }

    // The card with its top-left corner at `origin`.
    void paint(QPainter& painter, QPointF origin, const ThemeProtocol& theme) const;

private:
    double contentHeight(double width) const;

    NoteNode node_;
    double width_;
    std::optional<double> maxHeight_;
    QString excerpt_;
    QSizeF size_;
};

} // namespace vorn
