#pragma once

// How much of a window's canvas its chrome covers, in view points: the top
// bar's height, the docked Vault sidebar's width (0 while hidden) and the
// docked note editor's width (0 while the editor floats or is closed).
//
// The window owns one and writes it as its top bar, sidebar and editor
// change; the canvas code that keeps content clear of the chrome (zooming
// about the visible centre, revealing a node, dismissing a floating editor)
// is handed it and reads it when it acts. A plain value: changes are silent.

namespace vorn {

struct CanvasWindowLayout {
    double topBarHeight = 0;
    double vaultSidebarWidth = 0;
    double dockedEditorWidth = 0;
};

} // namespace vorn
