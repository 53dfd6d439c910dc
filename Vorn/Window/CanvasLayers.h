#pragma once

// The canvas render layers of the application, plugged into their slots of
// the canvas surface (CanvasLayerInstallation.h). Called once at start-up,
// before the first root view is built: the root view installs the
// registered layers when it is constructed.
//
// Each painter layer object is owned by the painter layer the factory
// answers (so it lives exactly as long as the surface draws it); the
// child-widget layers are children of the canvas host. GUI thread only.

namespace vorn {

void registerStandardCanvasLayers();

} // namespace vorn
