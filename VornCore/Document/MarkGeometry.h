#pragma once

// The geometry fingerprint of an ink mark, and the hit-test summary of a
// mark handed to the link geometry.
//
// Fingerprint: SHA-256 over, for each stroke sorted by id (stable), the
// UTF-8 id followed by dx, dy of every sample as 8-byte little-endian signed
// integers, where dx = round((x - min x) * 100), dy likewise, rounding
// halves away from zero and the minimum taken over all samples; 64
// lower-case hex digits. Empty for no strokes or no samples. Only ids and
// positions count, at 1/100 world point relative to the common minimum, so a
// translation that keeps the rounded offsets keeps the fingerprint.

#include "VornCore/Document/Mark.h"
#include "VornCore/Ink/InkStroke.h"

#include <QSet>

namespace vorn {

namespace MarkGeometry {
QString hash(const std::vector<InkStroke>& of);
} // namespace MarkGeometry

struct MarkHitTarget {
    QUuid id;
    MarkKind kind = MarkKind::strokes;
    Rect boundsWorld;
    QSet<QString> strokeIDs;

    friend bool operator==(const MarkHitTarget&, const MarkHitTarget&) = default;
};

} // namespace vorn
