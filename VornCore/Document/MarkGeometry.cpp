#include "VornCore/Document/MarkGeometry.h"

#include <QCryptographicHash>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vorn::MarkGeometry {

namespace {

// Halves away from zero; non-finite and out-of-range offsets saturate so the
// function always returns.
std::int64_t scaledOffset(double value, double minimum) {
    const double scaled = std::round((value - minimum) * 100.0);
    if (std::isnan(scaled))
        return 0;
    if (scaled >= 9.2e18)
        return std::numeric_limits<std::int64_t>::max();
    if (scaled <= -9.2e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(scaled);
}

void appendLittleEndian(QByteArray& out, std::int64_t value) {
    auto bits = static_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) {
        out.append(static_cast<char>(bits & 0xFF));
        bits >>= 8;
    }
}

} // namespace

QString hash(const std::vector<InkStroke>& of) {
    if (of.empty())
        return QString();
    const double start = std::numeric_limits<double>::max();
    double minX = start;
    double minY = start;
    for (const InkStroke& stroke : of) {
        for (const auto& sample : stroke.samples) {
            minX = std::min(minX, sample.point.x);
            minY = std::min(minY, sample.point.y);
        }
    }
    if (!(minX < start))
        return QString();

    std::vector<const InkStroke*> sorted;
    sorted.reserve(of.size());
    for (const InkStroke& stroke : of)
        sorted.push_back(&stroke);
    // Code-point order of the composed ids (ASCII ids: byte order).
    std::stable_sort(sorted.begin(), sorted.end(), [](const InkStroke* a, const InkStroke* b) {
        return a->id.normalized(QString::NormalizationForm_C).toUcs4() <
               b->id.normalized(QString::NormalizationForm_C).toUcs4();
    });

    QCryptographicHash digest(QCryptographicHash::Sha256);
    for (const InkStroke* stroke : sorted) {
        digest.addData(stroke->id.toUtf8());
        QByteArray offsets;
        offsets.reserve(static_cast<qsizetype>(stroke->samples.size()) * 16);
        for (const auto& sample : stroke->samples) {
            appendLittleEndian(offsets, scaledOffset(sample.point.x, minX));
            appendLittleEndian(offsets, scaledOffset(sample.point.y, minY));
        }
        digest.addData(offsets);
    }
    return QString::fromLatin1(digest.result().toHex());
}

} // namespace vorn::MarkGeometry
