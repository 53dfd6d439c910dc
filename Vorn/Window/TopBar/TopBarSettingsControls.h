#pragma once

// The two settings controls at the trailing end of the window top bar, in
// their least form until the settings and sync status views exist: the sync
// status glyph (a cloud that opens settings when clicked; it shows no status
// yet) and the settings button (a gear that sets the presentation flag).
// Both are top-bar symbol buttons coloured by the bar. GUI thread only.

#include <functional>

class QWidget;

namespace vorn {

class TopBarIconButton;

TopBarIconButton* makeSyncStatusGlyph(std::function<void()> openSettings, QWidget* parent);
TopBarIconButton* makeAppSettingsToolbarButton(std::function<void()> presentSettings, QWidget* parent);

} // namespace vorn
