#pragma once

// The window's canvas-switch cover: `begin` lays a still picture of the
// window's current contents over the whole window (sidebar and bars
// included) just before the new canvas is installed; `end` fades it out over
// 0.15 s (or removes it at once), and a 2.0 s safety timeout removes it
// without a fade when no end comes.
//
// The window covered is the anchor's window (`setHostView`, the lowest layer
// of the canvas stack), else the active window, else the first visible
// top-level widget. The picture takes no input: clicks reach the live views
// under it. One cover at most; `activeTargetID` names the loaded canvas it
// waits for, and a `begin` for that same target changes nothing.
//
// The window installs one instance as CanvasSnapshotTransition::shared() for
// as long as it lives. The picture is owned by the window it covers; the
// transition holds it weakly. GUI thread only.

#include "Vorn/Canvas/Documents/CanvasSnapshotTransition.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <chrono>
#include <optional>

class QLabel;
class QWidget;

namespace vorn {

class WindowSnapshotTransition final : public QObject, public CanvasSnapshotTransition {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds fadeDuration{150};
    static constexpr std::chrono::milliseconds safetyTimeout{2000};

    explicit WindowSnapshotTransition(QObject* parent = nullptr);
    ~WindowSnapshotTransition() override;

    void setHostView(QWidget* view) { hostView_ = view; }

    void begin(const LoadedCanvasSnapshot& snapshot) override;
    void begin(const QUuid& targetID);
    void end(bool animated) override;

    QWidget* snapshotView() const;
    const std::optional<QUuid>& activeTargetID() const { return activeTargetID_; }
    bool isSafetyTimeoutArmed() const { return safetyTimer_.isActive(); }
    // Runs the safety timeout now (tests).
    void fireSafetyTimeout();

private:
    QWidget* coveredWindow() const;
    void removeSnapshot();

    QPointer<QWidget> hostView_;
    QPointer<QLabel> snapshotView_;
    std::optional<QUuid> activeTargetID_;
    QTimer safetyTimer_;
};

} // namespace vorn
