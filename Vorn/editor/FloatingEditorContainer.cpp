#include "Vorn/editor/FloatingEditorContainer.h"

#include "Vorn/editor/EditorModeManager.h"
#include "Vorn/editor/NoteEditorCanvas.h"
#include "Vorn/editor/NoteTitleRenamer.h"
#include "Vorn/editor/VornEditorCoordinator.h"
#include "Vorn/editor/VornEditorView.h"
#include "Vorn/settings/ThemeManager.h"
#include "VornCore/Base/Log.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace vorn {

namespace floating_editor_detail {

// The editor's view of the canvas through the panel's inputs: the node
// binding for reads and writes, the inputs' close for closing.
class InputsNoteEditorCanvas final : public NoteEditorCanvas {
public:
    explicit InputsNoteEditorCanvas(const NoteEditorInputs& inputs) : inputs_(inputs) {}

    std::optional<NoteNode> node(const QUuid& id) const override {
        if (id != inputs_.captured.id)
            return std::nullopt;
        return inputs_.readNode ? inputs_.readNode() : inputs_.captured;
    }
    std::optional<NoteNode> firstNodeTitled(const QString&) const override { return std::nullopt; }
    void updateNode(const NoteNode& node, bool) override {
        if (inputs_.writeNode)
            inputs_.writeNode(node);
    }
    void relinkRelations(const std::map<QUuid, QString>&) override {}
    bool isMarkdownEditorOpen() const override { return open_; }
    void setMarkdownEditorOpen(bool open) override {
        open_ = open;
        if (!open && onClose)
            onClose();
    }
    std::function<void()> onClose;
    void openEditor(const NoteNode&) override {}
    std::optional<QUuid> editingNodeID() const override { return inputs_.captured.id; }
    void setCommitPendingEditorEdits(std::function<void()> commit) override { commit_ = std::move(commit); }
    void panToNode(const QUuid&) override {}
    void showWikiLinkMessage(const QString& text) override { Log::print(u"⚠️ "_qs + text); }
    void logWikiLinkWarning(const QString& text) override { Log::print(u"⚠️ "_qs + text); }
    QCoro::Task<WikiLinkVaultLookup> lookupVaultItem(QString) override {
        co_return WikiLinkVaultLookup::noVault;
    }
    QCoro::Task<std::expected<void, QString>> renameNodeFile(QUuid, QString name) override {
        // Only the window's own rename can move the file; without it nothing was renamed.
        if (!inputs_.onRename)
            co_return std::unexpected(NoteTitleRenamer::failureMessage);
        co_await inputs_.onRename(name);
        co_return std::expected<void, QString>{};
    }

    NoteEditorInputs inputs_;

private:
    bool open_ = true;
    std::function<void()> commit_;
};

QString presentationSymbol(EditorPresentation p) {
    switch (p) {
    case EditorPresentation::floating:
        return u"Float"_qs;
    case EditorPresentation::docked:
        return u"Dock"_qs;
    case EditorPresentation::fullScreen:
        return u"Full Screen"_qs;
    }
    return {};
}

EditorPresentation nextPresentation(EditorPresentation p) {
    switch (p) {
    case EditorPresentation::floating:
        return EditorPresentation::docked;
    case EditorPresentation::docked:
        return EditorPresentation::fullScreen;
    case EditorPresentation::fullScreen:
        break;
    }
    return EditorPresentation::floating;
}

} // namespace floating_editor_detail

using namespace floating_editor_detail;

FloatingEditorContainer::FloatingEditorContainer(NoteEditorInputs inputs, EditorModeManager& modes,
                                                 EditorLayoutPreferences& preferences, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), modes_(modes), preferences_(preferences),
      canvas_(std::make_unique<InputsNoteEditorCanvas>(inputs_)) {
    const NoteNode node = inputs_.readNode ? inputs_.readNode() : inputs_.captured;
    editor_ = new VornEditorView(node, modes, canvas_.get(), this);
    editor_->applyTheme(ThemeManager::shared().selectedTheme());
    title_ = new QLineEdit(node.title, this);
    title_->setFrame(false);
    title_->setReadOnly(!inputs_.onRename);
    title_->setAccessibleName(u"Note title"_qs);
    QFont titleFont = title_->font();
    titleFont.setBold(true);
    title_->setFont(titleFont);
    renamer_ = new NoteTitleRenamer(canvas_.get(), this);
    renamer_->lastSavedTitle = node.title;
    connect(title_, &QLineEdit::editingFinished, this, [this] {
        if (!inputs_.onRename || title_->text() == renamer_->lastSavedTitle)
            return;
        NoteNode current = inputs_.readNode ? inputs_.readNode() : inputs_.captured;
        renamer_->renameNote(current, title_->text().trimmed(), inputs_.captured.id);
    });
    modeButton_ = new QToolButton(this);
    presentationButton_ = new QToolButton(this);
    closeButton_ = new QToolButton(this);
    closeButton_->setText(u"Close"_qs);
    closeButton_->setAccessibleName(u"Close editor"_qs);
    const ThemeProtocol& theme = ThemeManager::shared().selectedTheme();
    QPalette headerPalette = palette();
    headerPalette.setColor(QPalette::WindowText, theme.markdownTextColor);
    headerPalette.setColor(QPalette::ButtonText, theme.actionAccent);
    headerPalette.setColor(QPalette::Text, theme.markdownTextColor);
    headerPalette.setColor(QPalette::Base, Qt::transparent);
    title_->setPalette(headerPalette);
    for (QToolButton* b : {modeButton_, presentationButton_, closeButton_}) {
        b->setAutoRaise(true);
        b->setPalette(headerPalette);
    }
    connect(modeButton_, &QToolButton::clicked, this, [this] {
        modes_.setCurrentMode(modes_.currentMode() == EditorMode::writer ? EditorMode::source
                                                                         : EditorMode::writer);
        updateHeader();
    });
    connect(presentationButton_, &QToolButton::clicked, this,
            [this] { setPresentation(nextPresentation(preferences_.preferredPresentation())); });
    connect(closeButton_, &QToolButton::clicked, this, &FloatingEditorContainer::close);
    connect(&modes_, &EditorModeManager::currentModeChanged, this, &FloatingEditorContainer::updateHeader);
    connect(&preferences_, &EditorLayoutPreferences::preferredPresentationChanged, this,
            &FloatingEditorContainer::layoutPanel);
    // Quitting writes what was typed while the canvas is still there to take it.
    connect(qApp, &QCoreApplication::aboutToQuit, this,
            [this] { editor_->coordinator().flushPendingEdits(); });
    editor_->coordinator().onEscape = [this] { close(); };
    static_cast<InputsNoteEditorCanvas*>(canvas_.get())->onClose = [this] { close(); };
    updateHeader();
    layoutPanel();
}

FloatingEditorContainer::~FloatingEditorContainer() {
    // The editor writes back through the canvas adapter, which must still be there.
    delete editor_;
    editor_ = nullptr;
    if (inputs_.onReservedWidthChange && reportedReservedWidth_ > 0)
        inputs_.onReservedWidthChange(0);
}

void FloatingEditorContainer::update(const NoteEditorInputs& inputs) {
    static_cast<InputsNoteEditorCanvas*>(canvas_.get())->inputs_ = inputs;
    inputs_ = inputs;
    const NoteNode node = inputs_.readNode ? inputs_.readNode() : inputs_.captured;
    if (!title_->hasFocus())
        title_->setText(node.title);
    title_->setReadOnly(!inputs_.onRename);
    editor_->updateNode(node);
    layoutPanel();
}

void FloatingEditorContainer::setPresentation(EditorPresentation presentation) {
    preferences_.setPreferredPresentation(presentation);
    layoutPanel();
}

void FloatingEditorContainer::close() {
    editor_->coordinator().flushPendingEdits();
    // On a later turn: closing deletes this panel, and the close may come from
    // inside one of its own widgets' events (the button, Escape in the text).
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (inputs_.onClose)
                inputs_.onClose();
        },
        Qt::QueuedConnection);
}

QRect FloatingEditorContainer::panelFrame() const {
    const int top = int(inputs_.topReservedInset);
    const int leading = int(inputs_.leadingReservedInset);
    const QRect area(leading, top, std::max(0, width() - leading), std::max(0, height() - top));
    switch (preferences_.preferredPresentation()) {
    case EditorPresentation::docked: {
        const int w = int(std::min<double>(preferences_.dockedWidth(), area.width()));
        return {area.right() + 1 - w, area.top(), w, area.height()};
    }
    case EditorPresentation::fullScreen:
        return area;
    case EditorPresentation::floating:
        break;
    }
    const QSizeF size = preferences_.floatingSize();
    const int w = int(std::min<double>(size.width(), std::max(0, area.width() - 2 * floatingMargin)));
    const int h = int(std::min<double>(size.height(), std::max(0, area.height() - 2 * floatingMargin)));
    return {area.center().x() - w / 2, area.center().y() - h / 2, w, h};
}

double FloatingEditorContainer::reservedWidth() const {
    return preferences_.preferredPresentation() == EditorPresentation::docked ? panelFrame().width() : 0;
}

void FloatingEditorContainer::layoutPanel() {
    const QRect frame = panelFrame();
    setMask(QRegion(frame));
    title_->setGeometry(frame.left() + 16, frame.top(), std::max(0, frame.width() - 260), headerHeight);
    int x = frame.right() - 8;
    for (QToolButton* b : {closeButton_, presentationButton_, modeButton_}) {
        const int w = std::max(44, b->sizeHint().width());
        x -= w;
        b->setGeometry(x, frame.top() + 6, w, headerHeight - 12);
        x -= 4;
    }
    editor_->setGeometry(frame.left(), frame.top() + headerHeight, frame.width(),
                         std::max(0, frame.height() - headerHeight));
    editor_->setUsesFullScreenColumn(preferences_.preferredPresentation() == EditorPresentation::fullScreen);
    updateHeader();
    const double reserved = reservedWidth();
    if (reserved != reportedReservedWidth_ && inputs_.onReservedWidthChange) {
        reportedReservedWidth_ = reserved;
        inputs_.onReservedWidthChange(reserved);
    }
    QWidget::update();
}

void FloatingEditorContainer::updateHeader() {
    modeButton_->setText(modes_.currentMode() == EditorMode::writer ? u"Source"_qs : u"Writer"_qs);
    modeButton_->setToolTip(u"Switch editor mode"_qs);
    presentationButton_->setText(presentationSymbol(nextPresentation(preferences_.preferredPresentation())));
}

void FloatingEditorContainer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPanel();
}

void FloatingEditorContainer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ThemeProtocol& theme = ThemeManager::shared().selectedTheme();
    const QRectF frame = QRectF(panelFrame()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    const double radius = preferences_.preferredPresentation() == EditorPresentation::floating ? 12 : 0;
    outline.addRoundedRect(frame, radius, radius);
    painter.fillPath(outline, theme.markdownEditorColor);
    painter.setPen(QPen(withOpacity(theme.mutedTextColor, 0.3), 1));
    painter.drawPath(outline);
    painter.drawLine(QPointF(frame.left(), frame.top() + headerHeight),
                     QPointF(frame.right(), frame.top() + headerHeight));
}

void FloatingEditorContainer::install() {
    WindowPanels panels = registeredWindowPanels();
    panels.noteEditor.make = [](const NoteEditorInputs& inputs) -> QWidget* {
        return new FloatingEditorContainer(inputs, EditorModeManager::shared(),
                                           EditorLayoutPreferences::shared());
    };
    panels.noteEditor.update = [](QWidget* panel, const NoteEditorInputs& inputs) {
        if (auto* container = qobject_cast<FloatingEditorContainer*>(panel))
            container->update(inputs);
    };
    registerWindowPanels(std::move(panels));
}

} // namespace vorn
