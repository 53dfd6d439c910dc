#pragma once

// What the canvas area shows while no canvas is open: the title "No Canvas
// open", a line of help and two buttons, "New Canvas" (a new canvas in a
// new tab) and "Open a Canvas" (the Vault browser on its canvases), centred
// in the part of the window the Vault sidebar leaves free. Colours come from
// the application palette. The dot grid behind it is the window's.
// GUI thread only.

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace vorn {

class ThemeManager;

class EmptyCanvasState final : public QWidget {
    Q_OBJECT

public:
    explicit EmptyCanvasState(ThemeManager& theme, QWidget* parent = nullptr);

    // The leading width the Vault sidebar takes (0 while it is hidden).
    void setLeadingInset(double inset);
    double leadingInset() const { return leadingInset_; }

    std::function<void()> onNewCanvas;
    std::function<void()> onOpenCanvas;

    QLabel* titleLabel() const { return title_; }
    QPushButton* newCanvasButton() const { return newCanvas_; }
    QPushButton* openCanvasButton() const { return openCanvas_; }
    // The message column's frame (parent coordinates of its children).
    QRect messageFrame() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyTheme();
    void layoutMessage();

    ThemeManager& theme_;
    double leadingInset_ = 0;
    QWidget* column_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* newCanvas_ = nullptr;
    QPushButton* openCanvas_ = nullptr;
};

} // namespace vorn
