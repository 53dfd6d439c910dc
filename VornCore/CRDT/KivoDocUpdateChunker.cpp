#include "VornCore/CRDT/KivoDocUpdateChunker.h"

namespace vorn::KivoUpdateChunker {

namespace {

std::vector<IdSpan> chunkerSpansOf(const std::vector<kivo::ffi::IdSpan>& engineSpans) {
    std::vector<IdSpan> spans;
    spans.reserve(engineSpans.size());
    for (const auto& s : engineSpans)
        spans.push_back({s.peer, {s.counter.start, s.counter.end}});
    return nonEmptySpans(spans);
}

kivo::ffi::Result<std::vector<UpdateBytes>>
chunkerEmit(const kivo::ffi::KivoDoc& doc, const std::vector<IdSpan>& spans, std::int64_t maxBytes) {
    return emitPieces(spans, maxBytes, [&](const std::vector<IdSpan>& list) {
        std::vector<kivo::ffi::IdSpan> engineSpans;
        engineSpans.reserve(list.size());
        for (const auto& s : list)
            engineSpans.emplace_back(s.peer, s.counter.start, s.counter.end);
        return doc.export_updates_in_range(engineSpans);
    });
}

} // namespace

kivo::ffi::Result<std::vector<UpdateBytes>> chunkedUpdates(const kivo::ffi::KivoDoc& doc,
                                                           const kivo::ffi::VersionVector& from,
                                                           const kivo::ffi::VersionVector& to,
                                                           std::int64_t maxBytes) {
    const std::vector<IdSpan> spans = chunkerSpansOf(from.get_missing_span(to));
    if (spans.empty())
        return std::vector<UpdateBytes>{};
    return chunkerEmit(doc, spans, maxBytes);
}

kivo::ffi::Result<std::vector<UpdateBytes>> chunkSelfContainedUpdate(std::span<const std::uint8_t> update,
                                                                     std::int64_t maxBytes) {
    const UpdateBytes whole(update.begin(), update.end());
    return cutStoredUpdate(whole, maxBytes,
                           [](const UpdateBytes& bytes, std::int64_t limit)
                               -> kivo::ffi::Result<std::optional<std::vector<UpdateBytes>>> {
                               const kivo::ffi::KivoDoc fresh;
                               auto status = fresh.import(bytes);
                               if (!status)
                                   return std::unexpected(std::move(status).error());
                               if (status->pending && !status->pending->empty())
                                   return std::optional<std::vector<UpdateBytes>>();
                               auto vv = fresh.state_vv();
                               if (!vv)
                                   return std::unexpected(std::move(vv).error());
                               const std::vector<IdSpan> spans =
                                   chunkerSpansOf(kivo::ffi::VersionVector().get_missing_span(**vv));
                               if (spans.empty())
                                   return std::optional<std::vector<UpdateBytes>>(std::vector<UpdateBytes>{});
                               auto pieces = chunkerEmit(fresh, spans, limit);
                               if (!pieces)
                                   return std::unexpected(std::move(pieces).error());
                               return std::optional<std::vector<UpdateBytes>>(std::move(*pieces));
                           });
}

} // namespace vorn::KivoUpdateChunker
