#pragma once

// The bridge between a table cell's raw inline Markdown and the rendered text
// its cell editor shows: rendering, carrying an edit of the visible text over
// to the raw text, and wrapping or unwrapping a selection in emphasis
// markers. Pure functions of strings and UTF-16 ranges; the visible text
// passed in must be the plain string of render() of the same raw text.

#include "VornCore/Text/StyledText.h"
#include "VornCore/Text/TextRange.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <ostream>
#include <utility>

namespace vorn {

enum class TableCellInlineStyle { bold, italic, strike };

struct TableCellEditResult {
    QString rawMarkdown;
    TextRange rawSelection;
    friend bool operator==(const TableCellEditResult&, const TableCellEditResult&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const TableCellEditResult& r) {
    return os << '"' << r.rawMarkdown.toStdString() << "\" " << r.rawSelection;
}

namespace TableCellEditing {

QString marker(TableCellInlineStyle style);

StyledText render(const QString& raw, const QFont& font, const QColor& color);
TableCellEditResult applyEdit(const QString& raw, const QString& visibleText, TextRange range,
                              const QString& replacement);
TableCellEditResult toggle(TableCellInlineStyle style, const QString& raw, const QString& visibleText,
                           TextRange selection);

// Steps of the operations above.
// Raw [start, end) holding every marker between the first and the last
// selected visible character and none outside them.
std::pair<qsizetype, qsizetype> rawRange(TextRange visible, const QString& raw, const QString& visibleText);
// Where typed text goes: the first raw position between the neighbouring
// characters whose rendering shows the expected visible text.
qsizetype insertionPoint(const QString& text, qsizetype visibleLocation, qsizetype defaultRaw,
                         const QString& raw, const QString& visibleText);
// Removes a pair of now empty marker runs meeting at the caret; returns the
// new raw text and caret.
std::pair<QString, qsizetype> collapsingEmptyMarkers(const QString& raw, qsizetype caret);

} // namespace TableCellEditing
} // namespace vorn
