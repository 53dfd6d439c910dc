#pragma once

// The Vault coordinator as the canvas reaches it: it binds a window's canvas
// state (installing its tab controller's load and close closures) and closes
// the stand-alone note editor.
//
// `shared()` is the process-wide coordinator. Until the application installs
// its own it is a default that binds nothing and has no stand-alone editor
// to close. `setShared` installs one the caller keeps alive; nullptr
// restores the default. GUI thread only.

namespace vorn {

class CanvasState;

class VaultCoordinator {
public:
    virtual ~VaultCoordinator() = default;

    virtual void bindCanvasState(CanvasState& canvasState);
    virtual void closeStandaloneEditor();

    static VaultCoordinator& shared();
    static void setShared(VaultCoordinator* coordinator);
};

} // namespace vorn
