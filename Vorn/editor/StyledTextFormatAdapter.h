#pragma once

// The one bridge between the engine's styled text and the platform text
// document the note editor shows. The text storage stays the model: the
// document holds the same characters at the same UTF-16 offsets (a line feed
// of the storage is a block separator of the document) and takes its
// character and block formats from the storage's attribute runs.
//
// Writer mode hides the Markdown source of tables: the first line of a table
// keeps a fixed, non-wrapping line as tall as the grid drawn over it, every
// later line of the table is an invisible block, and the source characters
// are drawn in a clear colour. Thematic-break characters are drawn clear too;
// the overlay paints the rule. Source mode hides nothing.
//
// GUI thread only.

#include "VornCore/Markdown/EditorMode.h"
#include "VornCore/Markdown/MarkdownAttributeKeys.h"
#include "VornCore/Text/StyledText.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>

class QTextDocument;

namespace vorn {

namespace StyledTextFormatAdapter {

QTextCharFormat charFormat(const AttributeDictionary& attributes, EditorMode mode);
QTextBlockFormat blockFormat(const AttributeDictionary& attributes);

// Height a table's first line reserves for a grid of `rows` rows: one row
// height (the body line plus padding) per row, the grid border and margin.
double tableGridHeight(qsizetype rows);

// The text column inside the document's root frame: prose lines are shifted
// by `proseOffset` and capped at `proseWidth`; code blocks and tables may
// use `wideWidth`. Zero widths leave lines as wide as the frame.
struct ColumnMargins {
    double proseOffset = 0;
    double proseWidth = 0;
    double wideWidth = 0;
    double columnWidth = 0;
    friend bool operator==(const ColumnMargins&, const ColumnMargins&) = default;
};

// Replaces the whole document with the styled text.
void load(QTextDocument& document, const StyledText& text, EditorMode mode, const ColumnMargins& column = {});
// Re-applies character and block formats over the range (widened to whole
// lines), including the table hiding of writer mode.
void applyFormats(QTextDocument& document, const StyledText& text, TextRange range, EditorMode mode,
                  const ColumnMargins& column = {});

} // namespace StyledTextFormatAdapter

} // namespace vorn
