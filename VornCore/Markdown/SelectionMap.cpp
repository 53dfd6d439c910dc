#include "VornCore/Markdown/SelectionMap.h"

#include "VornCore/Markdown/VornInlineMarkdown.h"

#include <algorithm>

namespace vorn::SelectionMap {

namespace {

struct Walk {
    const QString& raw;
    const QString& visible;
    std::vector<bool> hidden;
    qsizetype i = 0; // next raw unit
    qsizetype j = 0; // matched visible units

    Walk(const QString& r, const QString& v, const std::optional<std::vector<bool>>& h)
        : raw(r), visible(v), hidden(h ? *h : VornInlineMarkdown::hiddenSyntax(r)) {}

    bool isHidden(qsizetype index) const {
        return index >= 0 && static_cast<size_t>(index) < hidden.size() && hidden[static_cast<size_t>(index)];
    }
    bool matches(qsizetype index, qsizetype visibleIndex) const {
        return !isHidden(index) && visibleIndex < visible.size() && raw[index] == visible[visibleIndex];
    }
    void step() {
        if (matches(i, j))
            ++j;
        ++i;
    }
    void advanceTo(qsizetype limit) {
        limit = std::min(limit, raw.size());
        while (i < limit)
            step();
    }
};

bool isClosingDelimiter(QChar c) {
    return c == u'*' || c == u'_' || c == u'`' || c == u'~';
}

} // namespace

qsizetype visibleOffset(const QString& raw, const QString& visibleText, qsizetype rawOffset,
                        const std::optional<std::vector<bool>>& hidden) {
    Walk walk(raw, visibleText, hidden);
    walk.advanceTo(std::max<qsizetype>(rawOffset, 0));
    return walk.j;
}

qsizetype rawOffset(const QString& raw, const QString& visibleText, qsizetype visibleOffset,
                    bool preferAfterClosingSyntax, const std::optional<std::vector<bool>>& hidden) {
    Walk walk(raw, visibleText, hidden);
    const qsizetype n = std::clamp<qsizetype>(visibleOffset, 0, visibleText.size());
    if (!raw.isEmpty() && n > 0) {
        while (walk.j < n && walk.i < raw.size())
            walk.step();
    }
    qsizetype i = walk.i;
    if (n < visibleText.size() && i < raw.size()) {
        while (i < raw.size() && !walk.matches(i, n))
            ++i;
    }
    if (preferAfterClosingSyntax) {
        while (i < raw.size() && isClosingDelimiter(raw[i]))
            ++i;
    }
    return i;
}

QList<qsizetype> visibleOffsets(const QString& raw, const QString& visibleText,
                                const QList<qsizetype>& sortedRawOffsets,
                                const std::optional<std::vector<bool>>& hidden) {
    QList<qsizetype> result;
    if (sortedRawOffsets.isEmpty())
        return result;
    result.reserve(sortedRawOffsets.size());
    Walk walk(raw, visibleText, hidden);
    for (qsizetype offset : sortedRawOffsets) {
        if (offset >= 0)
            walk.advanceTo(offset);
        result.append(walk.j);
    }
    return result;
}

} // namespace vorn::SelectionMap
