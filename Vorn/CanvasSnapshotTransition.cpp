#include "Vorn/CanvasSnapshotTransition.h"
#include "Vorn/InstalledService.h"

namespace vorn {

CanvasSnapshotTransition& CanvasSnapshotTransition::shared() {
    return InstalledService<CanvasSnapshotTransition>::get();
}

void CanvasSnapshotTransition::setShared(CanvasSnapshotTransition* transition) {
    InstalledService<CanvasSnapshotTransition>::install(transition);
}

} // namespace vorn
