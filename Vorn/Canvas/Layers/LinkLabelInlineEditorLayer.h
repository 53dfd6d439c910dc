#pragma once

// The in-place editor of a link's label: while `CanvasState.linkLabelEditLinkID`
// names a link, a one-line text field (a child widget of the canvas surface)
// sits exactly over that link's label hit zone, at the zoomed label size,
// and follows pans, zooms and drags without animation. Every edit writes the
// trimmed text into the link (CanvasState::updateEditedLinkLabel) and tells
// the tutorial; Return commits the edit; focus changes are reported to the
// canvas state, which hides the drawn label while the field has the focus.
//
// The field asks for the focus once, 0.05 s after it is first shown. An end
// of editing sooner than 0.4 s after its beginning is taken as spurious (the
// surface stealing the focus back during the click that opened the editor)
// and the field asks for the focus again instead. A new edited link gets a
// new field. GUI thread only; the canvas state, theme manager and surface
// must outlive the layer.

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <functional>
#include <optional>

class QWidget;

namespace vorn {

class CanvasState;
class ThemeManager;

// The field and what the platform's delegate would do for it.
class LinkLabelInlineTextField final : public QLineEdit {
    Q_OBJECT
public:
    static constexpr double spuriousEndEditingGrace = 0.4;
    static constexpr int refocusDelayMs = 50;

    struct Callbacks {
        std::function<void(const QString&)> onDraftChange;
        std::function<void()> onCommit;
        std::function<void(bool)> onFocusChange;
    };

    LinkLabelInlineTextField(Callbacks callbacks, QWidget* parent);
    ~LinkLabelInlineTextField() override;

    // The view value: never overwrites the text while the field has the focus.
    void applyViewValue(const QString& text, double fontSize, const QColor& textColor,
                        const QString& placeholder);
    void requestFocus();
    void syncDraft();
    // Seconds on a monotonic clock.
    std::function<double()> clock;
    bool isFocusRequestPending() const { return refocus_.isActive(); }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Callbacks callbacks_;
    bool didRequestFocus_ = false;
    std::optional<double> beganEditingAt_;
    QTimer refocus_;
    bool dismantled_ = false;

    friend class LinkLabelInlineEditorLayer;
};

class LinkLabelInlineEditorLayer final : public QObject {
    Q_OBJECT
public:
    LinkLabelInlineEditorLayer(CanvasState& canvasState, ThemeManager& themeManager, QWidget* surface,
                               QObject* parent = nullptr);
    ~LinkLabelInlineEditorLayer() override;

    // The field while a link's label is edited and its hit zone is known.
    LinkLabelInlineTextField* field() const { return field_; }

    // Re-evaluates the layer now (it also runs on every relevant change).
    void refresh();

    void handleDraftChange(const QString& text, const QUuid& linkID);
    void handleCommit();
    void handleFocusChange(bool focused);

private:
    void scheduleRefresh();
    void dismantleField();

    CanvasState& canvasState_;
    ThemeManager& themeManager_;
    QPointer<QWidget> surface_;
    QPointer<LinkLabelInlineTextField> field_;
    std::optional<QUuid> fieldLinkID_;
    bool refreshScheduled_ = false;
};

} // namespace vorn
