#pragma once

// Cutting the changes between two versions of a document into several
// engine updates that each stay under the size cap of one sync frame, and
// together carry the same operations.
//
// The changes are a list of operation-id spans (a peer and a counter range
// [start, end)); only spans with start < end take part. The cutter never
// looks inside an update: sizes are learnt by exporting the spans, and a list
// too large is split by operation count and each half exported again:
//
//   emit(spans):
//     bytes = export(spans)                  an error ends everything
//     n     = the number of operations in spans
//     if size(bytes) > limit and n > 1:      halve at n / 2 operations,
//         emit(first half); emit(second half)   dropping bytes
//     else if bytes is not empty:            append bytes to the pieces
//
// So pieces come in span order, first half before second half at every
// level; a piece is over the limit only when it holds one operation whose
// export alone is larger. The recursion is at most about log2(n) + 1 deep.
// The limit is the caller's maxBytes raised to 1 when below 1.
//
// Stateless and synchronous. The exporter is called on the caller's thread,
// one call at a time; the document behind it must not change during the run.

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace vorn::KivoUpdateChunker {

// The cap of one outgoing update: 768 KiB (0xC0000), what the sync server
// takes in one frame with room for the envelope and its Base64 growth.
inline constexpr std::int64_t maxOutgoingUpdateBytes = 786432;

struct CounterSpan {
    std::int32_t start = 0;
    std::int32_t end = 0; // exclusive
    friend bool operator==(const CounterSpan&, const CounterSpan&) = default;
};

struct IdSpan {
    std::uint64_t peer = 0;
    CounterSpan counter;

    // end - start operations; 0 for an empty or reversed span.
    std::int64_t length() const {
        return counter.end > counter.start ? std::int64_t{counter.end} - counter.start : 0;
    }
    friend bool operator==(const IdSpan&, const IdSpan&) = default;
};

// The spans with start < end, in their order.
std::vector<IdSpan> nonEmptySpans(const std::vector<IdSpan>& spans);
std::int64_t operationCount(const std::vector<IdSpan>& spans);

// The first `quota` operations of the list and the rest. Whole spans go to
// the first list while they fit; the span that does not is cut at the quota.
std::pair<std::vector<IdSpan>, std::vector<IdSpan>> splitSpans(const std::vector<IdSpan>& spans,
                                                               std::int64_t quota);

// The emit step over non-empty spans. `exportSpans` maps a span list to
// std::expected<Bytes, E> for any byte string type with size(); its error
// is passed on unchanged and no partial list is returned.
template <class Export>
auto emitPieces(const std::vector<IdSpan>& spans, std::int64_t maxBytes, Export&& exportSpans)
    -> std::expected<std::vector<typename decltype(exportSpans(spans))::value_type>,
                     typename decltype(exportSpans(spans))::error_type> {
    using Result = std::remove_cvref_t<decltype(exportSpans(spans))>;
    using Bytes = typename Result::value_type;
    const std::int64_t limit = maxBytes < 1 ? 1 : maxBytes;
    std::vector<Bytes> pieces;
    auto emitStep = [&](auto& self,
                        const std::vector<IdSpan>& list) -> std::expected<void, typename Result::error_type> {
        Result bytes = exportSpans(list);
        if (!bytes)
            return std::unexpected(std::move(bytes).error());
        const std::int64_t n = operationCount(list);
        if (static_cast<std::int64_t>(bytes->size()) > limit && n > 1) {
            auto [first, second] = splitSpans(list, n / 2);
            bytes = Result(); // the parent's export is not kept while the halves run
            if (auto r = self(self, first); !r)
                return r;
            return self(self, second);
        }
        if (bytes->size() > 0)
            pieces.push_back(std::move(*bytes));
        return {};
    };
    if (auto r = emitStep(emitStep, spans); !r)
        return std::unexpected(std::move(r).error());
    return pieces;
}

// The byte-level frame of cutting one stored, self-contained update:
//   - an update of at most maxBytes bytes (the empty one too) comes back as
//     the only piece, without looking inside it;
//   - otherwise `cutFresh(update, limit)` imports it into a fresh document
//     and runs emitPieces over all its operations. It answers
//     std::expected<std::optional<std::vector<Bytes>>, E>: no value when the
//     update is not self-contained (the fresh document reports pending
//     ranges), or the pieces; its error is passed on unchanged;
//   - an update that is not self-contained, or that yields no pieces, comes
//     back whole, even when it is over the cap.
template <class Bytes, class CutFresh>
auto cutStoredUpdate(const Bytes& update, std::int64_t maxBytes, CutFresh&& cutFresh)
    -> std::expected<std::vector<Bytes>,
                     typename std::remove_cvref_t<decltype(cutFresh(update, maxBytes))>::error_type> {
    if (static_cast<std::int64_t>(update.size()) <= maxBytes)
        return std::vector<Bytes>{update};
    auto pieces = cutFresh(update, maxBytes < 1 ? std::int64_t{1} : maxBytes);
    if (!pieces)
        return std::unexpected(std::move(pieces).error());
    if (!*pieces || (*pieces)->empty())
        return std::vector<Bytes>{update};
    return std::move(**pieces);
}

std::ostream& operator<<(std::ostream& os, const IdSpan& span);

} // namespace vorn::KivoUpdateChunker
