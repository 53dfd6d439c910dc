#include "VornCore/Editor/EditorTextMerge.h"

#include <algorithm>

namespace vorn::EditorTextMerge {

namespace {
QString slice(const QString& s, qsizetype from, qsizetype to) {
    from = std::clamp<qsizetype>(from, 0, s.size());
    to = std::clamp<qsizetype>(to, 0, s.size());
    return to > from ? s.mid(from, to - from) : QString();
}
} // namespace

std::pair<qsizetype, qsizetype> commonAffixes(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype p = 0;
    while (p < n && a[p] == b[p])
        ++p;
    if (p > 0 && a[p - 1].isHighSurrogate())
        --p;
    const qsizetype room = n - p;
    if (room <= 0)
        return {p, 0};
    qsizetype s = 0;
    while (s < room && a[a.size() - 1 - s] == b[b.size() - 1 - s])
        ++s;
    if (s > 0 && a[a.size() - s].isLowSurrogate())
        --s;
    return {p, s};
}

QString threeWayMerge(const QString& base, const QString& local, const QString& remote) {
    if (local == base)
        return remote;
    if (remote == base)
        return local;
    if (local == remote)
        return local;
    const auto [lp, ls] = commonAffixes(base, local);
    const auto [rp, rs] = commonAffixes(base, remote);
    const qsizetype le = base.size() - ls;
    const qsizetype re = base.size() - rs;
    const QString lm = slice(local, lp, local.size() - ls);
    const QString rm = slice(remote, rp, remote.size() - rs);
    if (rp >= le)
        return slice(base, 0, lp) + lm + slice(base, le, rp) + rm + slice(base, re, base.size());
    if (lp >= re)
        return slice(base, 0, rp) + rm + slice(base, re, lp) + lm + slice(base, le, base.size());
    return slice(base, 0, std::min(lp, rp)) + rm + lm +
           slice(base, base.size() - std::min(ls, rs), base.size());
}

qsizetype transformCaret(qsizetype caret, const QString& oldText, const QString& newText) {
    if (oldText == newText)
        return std::clamp<qsizetype>(caret, 0, newText.size());
    const auto [p, s] = commonAffixes(oldText, newText);
    const qsizetype oldEnd = oldText.size() - s;
    if (caret <= p)
        return caret;
    if (caret >= oldEnd)
        return caret + newText.size() - oldText.size();
    return newText.size() - s;
}

} // namespace vorn::EditorTextMerge
