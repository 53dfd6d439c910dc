#include "VornCore/CRDT/CanvasStrokeOrderEdit.h"

#include <QHash>
#include <algorithm>

namespace vorn::CanvasStrokeOrderEdit {

namespace {

using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;
using Symbols = std::vector<int>;

// Ids become small integers so that the inner loops compare ints.
std::pair<Symbols, Symbols> strokeOrderSymbols(const std::vector<QString>& current,
                                               const std::vector<QString>& desired) {
    QHash<QString, int> ids;
    ids.reserve(static_cast<qsizetype>(current.size() + desired.size()));
    auto symbolsOf = [&](const std::vector<QString>& texts) {
        Symbols out;
        out.reserve(texts.size());
        for (const QString& t : texts) {
            auto it = ids.constFind(t);
            if (it == ids.constEnd())
                it = ids.insert(t, static_cast<int>(ids.size()));
            out.push_back(*it);
        }
        return out;
    };
    Symbols a = symbolsOf(current);
    Symbols b = symbolsOf(desired);
    return {std::move(a), std::move(b)};
}

Pairs strokeOrderTablePairs(const Symbols& a, const Symbols& b) {
    const std::size_t m = a.size();
    const std::size_t n = b.size();
    Pairs pairs;
    if (m == 0 || n == 0)
        return pairs;
    const std::size_t w = n + 1;
    std::vector<std::int32_t> L((m + 1) * w, 0);
    for (std::size_t i = 1; i <= m; ++i)
        for (std::size_t j = 1; j <= n; ++j)
            L[i * w + j] = a[i - 1] == b[j - 1] ? L[(i - 1) * w + j - 1] + 1
                                                : std::max(L[(i - 1) * w + j], L[i * w + j - 1]);
    std::size_t i = m;
    std::size_t j = n;
    while (i > 0 && j > 0) {
        if (a[i - 1] == b[j - 1]) {
            pairs.emplace_back(i - 1, j - 1);
            --i;
            --j;
        } else if (L[(i - 1) * w + j] >= L[i * w + j - 1]) {
            --i;
        } else {
            --j;
        }
    }
    std::reverse(pairs.begin(), pairs.end());
    return pairs;
}

// LCS lengths of a[aLo, aHi) against every prefix b[bLo, bLo + k), k = 0...
std::vector<std::int32_t> strokeOrderForwardRow(const Symbols& a, std::size_t aLo, std::size_t aHi,
                                                const Symbols& b, std::size_t bLo, std::size_t bHi) {
    const std::size_t n = bHi - bLo;
    std::vector<std::int32_t> row(n + 1, 0);
    std::vector<std::int32_t> next(n + 1, 0);
    for (std::size_t i = aLo; i < aHi; ++i) {
        next[0] = 0;
        for (std::size_t k = 1; k <= n; ++k)
            next[k] = a[i] == b[bLo + k - 1] ? row[k - 1] + 1 : std::max(row[k], next[k - 1]);
        row.swap(next);
    }
    return row;
}

// LCS lengths of a[aLo, aHi) against every suffix b[bLo + k, bHi), k = 0...
std::vector<std::int32_t> strokeOrderBackwardRow(const Symbols& a, std::size_t aLo, std::size_t aHi,
                                                 const Symbols& b, std::size_t bLo, std::size_t bHi) {
    const std::size_t n = bHi - bLo;
    std::vector<std::int32_t> row(n + 1, 0);
    std::vector<std::int32_t> next(n + 1, 0);
    for (std::size_t i = aHi; i-- > aLo;) {
        next[n] = 0;
        for (std::size_t k = n; k-- > 0;)
            next[k] = a[i] == b[bLo + k] ? row[k + 1] + 1 : std::max(row[k], next[k + 1]);
        row.swap(next);
    }
    return row;
}

void strokeOrderHirschberg(const Symbols& a, std::size_t aLo, std::size_t aHi, const Symbols& b,
                           std::size_t bLo, std::size_t bHi, Pairs& out) {
    if (aLo >= aHi || bLo >= bHi)
        return;
    if (aHi - aLo == 1) {
        for (std::size_t j = bLo; j < bHi; ++j) {
            if (b[j] == a[aLo]) {
                out.emplace_back(aLo, j);
                return;
            }
        }
        return;
    }
    const std::size_t mid = aLo + (aHi - aLo) / 2;
    const auto front = strokeOrderForwardRow(a, aLo, mid, b, bLo, bHi);
    const auto back = strokeOrderBackwardRow(a, mid, aHi, b, bLo, bHi);
    std::size_t split = 0;
    std::int32_t best = -1;
    for (std::size_t k = 0; k < front.size(); ++k) {
        if (front[k] + back[k] > best) {
            best = front[k] + back[k];
            split = k;
        }
    }
    strokeOrderHirschberg(a, aLo, mid, b, bLo, bLo + split, out);
    strokeOrderHirschberg(a, mid, aHi, b, bLo + split, bHi, out);
}

Pairs strokeOrderLinearPairs(const Symbols& a, const Symbols& b) {
    Pairs pairs;
    std::size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) {
        pairs.emplace_back(prefix, prefix);
        ++prefix;
    }
    std::size_t suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    strokeOrderHirschberg(a, prefix, a.size() - suffix, b, prefix, b.size() - suffix, pairs);
    for (std::size_t k = suffix; k-- > 0;)
        pairs.emplace_back(a.size() - 1 - k, b.size() - 1 - k);
    return pairs;
}

} // namespace

Pairs commonPairs(const std::vector<QString>& current, const std::vector<QString>& desired,
                  std::int64_t maxTableCells) {
    const auto [a, b] = strokeOrderSymbols(current, desired);
    const double cells = double(a.size() + 1) * double(b.size() + 1);
    if (cells <= double(maxTableCells))
        return strokeOrderTablePairs(a, b);
    return strokeOrderLinearPairs(a, b);
}

} // namespace vorn::CanvasStrokeOrderEdit
