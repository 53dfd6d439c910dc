#pragma once

// Substring tests for the parse's pre-checks, which run over every line and
// over whole notes. The needle is looked for by its first character, which
// the searched texts rarely hold, so most of the text is skipped by the
// vectorised character search instead of being compared at every position.

#include <QStringView>

namespace vorn::text {

// Whether text holds needle (an empty needle is held by every text).
inline bool holds(QStringView text, QStringView needle) {
    if (needle.isEmpty())
        return true;
    const QChar first = needle.front();
    for (qsizetype i = text.indexOf(first); i >= 0 && i + needle.size() <= text.size();
         i = text.indexOf(first, i + 1))
        if (text.mid(i, needle.size()) == needle)
            return true;
    return false;
}

} // namespace vorn::text
