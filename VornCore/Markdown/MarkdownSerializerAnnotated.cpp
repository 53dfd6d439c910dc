// The public parse: notes with annotation markers are parsed without them and
// every rendered character inside an annotation gets its identifier.

#include "VornCore/Markdown/MarkdownSerializer.h"

#include "VornCore/Markdown/AnnotationRangeMapper.h"
#include "VornCore/Markdown/SelectionMap.h"
#include "VornCore/Text/TextSearch.h"

#include <algorithm>
#include <numeric>

namespace vorn::MarkdownSerializer {

StyledText parse(const QString& markdown) {
    if (!vorn::text::holds(markdown, u"<!--"))
        return parse(markdown, Visitor());
    const AnnotationRangeMapper::MarkerScan scan = AnnotationRangeMapper::scanMarkers(markdown);
    if (scan.ranges.isEmpty())
        return parse(markdown, Visitor());
    StyledText result = parse(scan.visibleText);

    const qsizetype n = scan.ranges.size();
    QList<qsizetype> boundaries;
    for (const auto& r : scan.ranges) {
        boundaries.push_back(r.visibleRange.location);
        boundaries.push_back(r.visibleRange.end());
    }
    QList<qsizetype> order(2 * n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return boundaries[a] < boundaries[b]; });
    QList<qsizetype> sorted;
    for (qsizetype i : order)
        sorted.push_back(boundaries[i]);
    const QList<qsizetype> mapped = SelectionMap::visibleOffsets(scan.visibleText, result.string(), sorted);
    QList<qsizetype> mappedBoundaries(2 * n, 0);
    for (qsizetype k = 0; k < order.size() && k < mapped.size(); ++k)
        mappedBoundaries[order[k]] = std::clamp<qsizetype>(mapped[k], 0, result.length());

    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype start = mappedBoundaries[2 * i], end = mappedBoundaries[2 * i + 1];
        if (start >= end)
            continue;
        const QUuid id = scan.ranges[i].anchorID;
        QList<std::pair<TextRange, QList<QUuid>>> updates;
        result.enumerateAttributes({start, end - start}, [&](const AttributeDictionary& a, TextRange r) {
            const QVariant v = a.value(AttributeKey::vornAnnotationIDs);
            QList<QUuid> ids = v.typeId() == QMetaType::fromType<QList<QUuid>>().id()
                                   ? v.value<QList<QUuid>>()
                                   : QList<QUuid>();
            if (!ids.contains(id))
                ids.push_back(id);
            updates.push_back({r, ids});
        });
        for (const auto& [r, ids] : updates)
            result.addAttributes({{AttributeKey::vornAnnotationIDs, QVariant::fromValue(ids)},
                                  {AttributeKey::vornAnnotationID, ids.front()}},
                                 r);
    }
    return result;
}

} // namespace vorn::MarkdownSerializer
