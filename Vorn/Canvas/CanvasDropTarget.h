#pragma once

// Takes drags onto the canvas view: accepts a drag while a canvas is open
// and no loaded canvas is being installed and the drag carries an accepted
// type, moves the drop ghost under the pointer, and on a drop copies the
// drag's items, marks the ghost as landing and hands the loaded payload, the
// canvas path of the drop time and the world point to the canvas state's
// drop handler in a task of its own. Leaving or ending a drag hides the
// ghost unless a drop is landing.
//
// install() makes the drop target the view's event filter and lets the view
// accept drops. Holds the canvas state and the view weakly and does nothing
// without them. GUI thread only.

#include "Vorn/Canvas/Presentation/CanvasDropPayload.h"
#include "VornCore/Base/Geometry.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <optional>
#include <vector>

class QMimeData;
class QWidget;

namespace vorn {

class CanvasState;
class PostHogAnalyticsService;

class CanvasDropTarget final : public QObject {
    Q_OBJECT
public:
    // `analytics` counts the nodes dropped files make; it outlives the target.
    explicit CanvasDropTarget(PostHogAnalyticsService& analytics, QObject* parent = nullptr)
        : QObject(parent), analytics_(analytics) {}

    QPointer<CanvasState> canvasState;

    void install(QWidget& view);

    // Whether a drag with this data may be dropped now.
    bool canHandle(const QMimeData& mime) const;
    // The world point under a view location, by the canvas's zoom and pan.
    std::optional<Point> worldPoint(QPointF viewLocation) const;
    // Where dropped Vault entries may lie: the Vault and its canvas storage.
    std::vector<QUrl> entryRoots() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // A drop's handler finished (or found the canvas state gone).
    void dropHandled();

private:
    void performDrop(QPointF location, std::vector<CanvasDropItem> items);

    PostHogAnalyticsService& analytics_;
    QPointer<QWidget> view_;
};

} // namespace vorn
