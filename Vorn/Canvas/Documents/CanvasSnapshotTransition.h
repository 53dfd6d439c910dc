#pragma once

// The canvas-switch transition of the window: `begin` lays a picture of the
// canvas over it before a canvas switch (the canvas view installs the
// pending snapshot afterwards), `end` removes the overlay, at once or after
// a fade. The process-wide transition is a default that does nothing until
// the window installs its own with `setShared` (kept alive by the caller;
// nullptr restores the default). GUI thread only.

#include "Vorn/Vault/Services/CanvasDocuments/LoadedCanvasSnapshot.h"

namespace vorn {

class CanvasSnapshotTransition {
public:
    virtual ~CanvasSnapshotTransition() = default;

    virtual void begin(const LoadedCanvasSnapshot& snapshot) { (void)snapshot; }
    virtual void end(bool animated) { (void)animated; }

    static CanvasSnapshotTransition& shared();
    static void setShared(CanvasSnapshotTransition* transition);
};

} // namespace vorn
