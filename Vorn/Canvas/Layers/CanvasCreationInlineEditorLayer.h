#pragma once

// The inline name editor of a node or region being created: while the
// creation session holds a draft, the layer covers the canvas, draws the
// draft's outline where the object will appear (CanvasCreationDraftShape)
// and puts a focused one-line name field on it (CanvasCreationTitleField).
// Every edit writes the draft's title; Return, Escape, losing focus or a
// click on the layer's background ends the draft through the session
// (returnKey, escape, clickAway), which decides what is created. A failed
// creation shows the error toast "Cannot create: " and the reason for 3 s
// and leaves the draft (and the typed name) in place.
//
// Without a draft the layer is hidden and takes no input. A child widget of
// the canvas area the window places over the surface (z-index 90), sized to
// that area. GUI thread only.

#include "Vorn/Canvas/CanvasCreationSession.h"
#include "VornCore/Base/Geometry.h"
#include "VornCore/Canvas/Input/CanvasInputState.h"

#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <QPointer>
#include <QRectF>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

namespace vorn {

class CanvasState;
class ThemeManager;
class ToastManager;
class ViewportState;
struct ThemeProtocol;

// The outline of a draft: a continuous rounded rectangle (radius 18 z for a
// node, 12 z for a region) filled and then outlined max(2 z, 2) wide, in
// nodeBgColor / nodeSelectedBorderColor for a node and the region tint at
// 0.06 / 0.9 for a region.
struct CanvasCreationDraftShape {
    RectangleCreationKind kind = RectangleCreationKind::node;
    double zoomScale = 1;

    void paint(QPainter& painter, const QRectF& frame, const ThemeProtocol& theme) const;
    // The colour a new group shape gets: its default colour, else brandAccent.
    static QColor regionTint(const ThemeProtocol& theme);
};

// The name field: borderless on a clear background, focused once it is on
// screen (retrying on layout until focus is granted), with the placeholder
// "Node name" or "Region name" at 0.45 of the text colour.
class CanvasCreationTitleField final : public QLineEdit {
    Q_OBJECT
public:
    explicit CanvasCreationTitleField(QWidget* parent = nullptr);

    bool didFocus() const { return didFocus_; }
    void configure(const QString& text, const QFont& font, const QColor& textColor, bool isNode,
                   bool isEnabled);

    std::function<void(const QString&)> onChange;
    // returnKey, clickAway or escape, after onChange with the final text.
    std::function<void(CanvasCreationSession::FinishAction)> onFinish;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void takeFocusOnce();

    bool didFocus_ = false;
    bool finished_ = false;
};

class CanvasCreationInlineEditorLayer final : public QWidget {
    Q_OBJECT
public:
    // All four objects must outlive the layer.
    CanvasCreationInlineEditorLayer(CanvasCreationSession& session, CanvasState& canvasState,
                                    ThemeManager& themeManager, ToastManager& toastManager,
                                    QWidget* parent = nullptr);

    // The field's rectangle in layer coordinates for a draft's view rectangle,
    // the layer's size and the field's line height.
    static QRectF fieldFrame(const QRectF& draftRect, const QSizeF& layerSize, double zoomScale,
                             RectangleCreationKind kind, double lineHeight);
    // The field's font for a kind at a zoom, in view points.
    static QFont fieldFont(RectangleCreationKind kind, double zoomScale);

    CanvasCreationTitleField* titleField() const { return field_; }

    void paint(QPainter& painter) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    void finish(CanvasCreationSession::FinishAction action);
    QCoro::Task<> runFinish(CanvasCreationSession::FinishAction action);
    QRectF draftViewRect() const;

    CanvasCreationSession& session_;
    CanvasState& canvasState_;
    ThemeManager& themeManager_;
    ToastManager& toastManager_;
    QPointer<CanvasCreationTitleField> field_;
    QUuid fieldDraftID_;
};

} // namespace vorn
