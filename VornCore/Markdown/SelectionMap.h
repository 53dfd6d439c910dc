#pragma once

// Offsets between a note's raw Markdown and the text writer mode shows, found
// by one greedy walk over both texts' UTF-16 units: a raw unit matches when it
// is not marked hidden and equals the next visible unit. The hidden-syntax map
// (one flag per raw unit) keeps syntax from being taken for visible text; when
// none is given it is computed from the raw text. A map shorter than the raw
// text counts its missing entries as not hidden. Every offset is clamped.
// Pure; any thread.

#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace vorn::SelectionMap {

qsizetype visibleOffset(const QString& raw, const QString& visibleText, qsizetype rawOffset,
                        const std::optional<std::vector<bool>>& hidden = std::nullopt);

// With preferAfterClosingSyntax the result moves past a run of "*", "_", "`"
// and "~" that follows it (closing delimiters at the end of the visible text).
qsizetype rawOffset(const QString& raw, const QString& visibleText, qsizetype visibleOffset,
                    bool preferAfterClosingSyntax,
                    const std::optional<std::vector<bool>>& hidden = std::nullopt);

// One walk for many offsets; ascending input gives what visibleOffset gives
// for each. An offset below one already reached gets the count reached.
QList<qsizetype> visibleOffsets(const QString& raw, const QString& visibleText,
                                const QList<qsizetype>& sortedRawOffsets,
                                const std::optional<std::vector<bool>>& hidden = std::nullopt);

} // namespace vorn::SelectionMap
