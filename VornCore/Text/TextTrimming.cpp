#include "VornCore/Text/TextTrimming.h"

namespace vorn::text {

bool isSpaceOrTab(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

bool isLineTerminator(QChar c) {
    switch (c.unicode()) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

namespace {
template <class Pred>
QString trimming(const QString& s, Pred pred) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && pred(s[begin]))
        ++begin;
    while (end > begin && pred(s[end - 1]))
        --end;
    return s.mid(begin, end - begin);
}
} // namespace

QString trimmingSpacesAndTabs(const QString& s) {
    return trimming(s, isSpaceOrTab);
}

QString trimmingWhitespaceAndNewlines(const QString& s) {
    return trimming(s, [](QChar c) { return c.isSpace() || isLineTerminator(c); });
}

QString trimmingSpacesTabsAndLineBreaks(const QString& s) {
    return trimming(s, [](QChar c) { return isSpaceOrTab(c) || isLineTerminator(c); });
}

QString trimmingLineBreaks(const QString& s) {
    return trimming(s, isLineTerminator);
}

} // namespace vorn::text
