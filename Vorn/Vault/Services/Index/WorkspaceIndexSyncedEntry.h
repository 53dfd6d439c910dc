#pragma once

// One entry of the synced workspace-index document, as the workspace index
// is seeded from it: the CRDT side's payload type itself. Only `logicalId`,
// `canonicalPath` and `deleted` are read here.

#include "VornCore/CRDT/WorkspaceIndexPayload.h"
