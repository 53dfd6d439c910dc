#pragma once

// Where the user was looking on one canvas, remembered per Vault outside the
// canvas documents, and the remembered last opened canvas.
//
// A view point is the world point times the zoom plus the pan offset. A
// snapshot taken while the view size was known keeps the world point at the
// centre of the view (so it restores correctly into a view of another size);
// otherwise it keeps the raw pan offset.
//
// JSON (one object, compact):
//   "zoomScale"   number, required (the zoom as the viewport held it, not limited)
//   "centerWorld" [x, y], only when set
//   "panWidth", "panHeight"  numbers, only when centerWorld is not set
//
// User defaults (QSettings; H = vaultPathHash of the Vault root, R = the
// canvas's vault-relative path, "Canvases/..." inside the canvas storage):
//   "vorn.canvasViewport.v1." + H + "." + R      the snapshot's JSON bytes
//   "vorn.lastOpenedCanvasRelativePath.v1." + H  R of the last opened canvas
// Entries are never deleted; an empty R is never stored.
//
// Values and free functions; the store functions are GUI-thread only like
// the settings object they are given.

#include "VornCore/Base/Geometry.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QUrl>
#include <iosfwd>
#include <optional>

namespace vorn {

struct CanvasViewportSnapshot {
    double zoomScale = 1;
    std::optional<Point> centerWorld;
    std::optional<double> panWidth;
    std::optional<double> panHeight;

    CanvasViewportSnapshot() = default;
    CanvasViewportSnapshot(double zoomScale, std::optional<Point> centerWorld, std::optional<double> panWidth,
                           std::optional<double> panHeight)
        : zoomScale(zoomScale), centerWorld(centerWorld), panWidth(panWidth), panHeight(panHeight) {}
    // From a live viewport: the centre world point when both sides of the
    // view are > 0 (computed with the zoom limited to ZoomLimits), else the pan.
    CanvasViewportSnapshot(double zoomScale, Size panOffset, Size viewportSize);

    // The pan offset that puts the snapshot's view into a view of this size.
    // Without a centre point the stored pan, NaN for a missing component.
    Size panOffset(Size forViewportSize) const;

    // Compact JSON bytes as described above; nothing for a non-finite number.
    std::optional<QByteArray> encoded() const;
    // Nothing for bytes that are not such an object or lack "zoomScale".
    static std::optional<CanvasViewportSnapshot> decode(const QByteArray& bytes);

    friend bool operator==(const CanvasViewportSnapshot&, const CanvasViewportSnapshot&) = default;
};

std::ostream& operator<<(std::ostream& os, const CanvasViewportSnapshot& snapshot);

inline constexpr const char* canvasViewportKeyPrefix = "vorn.canvasViewport.v1.";
inline constexpr const char* lastOpenedCanvasKeyPrefix = "vorn.lastOpenedCanvasRelativePath.v1.";

QString canvasViewportKey(const QString& relativePath, const QUrl& vaultRoot);
QString lastOpenedCanvasKey(const QUrl& vaultRoot);

void storeViewportSnapshot(QSettings& defaults, const CanvasViewportSnapshot& snapshot,
                           const QString& relativePath, const QUrl& vaultRoot);
std::optional<CanvasViewportSnapshot> loadViewportSnapshot(QSettings& defaults, const QString& relativePath,
                                                           const QUrl& vaultRoot);
void storeLastOpenedCanvasRelativePath(QSettings& defaults, const QString& relativePath,
                                       const QUrl& vaultRoot);

} // namespace vorn
