#pragma once

// Ink between the live model (InkStroke) and a canvas document's stored
// stroke records (StrokePayload), as the synced canvas carries them:
//  - to a record: fields copied, every point with its pressure, sample times
//    made non-decreasing from 0 (a sample without a time repeats the previous
//    one), deleted false;
//  - to a stroke: a point without pressure reads as 0.5; deletion fields are
//    not read;
//  - the live strokes of a document: "strokeOrder" first, then the other keys
//    of "strokes" in ascending order, each once; identifiers without a
//    record, deleted records and records of fewer than two points are left out.
// Pure; any thread.

#include "VornCore/Ink/InkStroke.h"
#include "VornCore/Ink/StrokePayload.h"

#include <QStringList>
#include <map>
#include <vector>

namespace vorn::CanvasDocumentInk {

StrokePayload strokePayload(const InkStroke& stroke);
InkStroke inkStroke(const StrokePayload& payload);
std::vector<InkStroke> inkStrokes(const std::map<QString, StrokePayload>& strokes,
                                  const QStringList& strokeOrder);

} // namespace vorn::CanvasDocumentInk
