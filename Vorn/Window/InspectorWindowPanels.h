#pragma once

// Plugs the inspectors and pickers into the window's panel seams
// (WindowPanels.h): the appearance picker, the subcanvas picker, the link and
// line style editor and the diagram-primitive inspector. Each factory builds
// the panel from the window's inputs and hands the panel's callbacks straight
// to the window's; `update` gives a shown panel the model's new value of the
// same item. The pickers and the inspector's swatches use the application's
// preferences store; the subcanvas picker lists the open Vault's canvas
// storage. The other slots of `panels` are kept. GUI thread only.

#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Window/WindowPanels.h"

class QSettings;

namespace vorn {

class VaultManager;

// `preferences`, `vault` and `theme` outlive every panel built.
WindowPanels withInspectorPanels(WindowPanels panels, QSettings& preferences, const VaultManager& vault,
                                 ThemeManager& theme);
// With the application's preferences, its Vault manager and theme.
WindowPanels withInspectorPanels(WindowPanels panels);

} // namespace vorn
