#pragma once

// The inline look of a one-line text field inside kit components: a rounded
// field on the node surface with a hairline border that turns to the accent
// while the field has focus. Recoloured whenever the theme changes.

#include "Vorn/Theme/ThemeManager.h"

#include <QLineEdit>

namespace vorn {

void applyVornInlineField(QLineEdit& field, ThemeManager& theme);

} // namespace vorn
