#include "Vorn/editor/VornEditorView.h"

#include "Vorn/editor/BlockGutterHandleView.h"
#include "Vorn/editor/BlockHandleController.h"
#include "Vorn/editor/EditorModeManager.h"
#include "Vorn/editor/GutterView.h"
#include "Vorn/editor/MarkdownTableGridView.h"
#include "Vorn/editor/MarkdownTextView.h"
#include "Vorn/editor/VornEditorCoordinator.h"
#include "VornCore/Markdown/MarkdownStyler.h"

#include <QPainter>
#include <QScrollBar>

namespace vorn {

VornEditorView::VornEditorView(const NoteNode& node, EditorModeManager& modes, NoteEditorCanvas* canvas,
                               QWidget* parent)
    : QWidget(parent), modes_(modes) {
    gutter_ = new GutterView(modes.currentMode(), this);
    textView_ = new MarkdownTextView(this);
    coordinator_ = std::make_unique<VornEditorCoordinator>(node, modes, canvas);
    auto gutterController = std::make_shared<GutterController>();
    gutterController->gutterView = gutter_;
    coordinator_->onRefreshGutterAndHandles = [this, gutterController] {
        gutterController->paragraphStarts.reset();
        gutterController->update(*textView_, coordinator_->effectiveMode());
        if (blockHandles_)
            blockHandles_->refresh();
    };
    textView_->onTextColumnChange = [this](const EditorTextColumn& column) {
        gutterLeading_ = int(std::max(0.0, column.leadingInset + column.proseOffset - 12));
        layoutChildren();
        if (coordinator_->onRefreshGutterAndHandles)
            coordinator_->onRefreshGutterAndHandles();
    };
    connect(textView_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, gutterController] {
        gutterController->update(*textView_, coordinator_->effectiveMode());
        if (blockHandles_)
            blockHandles_->refresh();
    });
    coordinator_->attach(*textView_, modes.currentMode());
    blockHandle_ = new BlockGutterHandleView(this);
    dropIndicator_ = new BlockDropIndicatorView(this);
    blockHandles_ = std::make_unique<BlockHandleController>(*coordinator_);
    blockHandles_->setViews(blockHandle_, dropIndicator_, gutter_);
    coordinator_->blockHandles = blockHandles_.get();
    connect(&modes, &EditorModeManager::currentModeChanged, this,
            [this] { coordinator_->update(coordinator_->node(), modes_.currentMode()); });
    applyTheme(lightTheme());
    layoutChildren();
}

VornEditorView::~VornEditorView() {
    coordinator_->flushPendingEdits();
}

void VornEditorView::updateNode(const NoteNode& node) {
    coordinator_->update(node, modes_.currentMode());
}

void VornEditorView::applyTheme(const ThemeProtocol& theme) {
    // The styler's own colours (code fills, secondary text) follow the theme's brightness; a
    // change styles the note again, since those colours are taken when the text is styled.
    const bool dark = theme.markdownEditorColor.lightnessF() < 0.5;
    const bool appearanceChanged = MarkdownStyler::isDarkAppearance() != dark;
    MarkdownStyler::setDarkAppearance(dark);
    background_ = theme.markdownEditorColor;
    QPalette p = textView_->palette();
    p.setColor(QPalette::Base, theme.markdownEditorColor);
    textView_->setPalette(p);
    textView_->applyThemeColors(theme.markdownTextColor, theme.actionAccent, theme.markdownLinkColor);
    textView_->layoutManager().setListMarkerColor(theme.mutedTextColor);
    textView_->layoutManager().setCheckedTaskColor(theme.markdownLinkColor);
    textView_->setTableGridColors({theme.markdownTextColor, theme.mutedTextColor, theme.actionAccent});
    if (blockHandles_) {
        blockHandles_->tint = theme.mutedTextColor;
        blockHandles_->accent = theme.actionAccent;
    }
    gutter_->numberColor = withOpacity(theme.mutedTextColor, 0.7);
    gutter_->update();
    if (appearanceChanged && textView_->textStorage().length() > 0) {
        const TextRange selection = textView_->selectedRange();
        coordinator_->flushPendingEdits();
        coordinator_->render(coordinator_->effectiveMode(), false);
        if (selection.end() <= textView_->textStorage().length())
            textView_->setSelectedRange(selection);
    }
    update();
}

void VornEditorView::setUsesFullScreenColumn(bool on) {
    if (textView_->usesFullScreenColumn == on)
        return;
    textView_->usesFullScreenColumn = on;
    textView_->updateTextColumn();
}

void VornEditorView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void VornEditorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), background_);
}

void VornEditorView::layoutChildren() {
    gutter_->setGeometry(gutterLeading_, topInset, gutterWidth, std::max(0, height() - topInset));
    textView_->setGeometry(gutterWidth, topInset, std::max(0, width() - gutterWidth),
                           std::max(0, height() - topInset));
    gutter_->raise();
}

} // namespace vorn
