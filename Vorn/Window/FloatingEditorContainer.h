#pragma once

// The note editor panel the window hosts over the canvas while a note is
// edited: a header (EditorHeaderControls) above the note editor
// (VornEditorView). The panel is floating (a card the user moves by its
// header and resizes by its bottom-trailing corner), docked (a column at the
// trailing edge whose width the user drags by its leading divider, and which
// it reserves from the canvas) or full screen, as the layout preferences say
// (EditorPanelLayout has the geometry).
//
// Lifecycle: the panel appears once the editor has laid out its text; a
// floating panel pops out of the edited node (a spring of 0.5 s), the others
// fade in (0.22 s). Closing runs the same backwards and is ticketed, so a
// close overtaken by a reopening, or one for a node that is no longer the
// edited one, never removes the editor. While a pop or fade runs, the panel
// is drawn from a picture of itself, scaled and faded.
//
// The window lays the container over its whole area. Only the panel takes
// input: a pointer event on the shadow around it, or on a closed or fading
// panel, is handed to the widget underneath (the canvas).
//
// The editor reads and writes the note only through the inputs' node
// binding; for everything else of the canvas (its open state, wiki-link
// navigation, relation colours, file renames, the Vault) it uses the inputs'
// canvas state and Vault manager when the window gives them. Nothing typed is
// lost: the editor writes back when the panel closes, when another note
// replaces it and when the application quits. GUI thread only.

#include "Vorn/Window/WindowPanels.h"
#include "Vorn/editor/EditorLayoutPreferences.h"
#include "Vorn/editor/EditorPanelLayout.h"
#include "VornCore/Editor/EditorCloseSequence.h"

#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <memory>

class QLineEdit;

namespace vorn {

class ToastManager;

class EditorHeaderControls;
class EditorModeManager;
class EditorPanelDragHandle;
class NoteEditorCanvas;
class NoteTitleRenamer;
class SpringAnimation;
class ThemeManager;
class VornEditorView;

class FloatingEditorContainer : public QWidget {
    Q_OBJECT
public:
    static constexpr int headerMinimumHeight = 44;
    static constexpr int floatingCloseDelayMs = 350;
    static constexpr int fadeCloseDelayMs = 280;
    static constexpr int fadeDurationMs = 220;

    // Without a Vault manager in `inputs` the editor works in its canvas
    // state's Vault (`excerptVault`).
    FloatingEditorContainer(NoteEditorInputs inputs, EditorModeManager& modes,
                            EditorLayoutPreferences& preferences, ThemeManager& theme, ToastManager& toasts,
                            QWidget* parent = nullptr);
    // Writes what was typed back before the editor goes, and reserves no width any more.
    ~FloatingEditorContainer() override;

    // The window's update: the node as its binding has it now.
    void update(const NoteEditorInputs& inputs);
    VornEditorView& editorView() { return *editor_; }
    EditorHeaderControls& header() { return *header_; }
    QWidget& panel() { return *panel_; }
    EditorPanelDragHandle& divider() { return *divider_; }
    EditorPanelDragHandle& resizeCorner() { return *corner_; }
    EditorPanelDragHandle& moveArea() { return *moveArea_; }
    NoteTitleRenamer& renamer() { return *renamer_; }
    // The title; editable only where a rename can go (the window's rename, or the canvas).
    QLineEdit& titleField();

    EditorPresentation presentation() const { return preferences_.preferredPresentation(); }
    // The header's presentation buttons: animated with the layout spring.
    void setPresentation(EditorPresentation presentation);

    // The geometry the layout is computed from now (live gestures included).
    EditorPanelGeometry geometryValues() const;
    EditorPanelLayout panelLayout() const;
    // The panel's frame as shown now (during a presentation change, on its way).
    QRect panelFrame() const;
    // The width the docked panel takes from the canvas now (0 otherwise).
    double reservedWidth() const;
    QString folderLabel() const;

    // Gestures, as the handles report them (translations in points).
    void moveDragChanged(QSizeF translation);
    void commitMove(QSizeF translation);
    void cornerDragChanged(QSizeF translation);
    void commitResize(QSizeF translation);
    void resetFloatingSize();
    void dividerDragChanged(double translation);
    void commitDividerDrag(double translation);
    void resetDockedWidth();
    QSizeF userOffset() const { return userOffset_; }

    // Lifecycle.
    void present();
    void requestClose();
    void editorDidLayOut();
    double appearOpacity() const { return appearOpacity_; }
    double popProgress() const { return popProgress_; }
    const EditorCloseSequence& closeSequence() const { return closeSequence_; }
    bool holdsFullScreenColumn() const { return holdsFullScreenColumn_; }
    bool isAnimatingPresentation() const;
    // Where the pop starts: the edited node's centre in canvas view coordinates.
    QPointF popOrigin() const;
    // Closes without the window (kept for callers of the old panel): same as requestClose.
    void close() { requestClose(); }

    // Registers the panel as the window's note editor, over the
    // application's editor mode, layout preferences, theme and toasts (which
    // outlive every panel made).
    static void install(EditorModeManager& modes, EditorLayoutPreferences& preferences, ThemeManager& theme,
                        ToastManager& toasts);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyLayout();
    void updateHeader();
    void applyTheme();
    void syncWithEditorOpenState();
    void animateInIfReady();
    void beginClose();
    void finishClose(qint64 ticket);
    void setPopValue(double value);
    void setAppearOpacity(double opacity);
    bool drawsSnapshot() const;
    void takeSnapshot();
    void showLivePanel();
    bool isOpen() const;
    void reportReservedWidth();
    // Hands a pointer event that the panel does not take to the widget below.
    bool forwardPointerEvent(QEvent* event);

    NoteEditorInputs inputs_;
    EditorModeManager& modes_;
    EditorLayoutPreferences& preferences_;
    ThemeManager& theme_;
    ToastManager& toasts_;
    std::unique_ptr<NoteEditorCanvas> canvas_;
    QWidget* panel_ = nullptr;
    EditorPanelDragHandle* moveArea_ = nullptr;
    EditorHeaderControls* header_ = nullptr;
    VornEditorView* editor_ = nullptr;
    EditorPanelDragHandle* divider_ = nullptr;
    EditorPanelDragHandle* corner_ = nullptr;
    NoteTitleRenamer* renamer_ = nullptr;

    QSizeF userOffset_{0, 0};
    QSizeF dragOffset_{0, 0};
    double dividerDrag_ = 0;
    QSizeF cornerDrag_{0, 0};
    double appearOpacity_ = 0;
    double popProgress_ = 1;
    EditorCloseSequence closeSequence_;
    bool editorHasInitialLayout_ = false;
    bool holdsFullScreenColumn_ = false;
    // The open state when the window gives no canvas state.
    bool locallyOpen_ = true;
    bool lastOpenState_ = true;
    double reportedReservedWidth_ = -1;

    // The pop (floating) and the fade (docked, full screen).
    SpringAnimation* popSpring_ = nullptr;
    QVariantAnimation fade_;
    // A presentation change: the frame moves from `frameFrom_` to the layout's.
    SpringAnimation* layoutSpring_ = nullptr;
    QRectF frameFrom_;
    QPixmap snapshot_;
    QPointer<QWidget> forwardTarget_;
};

} // namespace vorn
