#pragma once

// Text comparison of the synced payloads: two texts are the same when they
// are canonically equivalent (they differ at most in Unicode normalisation),
// and texts sort by the scalar values of their NFC forms (not by UTF-16 code
// units, which put supplementary characters before U+E000..U+FFFF). Pure;
// any thread.

#include <QString>
#include <QStringList>
#include <map>

namespace vorn::text {

[[nodiscard]] bool canonicallyEqual(const QString& a, const QString& b);
// Lists of the same length whose elements are pairwise canonically equal.
[[nodiscard]] bool canonicallyEqual(const QStringList& a, const QStringList& b);
// Maps with the same entries, keys and values compared canonically.
[[nodiscard]] bool canonicallyEqual(const std::map<QString, QString>& a, const std::map<QString, QString>& b);
// Whether `list` holds a text canonically equal to `text`.
[[nodiscard]] bool containsCanonically(const QStringList& list, const QString& text);
// The NFC forms compared by Unicode scalar values.
[[nodiscard]] bool canonicalLess(const QString& a, const QString& b);
// Sorted ascending by canonicalLess.
[[nodiscard]] QStringList sortedCanonically(QStringList list);

} // namespace vorn::text
