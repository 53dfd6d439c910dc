#include "VornCore/CRDT/KivoUpdateChunker.h"

#include <ostream>

namespace vorn::KivoUpdateChunker {

std::vector<IdSpan> nonEmptySpans(const std::vector<IdSpan>& spans) {
    std::vector<IdSpan> out;
    out.reserve(spans.size());
    for (const IdSpan& s : spans) {
        if (s.counter.start < s.counter.end)
            out.push_back(s);
    }
    return out;
}

std::int64_t operationCount(const std::vector<IdSpan>& spans) {
    std::int64_t n = 0;
    for (const IdSpan& s : spans)
        n += s.length();
    return n;
}

std::pair<std::vector<IdSpan>, std::vector<IdSpan>> splitSpans(const std::vector<IdSpan>& spans,
                                                               std::int64_t quota) {
    std::pair<std::vector<IdSpan>, std::vector<IdSpan>> out;
    for (const IdSpan& s : spans) {
        const std::int64_t len = s.length();
        if (quota == 0) {
            out.second.push_back(s);
        } else if (len <= quota) {
            out.first.push_back(s);
            quota -= len;
        } else {
            const auto cut = static_cast<std::int32_t>(s.counter.start + quota);
            out.first.push_back({s.peer, {s.counter.start, cut}});
            out.second.push_back({s.peer, {cut, s.counter.end}});
            quota = 0;
        }
    }
    return out;
}

std::ostream& operator<<(std::ostream& os, const IdSpan& span) {
    return os << span.peer << '@' << span.counter.start << ".." << span.counter.end;
}

} // namespace vorn::KivoUpdateChunker
