#pragma once

// The update cutter (KivoUpdateChunker.h) over a live Kivo document: the
// spans come from version vectors and each list of spans is exported with
// the document's range export.
//
//   chunkedUpdates            the changes `to` has and `from` lacks, cut to
//                             pieces of at most maxBytes (a single operation
//                             larger than that is one piece of its own);
//                             empty when there is nothing to send
//   chunkSelfContainedUpdate  one stored update: whole when it fits (or when
//                             it is not self-contained, or yields no
//                             pieces), else imported into a fresh document
//                             and cut like the above
//
// Engine errors pass unchanged and no partial list is returned; callers then
// send the update uncut. The document must not change during a call.

#include "VornCore/CRDT/KivoUpdateChunker.h"

#include "VornCore/CRDT/KivoObjectAPI.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vorn::KivoUpdateChunker {

using UpdateBytes = std::vector<std::uint8_t>;

[[nodiscard]] kivo::ffi::Result<std::vector<UpdateBytes>> chunkedUpdates(const kivo::ffi::KivoDoc& doc,
                                                                         const kivo::ffi::VersionVector& from,
                                                                         const kivo::ffi::VersionVector& to,
                                                                         std::int64_t maxBytes);

[[nodiscard]] kivo::ffi::Result<std::vector<UpdateBytes>>
chunkSelfContainedUpdate(std::span<const std::uint8_t> update, std::int64_t maxBytes);

} // namespace vorn::KivoUpdateChunker
