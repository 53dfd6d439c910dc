#pragma once
// The events a document hands to its subscribers: per batch of applied
// changes, the diff of every changed container with its path from a root.

#include "kivo-common/container_id.h"
#include "kivo-common/container_idx.h"
#include "kivo-common/internal_string.h"
#include "kivo-internal/event/diff.h"
#include "kivo-internal/event/event_index.h"
#include "kivo-internal/oplog/frontiers.h"

#include <utility>
#include <vector>

namespace kivo {

using event::EventTriggerKind;

// From a root (its id with Key(root name)) down to the container.
using ContainerPath = std::vector<std::pair<ContainerID, event::Index>>;

struct ContainerDiffEvent {
    ContainerID id;
    ContainerIdx idx;
    ContainerPath path;
    Diff diff;
};

struct DocDiff {
    Frontiers from;
    Frontiers to;
    InternalString origin;
    EventTriggerKind by = EventTriggerKind::Local;
    std::vector<ContainerDiffEvent> diffs;
};

} // namespace kivo
