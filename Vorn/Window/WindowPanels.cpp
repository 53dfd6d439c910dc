#include "Vorn/Window/WindowPanels.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/State/CanvasWindowLayout.h"
#include "Vorn/Platform/AppSupportRoot.h"
#include "Vorn/Window/WindowActions.h"

#include <QPointer>

namespace vorn {

WindowPanels& registeredWindowPanels() {
    static WindowPanels panels;
    return panels;
}

void registerWindowPanels(WindowPanels panels) {
    registeredWindowPanels() = std::move(panels);
}

std::optional<AppearancePickerInputs> appearancePickerInputs(WindowActions& actions) {
    const std::optional<NoteNode>& node = actions.ui().appearancePickerNode;
    if (!node)
        return std::nullopt;
    WindowActions* window = &actions;
    return AppearancePickerInputs{*node,
                                  [window, picked = *node](NodeAppearance appearance) {
                                      window->applyPickedAppearance(picked, appearance);
                                  },
                                  [window] {
                                      window->ui().appearancePickerNode.reset();
                                      window->ui().notifyChanged();
                                  }};
}

std::optional<SubcanvasPickerInputs> subcanvasPickerInputs(WindowActions& actions) {
    const std::optional<SubcanvasAttachTarget>& target = actions.ui().subcanvasAttachTarget;
    if (!target)
        return std::nullopt;
    WindowActions* window = &actions;
    return SubcanvasPickerInputs{
        *target,
        [window, into = *target](const QUrl& url) { (void)window->attachExistingSubcanvas(url, into); },
        [window, into = *target](QString name) {
            return window->createAndAttachSubcanvas(std::move(name), into);
        },
        [window] {
            window->ui().subcanvasAttachTarget.reset();
            window->ui().notifyChanged();
        }};
}

namespace {

StyleEditorPanelInputs linkEditorInputs(WindowActions& actions, const LinkStyleEditorPanelModel& model) {
    WindowActions* window = &actions;
    const CanvasState& state = actions.canvasState();
    const Link& link = model.link;
    const QUuid id = link.id;
    StyleEditorPanelInputs inputs;
    inputs.subject = link;
    inputs.leftNodeTitle = model.leftEndpointTitle;
    inputs.rightNodeTitle = model.rightEndpointTitle;
    inputs.sourceTitle = model.sourceTitle;
    inputs.targetTitle = model.targetTitle;
    inputs.sourceIsLeft = model.sourceIsLeft;
    inputs.derivedLabel = model.derivedLabel;
    inputs.mentions = model.mentions;
    inputs.start.linkUIColor = link.effectiveColor().ui();
    inputs.start.arrowheadStyle = link.style.arrowheadStyle;
    inputs.start.lineStyle = link.style.lineStyle;
    inputs.start.lineThickness = link.style.lineThickness;
    inputs.start.labelFontSize = link.style.labelFontSize;
    inputs.start.leftArrow = model.sourceIsLeft ? link.style.sourceArrow : link.style.targetArrow;
    inputs.start.rightArrow = model.sourceIsLeft ? link.style.targetArrow : link.style.sourceArrow;
    inputs.start.labelText = link.label.value_or(QString());
    inputs.takesInput = !state.editSession().linkLabelEditLinkID() &&
                        !state.editSession().activeLinkCurveDragID() &&
                        !state.editSession().activeLinkEndpointDragID();
    inputs.onChange = [window](const StyleEditorPanelSubject& subject) {
        if (const Link* changed = std::get_if<Link>(&subject))
            window->changeLink(*changed);
    };
    inputs.onLabelChange = [window, id](const std::optional<QString>& label) {
        window->changeLinkLabel(id, label);
    };
    inputs.onUseLinkLabel = [window, id](int index) {
        if (window->useLinkLabelInNote)
            window->useLinkLabelInNote(window->canvasState(), id, index);
    };
    inputs.onDelete = [window, id] { window->deleteInspectedLink(id); };
    inputs.onRemoveFromNote = [window, id] { window->removeInspectedLinkFromNote(id); };
    inputs.onSwapDirection = [window, id] { window->flipInspectedLink(id); };
    inputs.onClose = [window] { window->closeLinkStyleEditor(); };
    return inputs;
}

StyleEditorPanelInputs lineEditorInputs(WindowActions& actions, const DiagramPrimitive& line) {
    WindowActions* window = &actions;
    const QUuid id = line.id;
    StyleEditorPanelInputs inputs;
    inputs.subject = line;
    inputs.leftNodeTitle = QStringLiteral("Left");
    inputs.rightNodeTitle = QStringLiteral("Right");
    inputs.sourceIsLeft = WindowActions::lineSourceIsLeft(line);
    if (line.savedRelation)
        if (const auto source = actions.canvasState().content().node(line.savedRelation->sourceNodeID))
            inputs.savedRelationNoteTitle = source->title;
    inputs.start.linkUIColor = QColor(0, 0, 0, 0);
    inputs.start.arrowheadStyle = line.arrowheadStyle;
    inputs.start.lineStyle = line.lineStyle;
    inputs.start.lineThickness = line.strokeWidth;
    inputs.start.labelFontSize = 14;
    inputs.start.leftArrow = inputs.sourceIsLeft ? line.sourceArrow : line.targetArrow;
    inputs.start.rightArrow = inputs.sourceIsLeft ? line.targetArrow : line.sourceArrow;
    inputs.start.labelText = line.title.value_or(QString());
    inputs.start.lineUndoTracker = StyleEditorPanelLineTracker{line, std::nullopt};
    inputs.onChange = [window](const StyleEditorPanelSubject& subject) {
        if (const DiagramPrimitive* changed = std::get_if<DiagramPrimitive>(&subject))
            window->changeLine(*changed);
    };
    inputs.onCommitLine = [window](const DiagramPrimitive& before, const DiagramPrimitive& after) {
        window->commitLine(before, after);
    };
    inputs.onLabelChange = [](const std::optional<QString>&) {};
    inputs.onUseLinkLabel = [](int) {};
    inputs.onSwapDirection = [] {};
    inputs.onDelete = [window, id] { window->deleteInspectedPrimitive(id); };
    inputs.onRemoveFromNote = [window, id] { window->removeLineRelationFromNote(id); };
    inputs.onClose = [window] { window->closePrimitiveInspector(); };
    return inputs;
}

} // namespace

std::optional<StyleEditorPanelInputs> styleEditorInputs(WindowActions& actions) {
    CanvasState& state = actions.canvasState();
    if (!state.requests().primitiveInspectorID()) {
        if (const auto linkID = actions.inspectedLinkID())
            if (const auto model = LinkStyleEditorPanelModel::make(*linkID, state))
                return linkEditorInputs(actions, *model);
        return std::nullopt;
    }
    if (state.requests().linkStyleInspectorLinkID())
        return std::nullopt;
    if (const auto primitive = actions.inspectedDiagramPrimitive();
        primitive && primitive->kind == DiagramPrimitiveKind::line)
        return lineEditorInputs(actions, *primitive);
    return std::nullopt;
}

std::optional<DiagramPrimitiveInspectorInputs> diagramPrimitiveInspectorInputs(WindowActions& actions) {
    if (actions.canvasState().requests().linkStyleInspectorLinkID())
        return std::nullopt;
    const auto primitive = actions.inspectedDiagramPrimitive();
    if (!primitive || primitive->kind == DiagramPrimitiveKind::line)
        return std::nullopt;
    WindowActions* window = &actions;
    const QUuid id = primitive->id;
    DiagramPrimitiveInspectorInputs inputs;
    inputs.primitive = *primitive;
    QSettings& preferences = AppSupportRoot::defaults();
    for (std::size_t i = 0; i < inputs.swatchHex.size(); ++i)
        inputs.swatchHex[i] = preferences
                                  .value(QString::fromLatin1(primitiveSwatchKeys[i]),
                                         QString::fromLatin1(primitiveSwatchDefaults[i]))
                                  .toString();
    inputs.onChange = [window](const DiagramPrimitive& changed) { window->changeDiagramPrimitive(changed); };
    inputs.onCommitChange = [window](const DiagramPrimitive& before, const DiagramPrimitive& after) {
        window->commitDiagramPrimitive(before, after);
    };
    inputs.onDelete = [window, id] { window->deleteInspectedPrimitive(id); };
    inputs.onClose = [window] { window->closePrimitiveInspector(); };
    inputs.storeSwatch = [](int index, const QString& hex) {
        if (index >= 0 && index < static_cast<int>(primitiveSwatchKeys.size()))
            AppSupportRoot::defaults().setValue(
                QString::fromLatin1(primitiveSwatchKeys[static_cast<std::size_t>(index)]), hex);
    };
    return inputs;
}

namespace {
// A coroutine of its own, so that nothing it uses lives in the caller's lambda.
QCoro::Task<void> renameStandaloneNote(WindowActions* window, QPointer<CanvasState> state, QString title) {
    if (state && window->renameStandaloneNoteFile)
        co_await window->renameStandaloneNoteFile(std::move(title), *state);
}
} // namespace

std::optional<NoteEditorInputs> noteEditorInputs(WindowActions& actions, double leadingReservedInset) {
    CanvasState& state = actions.canvasState();
    const std::optional<NoteNode>& editing = state.editSession().editingNode();
    if (!editing)
        return std::nullopt;
    WindowActions* window = &actions;
    NoteEditorInputs inputs;
    inputs.captured = *editing;
    inputs.readNode = [window, captured = *editing] { return window->editorNode(captured); };
    inputs.writeNode = [window, captured = *editing](const NoteNode& edited) {
        window->writeEditorNode(captured, edited);
    };
    inputs.leadingReservedInset = leadingReservedInset;
    inputs.topReservedInset = actions.windowLayout().topBarHeight;
    inputs.onReservedWidthChange = [window](double width) { window->reservedWidthDidChange(width); };
    // Renaming belongs only to the standalone note's own node.
    if (const auto standalone = actions.standaloneEditorNode ? actions.standaloneEditorNode() : std::nullopt;
        standalone && standalone->id == editing->id && actions.renameStandaloneNoteFile)
        inputs.onRename = [window, canvas = QPointer(&state)](QString title) {
            return renameStandaloneNote(window, canvas, std::move(title));
        };
    inputs.onClose = [canvas = QPointer(&state)] {
        if (!canvas)
            return;
        canvas->editSession().setIsMarkdownEditorOpen(false);
        canvas->editSession().setEditingNode(std::nullopt);
    };
    inputs.onShowSelection = [window](const NoteExcerptSelection& selection) {
        window->showSelection(selection);
    };
    inputs.canvasState = &state;
    inputs.vaultManager = &actions.services().vaultManager;
    return inputs;
}

} // namespace vorn
