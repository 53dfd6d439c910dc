#pragma once

// The note editor as one widget: the note text view (16 points below the
// top, right of a 44-point gutter column) with its coordinator, themed from a
// palette. The panel that hosts it gives it the note node, the mode manager
// and the canvas; the editor writes back through the coordinator (see
// VornEditorCoordinator). Another note gets a new VornEditorView.
// GUI thread only.

#include "Vorn/Theme/Theme.h"
#include "VornCore/Document/NoteNode.h"

#include <QWidget>
#include <memory>

namespace vorn {

class BlockDropIndicatorView;
class BlockGutterHandleView;
class BlockHandleController;
class EditorModeManager;
class GutterView;
class MarkdownTextView;
class NoteEditorCanvas;
class VornEditorCoordinator;

class VornEditorView : public QWidget {
    Q_OBJECT
public:
    static constexpr int topInset = 16;
    static constexpr int gutterWidth = 44;

    VornEditorView(const NoteNode& node, EditorModeManager& modes, NoteEditorCanvas* canvas,
                   QWidget* parent = nullptr);
    // Writes the pending edits into the node before the editor goes.
    ~VornEditorView() override;

    MarkdownTextView& textView() { return *textView_; }
    GutterView& gutterView() { return *gutter_; }
    VornEditorCoordinator& coordinator() { return *coordinator_; }
    BlockHandleController& blockHandles() { return *blockHandles_; }
    BlockGutterHandleView& blockHandle() { return *blockHandle_; }
    BlockDropIndicatorView& dropIndicator() { return *dropIndicator_; }

    // The panel's update: the node as its holder has it now.
    void updateNode(const NoteNode& node);
    // Colours of the editor, the text and the markers.
    void applyTheme(const ThemeProtocol& theme);
    void setUsesFullScreenColumn(bool on);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutChildren();

    EditorModeManager& modes_;
    MarkdownTextView* textView_ = nullptr;
    GutterView* gutter_ = nullptr;
    std::unique_ptr<VornEditorCoordinator> coordinator_;
    BlockGutterHandleView* blockHandle_ = nullptr;
    BlockDropIndicatorView* dropIndicator_ = nullptr;
    std::unique_ptr<BlockHandleController> blockHandles_;
    QColor background_ = QColor(255, 255, 255);
    int gutterLeading_ = 0;
};

} // namespace vorn
