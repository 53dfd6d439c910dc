#pragma once

// The note editor panel the window hosts over the canvas while a note is
// edited: a header (the note's title, the writer/source switch, the
// presentation switch and the close button) above the note editor
// (VornEditorView). The panel is floating (a card of the stored size,
// centred in the free area), docked (a column of the stored width at the
// trailing edge, which it reserves from the canvas) or full screen, as the
// layout preferences say.
//
// The window lays the panel over its whole area; everything outside the
// panel's frame passes through to the canvas (the widget's mask). The
// editor reads and writes the note only through the inputs' node binding.
// Nothing typed is lost: the editor writes back when the panel closes, when
// another note replaces it and when the application quits.
// GUI thread only.

#include "Vorn/Window/WindowPanels.h"
#include "Vorn/editor/EditorLayoutPreferences.h"

#include <QWidget>
#include <memory>

class QLineEdit;
class QToolButton;

namespace vorn {

class EditorModeManager;
class NoteEditorCanvas;
class NoteTitleRenamer;
class VornEditorView;

class FloatingEditorContainer : public QWidget {
    Q_OBJECT
public:
    static constexpr int headerHeight = 44;
    static constexpr int floatingMargin = 24;

    FloatingEditorContainer(NoteEditorInputs inputs, EditorModeManager& modes,
                            EditorLayoutPreferences& preferences, QWidget* parent = nullptr);
    // Writes what was typed back before the editor goes.
    ~FloatingEditorContainer() override;

    // The window's update: the node as its binding has it now.
    void update(const NoteEditorInputs& inputs);
    VornEditorView& editorView() { return *editor_; }
    QLineEdit& titleField() { return *title_; }
    EditorPresentation presentation() const { return preferences_.preferredPresentation(); }
    void setPresentation(EditorPresentation presentation);
    // The panel's frame in this widget, and the width it reserves at the trailing edge (0: none).
    QRect panelFrame() const;
    double reservedWidth() const;
    void close();

    // Registers the panel as the window's note editor.
    static void install();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutPanel();
    void updateHeader();

    NoteEditorInputs inputs_;
    EditorModeManager& modes_;
    EditorLayoutPreferences& preferences_;
    std::unique_ptr<NoteEditorCanvas> canvas_;
    VornEditorView* editor_ = nullptr;
    // The title; editable only for a note the window can rename (inputs.onRename).
    QLineEdit* title_ = nullptr;
    NoteTitleRenamer* renamer_ = nullptr;
    QToolButton* modeButton_ = nullptr;
    QToolButton* presentationButton_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    double reportedReservedWidth_ = -1;
};

} // namespace vorn
