#include "Vorn/CanvasSnapshotTransition.h"

namespace vorn {

namespace {
CanvasSnapshotTransition* installedTransition = nullptr;
} // namespace

CanvasSnapshotTransition& CanvasSnapshotTransition::shared() {
    static CanvasSnapshotTransition defaultTransition;
    return installedTransition ? *installedTransition : defaultTransition;
}

void CanvasSnapshotTransition::setShared(CanvasSnapshotTransition* transition) {
    installedTransition = transition;
}

} // namespace vorn
