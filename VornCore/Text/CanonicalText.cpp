#include "VornCore/Text/CanonicalText.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vorn::text {

namespace {
bool canonicalTextIsAscii(const QString& s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80; });
}
std::vector<std::pair<QString, QString>> canonicalTextEntries(const std::map<QString, QString>& map) {
    std::vector<std::pair<QString, QString>> out;
    out.reserve(map.size());
    for (const auto& [key, value] : map)
        out.emplace_back(key.normalized(QString::NormalizationForm_C), value);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}
} // namespace

bool canonicallyEqual(const QString& a, const QString& b) {
    if (a == b)
        return true;
    // ASCII is its own normal form: unequal ASCII texts stay unequal.
    if (canonicalTextIsAscii(a) && canonicalTextIsAscii(b))
        return false;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool canonicallyEqual(const QStringList& a, const QStringList& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!canonicallyEqual(a[i], b[i]))
            return false;
    }
    return true;
}

bool canonicallyEqual(const std::map<QString, QString>& a, const std::map<QString, QString>& b) {
    if (a.size() != b.size())
        return false;
    if (a == b)
        return true;
    const auto left = canonicalTextEntries(a);
    const auto right = canonicalTextEntries(b);
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (left[i].first != right[i].first || !canonicallyEqual(left[i].second, right[i].second))
            return false;
    }
    return true;
}

bool containsCanonically(const QStringList& list, const QString& text) {
    return std::any_of(list.begin(), list.end(), [&](const QString& e) { return canonicallyEqual(e, text); });
}

bool canonicalLess(const QString& a, const QString& b) {
    return a.normalized(QString::NormalizationForm_C).toUcs4() <
           b.normalized(QString::NormalizationForm_C).toUcs4();
}

QStringList sortedCanonically(QStringList list) {
    std::stable_sort(list.begin(), list.end(), canonicalLess);
    return list;
}

} // namespace vorn::text
