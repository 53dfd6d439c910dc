#pragma once

// One entry of the synced workspace-index document, as the workspace index
// is seeded from it. The CRDT side's payload type of the same name and
// fields; only `logicalId`, `canonicalPath` and `deleted` are read here.

#include <QString>
#include <cstdint>

namespace vorn {

struct IndexEntryPayload {
    QString logicalId;     // the document's UUID text
    QString canonicalPath; // vault-relative
    QString title;
    bool deleted = false;
    std::int64_t lastUpdatedMs = 0;

    friend bool operator==(const IndexEntryPayload&, const IndexEntryPayload&) = default;
};

} // namespace vorn
