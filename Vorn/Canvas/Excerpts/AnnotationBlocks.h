#pragma once

// Annotation blocks in a note's Markdown: text written into a note from the
// canvas, framed by markers that carry the block's identifier (upper case):
//   <!-- annotation:ID:start -->
//   text
//   <!-- annotation:ID:end -->
// The block's text is what stands between the line break after the start
// marker and the line break before the end marker. Pure functions.

#include <QString>
#include <QUuid>
#include <optional>

namespace vorn {

QString annotationMarkerText(const QString& text, const QUuid& id);
// The text of the block with this id, or nothing when there is none.
std::optional<QString> annotationText(const QString& markdown, const QUuid& id);
// The Markdown without the block (and a "\n\n" right before it); unchanged
// when there is no such block, or when expectedText is given and the block's
// text differs from it.
QString removingAnnotation(const QUuid& id, const QString& markdown,
                           const std::optional<QString>& expectedText);

} // namespace vorn
