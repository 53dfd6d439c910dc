#pragma once

// One tab of the top bar's tab strip: the canvas title (or the inline rename
// field while the tab is being renamed) and a close button, filling the
// bar's height. The selected tab is filled with the canvas colour and has a
// 2-point accent line along its top edge; a hovered tab gets a faint fill.
// While the tab is dragged its leading edge shows the accent drop indicator.
//
// A click on the title selects the tab, a double click starts its rename; a
// drag that leaves the press by the platform's drag distance starts a tab
// drag; the tab takes drops of tab drags only (CanvasTabDropDelegate). What
// the tab does is its strip's (CanvasTabStripView); the item only reports.
// GUI thread only.

#include <QLineEdit>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class QMimeData;

namespace vorn {

class TopBarIconButton;
struct ThemeProtocol;

// The rename field: Escape cancels (and counts as handled), Return commits.
class CanvasTabNameField final : public QLineEdit {
    Q_OBJECT

public:
    explicit CanvasTabNameField(QWidget* parent = nullptr);
    std::function<void()> onCancel;
    std::function<void()> onFocusLost;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

class CanvasTabItem final : public QWidget {
    Q_OBJECT

public:
    static constexpr double leadingPadding = 14;
    static constexpr double trailingPadding = 6;
    static constexpr double titleSpacing = 6;
    static constexpr double closeFrame = 28;
    static constexpr double closeGlyph = 13;
    static constexpr double minimumWidth = 110;
    static constexpr double renameFieldMinimumWidth = 140;
    static constexpr int titlePixelSize = 17;

    CanvasTabItem(const QUuid& tabID, QWidget* parent = nullptr);

    const QUuid& tabID() const { return tabID_; }
    TopBarIconButton* closeButton() const { return closeButton_; }
    // The rename field while the tab is being renamed, else null.
    CanvasTabNameField* nameField() const { return nameField_; }
    const QString& title() const { return title_; }
    bool isSelected() const { return selected_; }
    bool isHovered() const { return hovered_; }

    // Shows the tab's current state; builds or drops the rename field.
    void present(const QString& title, bool selected, bool renaming, bool dragged,
                 const ThemeProtocol& palette);
    // The width the tab wants: padding, title (or field) and close button.
    double naturalWidth() const;

    static QFont titleFont();

    std::function<void()> onSelect;
    std::function<void()> onRename;
    std::function<void()> onClose;
    std::function<void()> onBeginDrag;
    // Drop handling: whether a drag may drop here, its entering and its drop.
    std::function<bool(const QMimeData&)> acceptsDrag;
    std::function<void()> onDragEntered;
    std::function<void()> onDrop;
    // The rename field's text, Return, Escape and focus loss.
    std::function<void(const QString&)> onDraftEdited;
    std::function<void()> onCommitRename;
    std::function<void()> onCancelRename;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void layoutContent();
    QRectF titleRect() const;

    QUuid tabID_;
    QString title_;
    bool selected_ = false;
    bool hovered_ = false;
    bool dragged_ = false;
    QColor textColor_;
    QColor fillColor_;
    QColor accentColor_;
    QColor fieldTextColor_;
    TopBarIconButton* closeButton_ = nullptr;
    CanvasTabNameField* nameField_ = nullptr;
    std::optional<QPoint> pressPosition_;
    bool dragStarted_ = false;
};

} // namespace vorn
