#pragma once

// The text form that the browser's search compares: canonical decomposition
// (NFD), combining marks dropped, then Unicode case folding. "Café" and
// "cafe" fold to the same text, so a plain `contains` on folded texts is the
// case- and diacritic-insensitive containment test. Any thread.

#include <QString>

namespace vorn {

QString foldedForSearch(const QString& text);

// Whether `folded` (a folded text) contains `foldedNeedle` (a folded text).
// An empty needle is contained in everything.
inline bool foldedContains(const QString& folded, const QString& foldedNeedle) {
    return folded.contains(foldedNeedle);
}

} // namespace vorn
