#pragma once

// A range of UTF-16 positions in a QString: [location, location + length).

#include <QtGlobal>
#include <ostream>

namespace vorn {

struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }
    bool isEmpty() const { return length == 0; }
    bool contains(qsizetype position) const { return position >= location && position < end(); }
    // Both non-empty and sharing at least one position.
    bool overlaps(const TextRange& other) const {
        return length > 0 && other.length > 0 && location < other.end() && other.location < end();
    }

    friend bool operator==(const TextRange&, const TextRange&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const TextRange& r) {
    return os << '{' << r.location << ", " << r.length << '}';
}

} // namespace vorn
