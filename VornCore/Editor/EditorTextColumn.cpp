#include "VornCore/Editor/EditorTextColumn.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn {

EditorTextColumn::EditorTextColumn(double w, bool fullScreen, double c, bool capsProse) : characterWidth(c) {
    if (fullScreen) {
        const double full = w + gutterWidth;
        columnWidth = std::max(std::min(full - 2 * fullScreenSideMargin, fullScreenMaxColumnWidth), 0.0);
        trailingInset = (full - columnWidth) * 0.5;
        leadingInset = std::max(trailingInset - gutterWidth, 0.0);
        proseWidth = capsProse ? std::min(fullScreenProseCharacters * c, columnWidth) : columnWidth;
        proseOffset = (columnWidth - proseWidth) * 0.5;
    } else {
        columnWidth = std::max(w - leadingGap - trailingGap, 0.0);
        leadingInset = leadingGap;
        trailingInset = trailingGap;
        proseWidth = capsProse ? std::min(maxProseCharacters * c, columnWidth) : columnWidth;
        proseOffset = 0;
    }
}

double EditorTextColumn::wideBlockWidth() const {
    return std::max(columnWidth - 2 * proseOffset, 0.0);
}

bool EditorTextColumn::laysOutLines(const std::optional<EditorTextColumn>& other) const {
    return other && other->columnWidth == columnWidth && other->proseWidth == proseWidth &&
           other->proseOffset == proseOffset;
}

int EditorTextColumn::charactersPerLine() const {
    if (!(characterWidth > 0))
        return 0;
    const double q = std::floor(proseWidth / characterWidth);
    return static_cast<int>(std::clamp(q, 0.0, double(std::numeric_limits<int>::max())));
}

double EditorTextColumn::averageCharacterWidth(const QFont& font) {
    static const QString sample = QStringLiteral(
        "Each Node on that Canvas is a placement of a Note, the markdown file holding its content. "
        "Wikilinks written inside a Note are the source of truth for those relationships.");
    return QFontMetricsF(font).horizontalAdvance(sample) / 170.0;
}

void ProseMeasureTextContainer::setColumn(const std::optional<EditorTextColumn>& column) {
    const std::optional<EditorTextColumn> old = column_;
    column_ = column;
    const bool sameLines = old && column_ && column_->laysOutLines(old);
    if (!sameLines && layoutManager_)
        layoutManager_->textContainerChangedGeometry(*this);
}

Rect ProseMeasureTextContainer::baseLineFragmentRect(const Rect& proposed) const {
    Rect r = proposed;
    r.size.width = std::max(std::min(proposed.size.width, size_.width - proposed.origin.x), 0.0);
    return r;
}

bool ProseMeasureTextContainer::usesWideLayout(qsizetype index, const StyledText& text) const {
    return text.attribute(AttributeKey::vornCodeBlock, index).isValid() ||
           text.attribute(AttributeKey::vornTable, index).isValid();
}

Rect ProseMeasureTextContainer::lineFragmentRect(const Rect& proposed, qsizetype index) const {
    Rect r = baseLineFragmentRect(proposed);
    if (!column_ || !layoutManager_)
        return r;
    const StyledText* text = layoutManager_->textStorage();
    if (!text || index < 0 || index >= text->length())
        return r;
    r.origin.x += column_->proseOffset;
    if (usesWideLayout(index, *text))
        r.size.width = std::min(r.size.width, column_->wideBlockWidth());
    else
        r.size.width = std::min(column_->proseWidth, r.size.width);
    return r;
}

} // namespace vorn
