#pragma once

// The serif face of node titles (and of text marks). Titles are bold serif:
// Source Serif 4 where it is installed or shipped next to the application,
// otherwise the system's bold serif, otherwise the bold system font.
//
// Sizes are world points. A QFont's point size depends on the device's
// resolution, so title text is measured on measurementDevice(), a 72-dpi
// device on which one point is one world point; drawing code scales from
// there. Qt 6.4 has no optical-size control, so the optical size is accepted
// and not applied (the static faces carry one optical size each).
//
// May be called from any thread once a QGuiApplication exists (fonts need
// one); the application fonts are registered once, on first use.

#include <QFont>
#include <QStringList>

class QPaintDevice;

namespace vorn::NodeTitleFont {

// The preferred face names, tried in order.
const QStringList& candidates();

QFont font(double size, double opticalSize);

// True when one of the candidates was found.
bool hasPreferredFace();

const QPaintDevice* measurementDevice();

} // namespace vorn::NodeTitleFont
