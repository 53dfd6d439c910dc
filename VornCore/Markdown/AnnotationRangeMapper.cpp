#include "VornCore/Markdown/AnnotationRangeMapper.h"

#include "VornCore/Base/UUIDText.h"

#include <algorithm>

namespace vorn::AnnotationRangeMapper {

namespace {

struct OpenSpan {
    QUuid id;
    qsizetype markerStart = 0;
    qsizetype contentStart = 0;
    qsizetype visibleStart = 0;
};

} // namespace

const QRegularExpression& markerRegex() {
    static const QRegularExpression re(u"<!--\\s*annotation:([0-9A-Fa-f-]+):(start|end)\\s*-->"_qs,
                                       QRegularExpression::UseUnicodePropertiesOption);
    if (!re.isValid())
        qFatal("VornCore/AnnotationRangeMapper: marker pattern failed to compile");
    return re;
}

MarkerScan scanMarkers(const QString& raw) {
    MarkerScan out;
    const qsizetype n = raw.size();
    qsizetype cursor = 0;
    QList<OpenSpan> open;

    auto emitChunk = [&](qsizetype chunkEnd) {
        const qsizetype len = chunkEnd - cursor;
        if (len <= 0)
            return;
        std::optional<QUuid> anchor;
        if (!open.isEmpty())
            anchor = open.front().id;
        out.segments.push_back({TextRange{out.visibleText.size(), len}, TextRange{cursor, len}, anchor});
        out.visibleText.append(QStringView(raw).mid(cursor, len));
    };

    auto it = markerRegex().globalMatch(raw);
    while (it.hasNext()) {
        const auto m = it.next();
        // A nil id marks an annotation like any other.
        const auto id = UUIDText::parse(m.captured(1));
        if (!id)
            continue;
        const bool isStart = m.captured(2) == u"start";
        const qsizetype L = m.capturedStart(0), E = m.capturedEnd(0);
        qsizetype K = L, P = E;
        if (isStart) {
            if (E < n && raw.at(E) == u'\n')
                P = E + 1;
        } else if (cursor < L && raw.at(L - 1) == u'\n') {
            K = L - 1;
        }
        emitChunk(K);
        if (isStart) {
            open.push_back({*id, L, P, out.visibleText.size()});
        } else {
            for (qsizetype j = open.size() - 1; j >= 0; --j) {
                if (open[j].id != *id)
                    continue;
                const OpenSpan span = open[j];
                open.removeAt(j);
                out.ranges.push_back(
                    {*id, TextRange{span.markerStart, E - span.markerStart},
                     TextRange{span.contentStart, std::max<qsizetype>(K - span.contentStart, 0)},
                     TextRange{span.visibleStart, out.visibleText.size() - span.visibleStart}});
                break;
            }
        }
        cursor = P;
    }
    emitChunk(n);
    std::stable_sort(out.ranges.begin(), out.ranges.end(), [](const auto& a, const auto& b) {
        return a.rawBlockRange.location < b.rawBlockRange.location;
    });
    return out;
}

DocumentProjection makeProjection(const QString& raw) {
    MarkerScan scan = scanMarkers(raw);
    return {raw, std::move(scan.visibleText), std::move(scan.ranges), std::move(scan.segments)};
}

} // namespace vorn::AnnotationRangeMapper
