#include "Vorn/Canvas/Documents/CanvasSnapshotTransition.h"
#include "Vorn/Platform/InstalledService.h"

namespace vorn {

CanvasSnapshotTransition& CanvasSnapshotTransition::shared() {
    return InstalledService<CanvasSnapshotTransition>::get();
}

void CanvasSnapshotTransition::setShared(CanvasSnapshotTransition* transition) {
    InstalledService<CanvasSnapshotTransition>::install(transition);
}

} // namespace vorn
