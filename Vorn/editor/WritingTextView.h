#pragma once

// A text view that shows a canvas mark's text sharply at any canvas zoom.
// The writing layer shows the view (or a picture of it) scaled by the canvas
// zoom; `contentScale()` is the scale the text must be rendered at for that:
// max(rasterizationZoom, 1) × the screen's device pixel ratio, so the text
// is never drawn below the screen's own scale. Every layout pass hands the
// scale to the viewport and its children (`applyContentScale`), and
// `renderedImage()` renders the view at it. GUI thread only.

#include <QImage>
#include <QTextEdit>

namespace vorn {

class WritingTextView : public QTextEdit {
    Q_OBJECT
public:
    explicit WritingTextView(QWidget* parent = nullptr);

    double rasterizationZoom() const { return rasterizationZoom_; }
    // A different value (or NaN) asks for a new layout pass.
    void setRasterizationZoom(double zoom);
    // The scale of the last layout pass.
    double contentScale() const;
    // Sets the scale on `view` and every widget below it when it differs
    // (or either is NaN), and asks each for a redraw.
    static void applyContentScale(double scale, QWidget* view);
    static double contentScaleOf(const QWidget* view);
    // The view as the canvas shows it: rendered at the content scale.
    QImage renderedImage();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // After the inherited layout: the content scale for the zoom.
    virtual void layoutSubviews();

private:
    double rasterizationZoom_ = 1;
};

} // namespace vorn
