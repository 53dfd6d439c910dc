#pragma once

// The layer of excerpt placement mode: while a passage chosen in the note
// editor waits to be placed, a clear layer over the canvas area takes the
// next click (reported in its own coordinates through `onPlace`) and shows
// the prompt "Click or tap to place excerpt" with a "Cancel" button, 16
// points below the top bar. The layers stacked above it keep their own
// input. GUI thread only.

#include "VornCore/Base/Geometry.h"

#include <QWidget>
#include <functional>

class QPushButton;

namespace vorn {

class ThemeManager;

class ExcerptPlacementLayer final : public QWidget {
    Q_OBJECT

public:
    explicit ExcerptPlacementLayer(ThemeManager& theme, QWidget* parent = nullptr);

    void setTopBarHeight(double height);
    std::function<void(Point)> onPlace;
    std::function<void()> onCancel;

    QWidget* prompt() const { return prompt_; }
    QPushButton* cancelButton() const { return cancel_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPrompt();

    ThemeManager& theme_;
    double topBarHeight_ = 0;
    QWidget* prompt_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace vorn
