#pragma once

// Annotation markers in a note's Markdown:
//   "<!-- annotation:" UUID ":start -->"  ...  "<!-- annotation:" UUID ":end -->"
// (white space, line breaks included, allowed after "<!--" and before "-->").
// One scan yields the text without markers (and without the line feed after a
// start marker and before an end marker), the range of every closed
// annotation in raw and visible text, and the copied segments between them.

#include "VornCore/Markdown/DocumentBlocks.h"

#include <QRegularExpression>
#include <QString>

namespace vorn {

namespace AnnotationRangeMapper {

struct MarkerScan {
    QString visibleText;
    QList<AnnotationVisibleRange> ranges; // sorted by rawBlockRange.location
    QList<ProjectionSegment> segments;    // raw-text order
};

MarkerScan scanMarkers(const QString& raw);
DocumentProjection makeProjection(const QString& raw);

const QRegularExpression& markerRegex();

} // namespace AnnotationRangeMapper

} // namespace vorn
